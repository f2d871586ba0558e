// The host's check of a page's call against the application's grant table.

#include <fnmatch.h>

#include "host/host.h"

namespace host {
namespace {

// Shell-style glob: '*' any run, '?' one character, "[...]" a character class ("[!...]" negated).
// A backslash is an ordinary character.
bool glob_matches(const std::string& pattern, const std::string& text) {
  return fnmatch(pattern.c_str(), text.c_str(), FNM_NOESCAPE) == 0;
}

}  // namespace

// The host knows the calling view but not its window here, so only view patterns can grant a call;
// a grant that names windows alone grants nothing.
bool command_allowed(const GrantTable& grants, std::string_view command, std::string_view view_label,
                     bool served_from_own_origin) {
  const auto it = grants.find(std::string(command));
  if (it == grants.end()) return false;
  const std::string label(view_label);
  if (label.find('\0') != std::string::npos) return false;  // fnmatch would stop at the NUL
  for (const CommandGrant& grant : it->second) {
    if (grant.local && !served_from_own_origin) continue;
    for (const std::string& pattern : grant.view_patterns) {
      if (glob_matches(pattern, label)) return true;
    }
  }
  return false;
}

}  // namespace host
