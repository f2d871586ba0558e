#pragma once
// Fixed values the shell shares with the pages, the panel shim and the context.

#include <string_view>

namespace shell {

// The web search engine: home page "/", queries "/search?q=", favicons "/s2/favicons".
inline constexpr std::string_view kSearchHost = "www.google.com";
// The host of the address through which the side panel asks for the shortcut editor. The reserved
// .invalid domain never resolves, so the address can never load a real page by accident.
inline constexpr std::string_view kShortcutEditorHost = "shortcuts.obrinthal.invalid";
// The bundled extension whose popup the side panel shows.
inline constexpr std::string_view kExtensionId = "hjbaemnkpcfgoildhjbaemnkpcfgoild";

inline constexpr std::string_view kProductTitle = "Obrinthal";

// Error texts of missing views and windows.
inline constexpr std::string_view kBrowserViewMissing = "browser view missing";
inline constexpr std::string_view kToolbarViewMissing = "toolbar view missing";
inline constexpr std::string_view kPanelViewMissing = "panel view missing";
inline constexpr std::string_view kMenuViewMissing = "menu view missing";
inline constexpr std::string_view kMainWindowMissing = "main window missing";

}  // namespace shell
