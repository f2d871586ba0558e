#pragma once
// The system-wide hotkeys: registered while the window `main` has keyboard focus and the shortcut
// editor is closed, each bound to the action a press of it runs.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "host/host.h"
#include "shortcuts/shortcut_action.h"

namespace shortcuts {

// How often the focus watcher looks at the window.
inline constexpr auto kFocusPollInterval = std::chrono::milliseconds(200);

// The number that identifies a hotkey in the binding table: the modifiers above the key code.
uint32_t hotkey_id(const host::Hotkey& hotkey);

struct ShortcutBinding {
  uint32_t id;  // hotkey_id of the registered hotkey
  ShortcutAction action;
};

// A row the service refused while the hotkeys are on: tried again until it is accepted.
struct RefusedShortcut {
  std::string text;
  host::Hotkey hotkey;
  ShortcutAction action;
};

// The hotkeys the service accepted, in registration order. Filled and emptied as a whole.
struct ShortcutIdTable {
  std::mutex lock;
  std::vector<ShortcutBinding> bindings;
  // Refused rows of the registration under way; emptied with `bindings`.
  std::vector<RefusedShortcut> refused;
  // Hotkeys whose refusal has been logged and which the service has not accepted since: a key held
  // by another program is reported once, not at every attempt.
  std::vector<uint32_t> reported;
};
ShortcutIdTable& shortcut_id_table();

// The focus watcher's last decision whether the hotkeys should be on. Changed only by exchange.
extern std::atomic<bool> shortcuts_registered;

// True while the shortcut editor is open (from the start of show_shortcuts until close_shortcuts):
// the hotkeys stay off then, so the keys the user presses reach the editor's page.
extern std::atomic<bool> shortcut_editor_open;

// Main thread. The editor opens: the hotkeys go off at once and stay off until it has closed.
void pause_shortcuts_for_editor(const host::App& app);
// The editor has closed: the focus watcher switches the hotkeys on again at its next look.
void resume_shortcuts_after_editor();

// Main thread. Replaces whatever is registered by the reserved browser keys and the user's keys;
// registers nothing, silently, where the session has no hotkey service.
void register_shortcuts(const host::App& app);
// Main thread. Drops every hotkey and empties the table.
void unregister_shortcuts(const host::App& app);

// The focus-watcher thread: every 200 ms, sleeping first, it decides whether the hotkeys should be
// on and posts the switch to the main thread when the decision changes; while they stay on, it
// posts another attempt at the keys the service refused. Never returns.
[[noreturn]] void focus_watch_loop(const host::App& app);
// The switch the watcher posts: on registers from scratch, off unregisters.
void set_shortcuts_active(const host::App& app, bool want);
// Main thread. While the hotkeys are on, asks the service again for the keys it refused: a key that
// another program held only for a moment (another copy of this program, say) works once it is free.
void retry_refused_shortcuts(const host::App& app);
// Any thread. Whether some key of the current registration was refused.
bool has_refused_shortcuts();

// The hotkey service's handler: every press and release of every hotkey it holds. A press starts its
// action on a thread of its own; releases and unknown hotkeys do nothing.
void on_global_shortcut(const host::App& app, const host::Hotkey& hotkey, host::HotkeyState state);

}  // namespace shortcuts
