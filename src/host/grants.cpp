// The host's check of a page's call against the application's grant table.

#include <fnmatch.h>

#include <algorithm>

#include "host/host.h"

namespace host {
namespace {

// Shell-style glob: '*' any run, '?' one character, "[...]" a character class ("[!...]" negated).
// A backslash is an ordinary character.
bool glob_matches(const std::string& pattern, const std::string& text) {
  return fnmatch(pattern.c_str(), text.c_str(), FNM_NOESCAPE) == 0;
}

// The host knows the calling view but not its window here, so only view patterns can grant a call;
// a grant that names windows alone grants nothing.
bool grant_admits(const CommandGrant& grant, const std::string& label, bool served_from_own_origin) {
  if (grant.local && !served_from_own_origin) return false;
  for (const std::string& pattern : grant.view_patterns) {
    if (glob_matches(pattern, label)) return true;
  }
  return false;
}

// fnmatch would stop at a NUL, so a label holding one matches no pattern.
bool usable_label(const std::string& label) { return label.find('\0') == std::string::npos; }

}  // namespace

bool command_allowed(const GrantTable& grants, std::string_view command, std::string_view view_label,
                     bool served_from_own_origin) {
  const auto it = grants.find(std::string(command));
  if (it == grants.end()) return false;
  const std::string label(view_label);
  if (!usable_label(label)) return false;
  return std::any_of(it->second.begin(), it->second.end(),
                     [&](const CommandGrant& grant) { return grant_admits(grant, label, served_from_own_origin); });
}

bool view_holds_grant(const GrantTable& grants, std::string_view view_label, bool served_from_own_origin) {
  const std::string label(view_label);
  if (!usable_label(label)) return false;
  for (const auto& [command, list] : grants) {
    for (const CommandGrant& grant : list) {
      if (grant_admits(grant, label, served_from_own_origin)) return true;
    }
  }
  return false;
}

}  // namespace host
