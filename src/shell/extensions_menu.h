#pragma once
// The extensions menu below the toolbar's right end: shown by the toolbar, closed by its own page.

#include <atomic>
#include <map>
#include <string>
#include <string_view>

#include "host/host.h"

namespace shell {

inline constexpr unsigned kMenuReopenGuardMs = 300;
inline constexpr double kMenuWidth = 320;
inline constexpr double kMenuRightMargin = 8;
inline constexpr double kMenuTop = 40;
inline constexpr double kMenuFallbackLeft = 952;

extern std::atomic<bool> menu_shown;

base::Status extensions_menu(const host::App& app, const std::map<std::string, base::Json>& colors);
base::Status menu_action(const host::App& app, std::string_view action);

// For tests: the menu state at start.
void reset_menu_state_for_tests();

}  // namespace shell
