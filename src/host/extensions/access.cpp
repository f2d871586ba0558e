#include "host/extensions/access.h"

#include <algorithm>

#include "host/extensions/match_pattern.h"
#include "host/extensions/scheme.h"

namespace host::extensions {
namespace {

bool web_accessible(const Extension& extension, std::string_view path, std::string_view page) {
  return std::any_of(
      extension.web_accessible.begin(), extension.web_accessible.end(), [&](const WebAccessibleEntry& entry) {
        const bool names_file = std::any_of(entry.resources.begin(), entry.resources.end(),
                                            [&](const auto& glob) { return resource_glob_matches(glob, path); });
        if (!names_file) return false;
        if (!entry.matches) return true;
        return is_web_address(page) && std::any_of(entry.matches->begin(), entry.matches->end(),
                                                   [&](const auto& p) { return pattern_names_page(p, page); });
      });
}

}  // namespace

bool is_web_address(std::string_view address) {
  return address.starts_with("http://") || address.starts_with("https://");
}

bool resource_glob_matches(std::string_view glob, std::string_view path) {
  if (glob.starts_with('/')) glob.remove_prefix(1);
  if (path.starts_with('/')) path.remove_prefix(1);
  // Greedy matching with one point to come back to: the last '*' seen.
  std::size_t g = 0, p = 0, star = std::string_view::npos, resume = 0;
  while (p < path.size()) {
    if (g < glob.size() && glob[g] == '*') {
      star = g++;
      resume = p;
    } else if (g < glob.size() && glob[g] == path[p]) {
      ++g;
      ++p;
    } else if (star != std::string_view::npos) {
      g = star + 1;
      p = ++resume;
    } else {
      return false;
    }
  }
  while (g < glob.size() && glob[g] == '*') ++g;
  return g == glob.size();
}

bool may_load(const Extension& extension, std::string_view path, const Requester& requester) {
  auto asker = split_extension_address(requester.address);
  if (asker && asker->id == extension.id) return true;
  // The view's own navigation: in the side panel the program makes it; a view that has committed no
  // page yet has no page of its own that could have asked for it. In a view the runtime does not
  // follow (a pop-up window) no committed page is known, and where its main frame may go is the
  // navigation policy's to judge; its documents' own requests still get web-accessible files only.
  if (requester.main_document && (requester.extension_page_view || requester.address.empty())) return true;
  return web_accessible(extension, path, requester.address);
}

}  // namespace host::extensions
