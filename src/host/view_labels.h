#pragma once
// The labels of the program's five views. The host addresses every view by its label; the grant
// table, the back end's routines and the hotkey actions name the views by these constants. They live
// here, beside the host's view interface, because every folder that names a view includes the host;
// the host's own code names no view by label.

#include <string_view>

namespace host {

// The own page with the address field, the navigation buttons, the theme picker and the menus.
inline constexpr std::string_view kToolbarView = "toolbar";
// The browser area: ordinary web pages and the start page.
inline constexpr std::string_view kBrowserView = "browser";
// The side panel with the bundled extension's popup.
inline constexpr std::string_view kPanelView = "panel";
// The extensions menu, an own page.
inline constexpr std::string_view kExtensionsMenuView = "extmenu";
// The shortcut editor, an own page.
inline constexpr std::string_view kShortcutEditorView = "shortcuts";

}  // namespace host
