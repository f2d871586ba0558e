#pragma once
// The colour theme as the back end keeps it, and the browser area's home page, which follows it.

#include <string_view>

#include "host/host.h"

namespace shell {

// One of the theme picker's names; anything else maps to "light".
std::string_view theme_name(std::string_view text);
std::string_view current_theme();

base::Status set_theme(const host::App& app, std::string_view theme);
base::Result<base::Url> home_url(const host::App& app);

// Follows the browser area's loads, so that a repaint asked for while the start page was still
// loading is applied once that page has loaded: a script run before then reaches the old document.
void on_browser_load_for_theme(const host::App& app, const host::View& browser, const base::Url& address,
                               host::PageLoadPhase phase);

// For tests: the theme at start.
void reset_theme_for_tests();

}  // namespace shell
