#pragma once
// What a hotkey press does, and how the extension's pages in the side panel learn the user's keys
// (the page-side global window.__obDesktopKeys).

#include <string>
#include <string_view>

#include "host/host.h"
#include "shortcuts/keys.h"
#include "shortcuts/shortcut_action.h"

namespace shortcuts {

// The action's enumerator name, as every log line writes it.
std::string_view shortcut_action_name(ShortcutAction action);

// Performs one action; a failure is logged, never reported to a page. A press runs it on a thread of
// its own (on_global_shortcut), but it may run on any thread, as every host call may: on the main
// thread each step takes effect at once, elsewhere its queries wait for the main thread's answers.
void run_shortcut_action(const host::App& app, ShortcutAction action);

// The panel script that asks the bridge to analyse the page at `address`.
std::string analyze_script(std::string_view address);
inline constexpr std::string_view kVisibilityScript = "window.__obDesktop && window.__obDesktop.cycle();";
inline constexpr std::string_view kFocusAddressScript = "document.getElementById(\"addr\").focus();";

// window.__obDesktopKeys = {…}; with the record as compact JSON.
std::string keys_script(const Keys& keys);
// Sets the current record in the panel's page and tells it with a synthetic focus event. Silent
// when the panel is missing or the script cannot be delivered.
void push_keys_to_panel(const host::App& app);
// The panel's page-load handler: every finished load gets the keys.
void on_panel_page_load(const host::App& app, const host::View& view, const base::Url& address,
                        host::PageLoadPhase phase);

}  // namespace shortcuts
