#include "host/gtk/host_view.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace host::gtk {

HostView::HostView(std::string label, std::string window_label, Owned<WebKitWebView> view,
                   Owned<WebKitUserContentManager> content, LogicalPosition position, std::vector<Path> extensions,
                   bool browser_extensions)
    : label_(std::move(label)),
      window_label_(std::move(window_label)),
      view_(std::move(view)),
      content_(std::move(content)),
      position_(position),
      extensions_(std::move(extensions)),
      browser_extensions_(browser_extensions) {}

HostView::~HostView() {
  // A widget's dispose already drops its handlers.
  for (auto [instance, id] : connections_)
    if (g_signal_handler_is_connected(instance, id)) g_signal_handler_disconnect(instance, id);
}

Result<std::vector<Path>> list_extensions(const Path& folder) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return Error{"cannot read the extensions folder " + folder.string() + ": " + ec.message()};
  std::vector<Path> found;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (!it->is_directory(ec)) return Error{"not an unpacked extension (not a folder): " + it->path().string()};
    found.push_back(it->path());
  }
  if (ec) return Error{"cannot read the extensions folder " + folder.string() + ": " + ec.message()};
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace host::gtk
