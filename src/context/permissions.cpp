/*
 * Builds two constant structures from the command lists. The first is the application manifest,
 * with an allow and a deny permission for each application command. The second is the host's grant
 * table, mapping each granted command to a single local grant limited to one view. The two lists
 * differ. The grant rows add the host's four event commands, which get no manifest permissions.
 * The commands open_update and close_shortcuts appear only where stated: open_update has
 * permissions but no grant.
 */
#include "context/permissions.h"

#include <algorithm>
#include <array>

#include "host/view_labels.h"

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

// Each command appears once. A repeated command would keep only its last row, because grant_table
// assigns rather than appends.
constexpr std::array<GrantRow, 20> kGrantRows = {{
    {"close_shortcuts", host::kShortcutEditorView},
    {"current_url", host::kToolbarView},
    {"extension_mode", host::kToolbarView},
    {"extensions_menu", host::kToolbarView},
    {"install_update", host::kToolbarView},
    {"menu_action", host::kExtensionsMenuView},
    {"nav_back", host::kToolbarView},
    {"nav_forward", host::kToolbarView},
    {"nav_go", host::kToolbarView},
    {"nav_home", host::kToolbarView},
    {"nav_reload", host::kToolbarView},
    {"open_obrinthal", host::kToolbarView},
    {host::kEventEmit, host::kToolbarView},
    {host::kEventEmitTo, host::kToolbarView},
    {host::kEventListen, host::kToolbarView},
    {host::kEventUnlisten, host::kToolbarView},
    {"save_shortcuts", host::kShortcutEditorView},
    {"set_theme", host::kToolbarView},
    {"show_shortcuts", host::kToolbarView},
    {"update_info", host::kToolbarView},
}};

// "nav_go" -> "nav-go": permission identifiers write the command name with hyphens.
std::string hyphenated(std::string_view command) {
  std::string s(command);
  // Only underscores change. Letters and other characters stay as written.
  std::replace(s.begin(), s.end(), '_', '-');
  return s;
}

}  // namespace

ManifestMap permission_manifests() {
  PermissionManifest app;
  // 17 commands give 34 permissions. For example, "nav_go" yields "allow-nav-go" and
  // "deny-nav-go".
  for (std::string_view command : kAppCommands) {
    Permission allow;
    allow.identifier = "allow-" + hyphenated(command);
    allow.commands_allowed = {std::string(command)};
    Permission deny;
    deny.identifier = "deny-" + hyphenated(command);
    deny.commands_denied = {std::string(command)};
    // emplace never overwrites. The identifiers cannot collide because the commands are distinct
    // and the prefixes differ.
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
    // Local means the command may be called only from the application's own pages.
    grant.local = true;
    grant.view_patterns = {std::string(row.view)};
    // Each command maps to a list holding exactly one grant.
    table[std::string(row.command)] = {std::move(grant)};
  }
  return table;
}

}  // namespace context
