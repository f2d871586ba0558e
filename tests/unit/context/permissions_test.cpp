/*
 * Tests the command grants the host checks before it accepts a call from a web view, and the
 * permission manifest the application declares. A grant lists glob patterns for the views a
 * command is accepted from. The table from grant_table admits calls only from the application's
 * own pages. command_allowed and view_holds_grant read the same table, so they must agree. The
 * manifest must hold one allow and one deny permission per application command, each identified by
 * the command name with underscores turned into hyphens.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "context/permissions.h"
#include "host/host.h"

namespace {

// The one view whose own page may call each granted command.
const std::map<std::string, std::string>& expected_grants() {
  // Twenty entries: sixteen application commands plus the four event commands, whose names come
  // from host constants. open_update is in kAppCommands but not here, so no view may call it.
  static const std::map<std::string, std::string> grants = {
      {"close_shortcuts", "shortcuts"},
      {"current_url", "toolbar"},
      {"extension_mode", "toolbar"},
      {"extensions_menu", "toolbar"},
      {"install_update", "toolbar"},
      {"menu_action", "extmenu"},
      {"nav_back", "toolbar"},
      {"nav_forward", "toolbar"},
      {"nav_go", "toolbar"},
      {"nav_home", "toolbar"},
      {"nav_reload", "toolbar"},
      {"open_obrinthal", "toolbar"},
      {"save_shortcuts", "shortcuts"},
      {"set_theme", "toolbar"},
      {"show_shortcuts", "toolbar"},
      {"update_info", "toolbar"},
      {std::string(host::kEventEmit), "toolbar"},
      {std::string(host::kEventEmitTo), "toolbar"},
      {std::string(host::kEventListen), "toolbar"},
      {std::string(host::kEventUnlisten), "toolbar"},
  };
  return grants;
}

// The seventeen commands the manifest declares; the event commands are not among them.
const std::vector<std::string> kAppCommands = {
    "close_shortcuts", "current_url",    "extension_mode", "extensions_menu", "install_update", "menu_action",
    "nav_back",        "nav_forward",    "nav_go",         "nav_home",        "nav_reload",     "open_obrinthal",
    "open_update",     "save_shortcuts", "set_theme",      "show_shortcuts",  "update_info"};

TEST(Grants, EachCommandIsAcceptedFromItsOneViewOnlyAndOnlyFromAnOwnPage) {
  // Every pair of command and view is checked. A call is accepted only when the map names exactly
  // that view, and never when the caller is not an own page.
  std::vector<std::string> commands = kAppCommands;
  for (auto name : {host::kEventEmit, host::kEventEmitTo, host::kEventListen, host::kEventUnlisten}) {
    commands.emplace_back(name);
  }
  // Names no manifest declares, and near misses of granted ones: matched exactly, case included.
  for (const char* name : {"open_settings", "", "Nav_go", "NAV_GO", "nav-go", "allow-nav-go", "nav_go ", "host:LISTEN",
                           "listen", "plugin:updater|check"}) {
    commands.emplace_back(name);
  }
  // Labels include case and suffix near misses and an empty label, none of which may match a
  // granted view.
  const std::vector<std::string> views = {"toolbar", "shortcuts", "extmenu",  "browser", "panel",
                                          "main",    "Toolbar",   "toolbar2", ""};

  const host::GrantTable table = context::grant_table();
  for (const std::string& command : commands) {
    const auto grant = expected_grants().find(command);
    for (const std::string& view : views) {
      const bool expected = grant != expected_grants().end() && grant->second == view;
      EXPECT_EQ(host::command_allowed(table, command, view, true), expected) << command << " from " << view;
      EXPECT_FALSE(host::command_allowed(table, command, view, false)) << command << " from a remote page in " << view;
    }
  }
}

TEST(Grants, OnlyTheThreeOwnPageViewsHoldAnyGrant) {
  // The host leaves every other view's messages unread, so a view missing here would lose its
  // commands, and one too many would have its messages parsed.
  const host::GrantTable table = context::grant_table();
  for (const std::string view : {"toolbar", "shortcuts", "extmenu", "browser", "panel", "main", "Toolbar", ""}) {
    // Exactly these three views hold grants in the expected map, so any other label must report
    // none.
    const bool granted = view == "toolbar" || view == "shortcuts" || view == "extmenu";
    EXPECT_EQ(host::view_holds_grant(table, view, true), granted) << view;
    EXPECT_FALSE(host::view_holds_grant(table, view, false)) << "a remote page in " << view;
  }
}

TEST(Grants, TableHoldsOneLocalGrantPerCommandWithOnePlainViewPattern) {
  const host::GrantTable table = context::grant_table();
  // Equal size, plus at() failing on any unknown command, means the table holds exactly the
  // expected commands.
  ASSERT_EQ(table.size(), expected_grants().size());
  for (const auto& [command, grants] : table) {
    ASSERT_EQ(grants.size(), 1u) << command;
    EXPECT_TRUE(grants[0].local) << command;
    // No window patterns and a single view pattern, so each grant is judged on the view label
    // alone.
    EXPECT_TRUE(grants[0].window_patterns.empty()) << command;
    EXPECT_EQ(grants[0].view_patterns, std::vector<std::string>{expected_grants().at(command)}) << command;
  }
}

TEST(Grants, ViewPatternsAreGlobs) {
  struct Case {
    const char* pattern;
    std::string label;
    bool allowed;
  };
  // Shell-style globs: * matches any run, ? matches one character, and [..] matches a set or
  // range, negated by [!..]. A backslash is literal, so "a\*" matches "a\xyz" but not "a*". The
  // whole label must match, so a NUL followed by more text after "toolbar" fails.
  const Case cases[] = {
      {"tool*", "toolbar", true},   {"tool*", "tool", true},          {"tool*", "atoolbar", false},
      {"t?olbar", "toolbar", true}, {"t?olbar", "tolbar", false},     {"[st]*", "shortcuts", true},
      {"[st]*", "toolbar", true},   {"[st]*", "extmenu", false},      {"[!t]*", "toolbar", false},
      {"[!t]*", "panel", true},     {"[a-f]xtmenu", "extmenu", true}, {"[a-d]xtmenu", "extmenu", false},
      {"a\\b", "a\\b", true},       {"a\\*", "a\\xyz", true},         {"a\\*", "a*", false},
      {"toolbar", "toolbar", true}, {"toolbar", "toolbars", false},   {"toolbar", std::string("toolbar\0x", 9), false},
  };
  for (const Case& c : cases) {
    // One local grant per case, with the case pattern as its only view pattern; view_holds_grant
    // must give the same answer as command_allowed.
    const host::GrantTable table = {{"cmd", {host::CommandGrant{true, {}, {c.pattern}}}}};
    EXPECT_EQ(host::command_allowed(table, "cmd", c.label, true), c.allowed) << c.pattern << " vs " << c.label;
    EXPECT_EQ(host::view_holds_grant(table, c.label, true), c.allowed) << c.pattern << " vs " << c.label;
  }
}

TEST(Grants, AnyOfSeveralGrantsOrPatternsMayAcceptACall) {
  // Any one grant may accept a call, and within a grant any of its view patterns may match.
  const host::GrantTable table = {
      {"cmd", {host::CommandGrant{true, {"main"}, {}}, host::CommandGrant{true, {}, {"shortcuts", "extmenu"}}}},
  };
  EXPECT_TRUE(host::command_allowed(table, "cmd", "extmenu", true));
  EXPECT_TRUE(host::command_allowed(table, "cmd", "shortcuts", true));
  // Window patterns alone grant nothing to a view.
  EXPECT_FALSE(host::command_allowed(table, "cmd", "main", true));
  EXPECT_FALSE(host::command_allowed(table, "cmd", "toolbar", true));
  EXPECT_TRUE(host::view_holds_grant(table, "extmenu", true));
  EXPECT_FALSE(host::view_holds_grant(table, "main", true));
}

TEST(Manifest, AppManifestHasAnAllowAndADenyPermissionPerCommand) {
  // All application permissions sit under the single "__app-acl__" key, and only identifiers and
  // command lists are filled in.
  const context::ManifestMap manifests = context::permission_manifests();
  ASSERT_EQ(manifests.size(), 1u);
  ASSERT_EQ(manifests.begin()->first, "__app-acl__");
  const context::PermissionManifest& app = manifests.begin()->second;
  EXPECT_FALSE(app.default_permission_set.has_value());
  EXPECT_TRUE(app.permission_sets.empty());
  EXPECT_FALSE(app.global_scope_schema.has_value());
  // 34 is the 17 declared commands, each with an allow and a deny.
  ASSERT_EQ(app.permissions.size(), 34u);

  std::vector<std::string> order;
  for (const auto& [id, permission] : app.permissions) {
    order.push_back(id);
    EXPECT_EQ(permission.identifier, id);
    EXPECT_FALSE(permission.description.has_value()) << id;
    EXPECT_FALSE(permission.scope.has_value()) << id;
    EXPECT_FALSE(permission.platforms.has_value()) << id;
    EXPECT_FALSE(permission.version.has_value()) << id;
  }
  std::vector<std::string> expected_order;
  // Expected identifiers are all allows, then all denies, each in kAppCommands order with hyphens
  // for underscores. The manifest's iteration order must equal this.
  for (const char* prefix : {"allow-", "deny-"}) {
    for (std::string command : kAppCommands) {
      for (char& c : command) c = c == '_' ? '-' : c;
      expected_order.push_back(prefix + command);
    }
  }
  EXPECT_EQ(order, expected_order);

  for (const std::string& command : kAppCommands) {
    std::string id = command;
    for (char& c : id) c = c == '_' ? '-' : c;
    const context::Permission& allow = app.permissions.at("allow-" + id);
    // The identifier uses hyphens, but the command list keeps the underscored name; the deny
    // permission mirrors the allow one.
    EXPECT_EQ(allow.commands_allowed, std::vector<std::string>{command});
    EXPECT_TRUE(allow.commands_denied.empty());
    const context::Permission& deny = app.permissions.at("deny-" + id);
    EXPECT_TRUE(deny.commands_allowed.empty());
    EXPECT_EQ(deny.commands_denied, std::vector<std::string>{command});
  }
}

}  // namespace
