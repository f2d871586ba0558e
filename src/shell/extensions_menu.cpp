/*
 * Opens and closes the extensions menu view. extensions_menu renders the current mode and colours
 * into the menu, places it against the main window's right edge, then shows and focuses it.
 * menu_action hides it and may toggle the side panel. The two share menu_shown and the time of the
 * last close, so an open request within kMenuReopenGuardMs of a close is ignored.
 */
#include "shell/extensions_menu.h"

#include <algorithm>
#include <mutex>

#include "base/clock.h"
#include "base/log.h"
#include "host/view_labels.h"
#include "shell/colors.h"
#include "shell/constants.h"
#include "shell/ext_mode.h"
#include "shell/panel.h"

namespace shell {

std::atomic<bool> menu_shown{false};

namespace {

using Millis128 = unsigned __int128;

std::mutex closed_lock;
Millis128 menu_closed_at = 0;

Millis128 now_ms() {
  const base::WallTime t = base::unix_time_now();
  // A time before the epoch gives 0; the 128-bit count holds any seconds value times 1000.
  if (t.seconds < 0) return 0;
  return static_cast<Millis128>(t.seconds) * 1000u + t.nanoseconds / 1'000'000u;
}

}  // namespace

void reset_menu_state_for_tests() {
  menu_shown = false;
  std::lock_guard<std::mutex> guard(closed_lock);
  menu_closed_at = 0;
}

base::Status extensions_menu(const host::App& app, const std::map<std::string, base::Json>& colors) {
  const Millis128 now = now_ms();
  Millis128 closed_at;
  {
    std::lock_guard<std::mutex> guard(closed_lock);
    closed_at = menu_closed_at;
  }
  // At start menu_closed_at is 0, so elapsed is the whole time and the guard passes; a clock set
  // back before the last close gives 0, which counts as just closed.
  const Millis128 elapsed = now > closed_at ? now - closed_at : 0;
  // The click that took the focus from the menu has already closed it: don't open it again.
  if (elapsed < kMenuReopenGuardMs) {
    base::log_line("extensions menu: click ignored (just closed)");
    return base::ok();
  }
  auto menu = host::lookup_view(app, host::kExtensionsMenuView);
  if (!menu) return base::error(std::string(kMenuViewMissing));
  auto window = host::lookup_window(app, "main");
  if (!window) return base::error(std::string(kMainWindowMissing));
  const std::string mode(extension_mode());

  const std::string script =
      "obRender(" + base::json_dump(base::Json(mode)) + ", " + base::json_dump(filter_colors(colors)) + ")";
  if (auto rendered = host::eval_in_view(*menu, script); !rendered) return rendered;

  // Physical width over the scale gives logical pixels: 2560 at scale 2 is 1280, minus 320 and 8
  // gives 952, the fallback; a narrow window clamps at 0.
  auto scale_read = host::window_scale_factor(*window);
  const double scale = scale_read.ok() ? *scale_read : 1.0;
  double x = kMenuFallbackLeft;
  if (auto size = host::window_inner_size(*window))
    x = std::max(size->width / scale - kMenuWidth - kMenuRightMargin, 0.0);
  if (auto placed = host::set_view_position(*menu, {x, kMenuTop}); !placed) return placed;
  if (auto shown = host::show_view(*menu); !shown) return shown;
  menu_shown = true;
  base::log_line("extensions menu: shown (" + mode + ")");
  // With the keyboard focus, the menu page notices a click elsewhere and closes itself.
  return host::focus_view(*menu);
}

base::Status menu_action(const host::App& app, std::string_view action) {
  auto menu = host::lookup_view(app, host::kExtensionsMenuView);
  if (!menu) return base::error(std::string(kMenuViewMissing));
  base::log_line("extensions menu: " + std::string(action));
  // Only closing a shown menu sets the time, so repeated actions do not extend the guard.
  if (menu_shown.exchange(false)) {
    std::lock_guard<std::mutex> guard(closed_lock);
    menu_closed_at = now_ms();
  }
  if (auto hidden = host::hide_view(*menu); !hidden) return hidden;
  if (action == "open") {
    auto toggled = set_panel_open(app, !panel_open.load());
    if (!toggled) return toggled.error();
  }
  return base::ok();
}

}  // namespace shell
