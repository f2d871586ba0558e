#include "context/permissions.h"

#include <algorithm>
#include <array>

namespace context {
namespace {

// The application's page commands, in identifier order. `open_update` is declared but granted to
// no view and dispatched by no one.
constexpr std::array<std::string_view, 17> kAppCommands = {
    "close_shortcuts", "current_url",    "extension_mode", "extensions_menu", "install_update", "menu_action",
    "nav_back",        "nav_forward",    "nav_go",         "nav_home",        "nav_reload",     "open_obrinthal",
    "open_update",     "save_shortcuts", "set_theme",      "show_shortcuts",  "update_info",
};

// Each granted command with the one view whose own page may call it.
struct GrantRow {
  std::string_view command;
  std::string_view view;
};

constexpr std::array<GrantRow, 20> kGrantRows = {{
    {"close_shortcuts", "shortcuts"},  {"current_url", "toolbar"},      {"extension_mode", "toolbar"},
    {"extensions_menu", "toolbar"},    {"install_update", "toolbar"},   {"menu_action", "extmenu"},
    {"nav_back", "toolbar"},           {"nav_forward", "toolbar"},      {"nav_go", "toolbar"},
    {"nav_home", "toolbar"},           {"nav_reload", "toolbar"},       {"open_obrinthal", "toolbar"},
    {host::kEventEmit, "toolbar"},     {host::kEventEmitTo, "toolbar"}, {host::kEventListen, "toolbar"},
    {host::kEventUnlisten, "toolbar"}, {"save_shortcuts", "shortcuts"}, {"set_theme", "toolbar"},
    {"show_shortcuts", "toolbar"},     {"update_info", "toolbar"},
}};

// "nav_go" -> "nav-go": permission identifiers write the command name with hyphens.
std::string hyphenated(std::string_view command) {
  std::string s(command);
  std::replace(s.begin(), s.end(), '_', '-');
  return s;
}

}  // namespace

ManifestMap permission_manifests() {
  PermissionManifest app;
  for (std::string_view command : kAppCommands) {
    Permission allow;
    allow.identifier = "allow-" + hyphenated(command);
    allow.commands_allowed = {std::string(command)};
    Permission deny;
    deny.identifier = "deny-" + hyphenated(command);
    deny.commands_denied = {std::string(command)};
    app.permissions.emplace(allow.identifier, std::move(allow));
    app.permissions.emplace(deny.identifier, std::move(deny));
  }
  ManifestMap manifests;
  manifests.emplace(std::string(kAppManifestName), std::move(app));
  return manifests;
}

host::GrantTable grant_table() {
  host::GrantTable table;
  for (const GrantRow& row : kGrantRows) {
    host::CommandGrant grant;
    grant.local = true;
    grant.view_patterns = {std::string(row.view)};
    table[std::string(row.command)] = {std::move(grant)};
  }
  return table;
}

}  // namespace context
