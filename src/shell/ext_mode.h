#pragma once
// The extension's display mode as the back end follows it, and the scripts that stand in for the
// browser around the extension in the side panel.

#include <string>
#include <string_view>

#include "host/host.h"

namespace shell {

// "normal", "sneaky" or "invisible".
std::string_view extension_mode();

// The panel's probe of the stored mode: one expression whose value is the mode or "pending".
extern const char* const mode_probe_script;
// The panel's shim around the extension: it replaces chrome.tabs.create and chrome.commands.getAll
// in extension pages and defines window.__obDesktop.run and cycle.
std::string panel_shim_script();

// The display-mode watcher's thread: every 1.5 s, sleeping first, it asks the panel's page for the
// stored mode. Never returns.
[[noreturn]] void ext_mode_watch_loop(const host::View& panel);
void probe_ext_mode(host::NativeView& native, const host::View& panel);
void on_ext_mode_result(const host::View& panel, const host::ScriptOutcome& outcome);

// For tests: the mode at start.
void reset_ext_mode_for_tests();

}  // namespace shell
