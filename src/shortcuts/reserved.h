#pragma once
// The browser keys the application always takes while its window is active. The validator refuses
// them as user keys, so a user key can never shadow one.

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shortcuts/shortcut_action.h"

namespace shortcuts {

struct ReservedShortcut {
  std::string_view text;
  ShortcutAction action;
};

inline constexpr std::array<ReservedShortcut, 5> kReservedBrowserShortcuts{{
    {"F5", ShortcutAction::Reload},
    {"Ctrl+R", ShortcutAction::Reload},
    {"Alt+Left", ShortcutAction::Back},
    {"Alt+Right", ShortcutAction::Forward},
    {"Ctrl+L", ShortcutAction::FocusAddress},
}};

// A fresh copy of the table, in table order.
std::vector<std::pair<std::string, ShortcutAction>> reserved_browser_shortcuts();

}  // namespace shortcuts
