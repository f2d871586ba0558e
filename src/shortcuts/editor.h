#pragma once
// The shortcut editor: the page shortcuts.html in the view `shortcuts`, opened over the browser
// area by the toolbar, and its three commands. While it is open the hotkeys stay off, so the keys
// the user presses reach the page.

#include <map>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "host/host.h"
#include "shortcuts/keys.h"

namespace shortcuts {

// The editor's place in `main`, in logical pixels: centred horizontally, below the toolbar.
inline constexpr double kEditorWidth = 440;
inline constexpr double kEditorHeight = 360;
inline constexpr double kEditorTop = 68;
// Where it goes when the window's size cannot be read: centred in the window's first width.
inline constexpr double kEditorFallbackLeft = 420;

inline constexpr std::string_view kEditorMissing = "shortcut editor missing";
inline constexpr std::string_view kNoDataFolder = "no data folder";

// Asks registration to switch the hotkeys off, renders the page with the stored and the default
// record in the toolbar's colours, places the view, shows and focuses it.
base::Status show_shortcuts(const host::App& app, const std::map<std::string, base::Json>& colors);
// Validates the record, stores it, makes it the record in force and tells the panel; the stored,
// normalised record.
base::Result<Keys> save_shortcuts(const host::App& app, const Keys& keys);
// Tells registration that the editor has closed, even when hiding the view then fails.
base::Status close_shortcuts(const host::App& app);

std::string editor_error_text(const base::Error& error);

}  // namespace shortcuts
