#include "shortcuts/registration.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "base/clock.h"
#include "base/log.h"
#include "base/thread.h"
#include "shortcuts/actions.h"
#include "shortcuts/keys_cache.h"
#include "shortcuts/reserved.h"

namespace shortcuts {

std::atomic<bool> shortcuts_registered{false};
std::atomic<bool> shortcut_editor_open{false};

uint32_t hotkey_id(const host::Hotkey& hotkey) { return (hotkey.modifiers << 16) | hotkey.key_code; }

ShortcutIdTable& shortcut_id_table() {
  static ShortcutIdTable table;
  return table;
}

namespace {

// Asks the service for one row, with the table locked; a refusal is logged once until the key is
// accepted. True when the service accepted it.
bool try_register(const host::App& app, ShortcutIdTable& table, const RefusedShortcut& row) {
  const uint32_t id = hotkey_id(row.hotkey);
  const auto reported = std::find(table.reported.begin(), table.reported.end(), id);
  auto taken = host::register_hotkey(app, row.hotkey);
  if (taken) {
    table.bindings.push_back({id, row.action});
    if (reported != table.reported.end()) table.reported.erase(reported);
    return true;
  }
  if (reported == table.reported.end()) {
    base::log_line("shortcut " + row.text + ": not available (" + taken.error_text() + ")");
    table.reported.push_back(id);
  }
  return false;
}

}  // namespace

void unregister_shortcuts(const host::App& app) {
  (void)host::unregister_all_hotkeys(app);
  auto& table = shortcut_id_table();
  std::lock_guard guard(table.lock);
  table.bindings.clear();
  table.refused.clear();
}

void register_shortcuts(const host::App& app) {
  unregister_shortcuts(app);
  // Where the session has no hotkey service every key would be refused at every focus change; the
  // host has said once why the shortcuts are off.
  if (!host::hotkeys_available(app)) return;
  // Read before the table lock: the two locks are never held together.
  const Keys keys = current_keys();
  auto rows = reserved_browser_shortcuts();
  const std::pair<const std::string&, ShortcutAction> user_rows[] = {
      {keys.activate, ShortcutAction::Activate},
      {keys.analyze, ShortcutAction::Analyze},
      {keys.visibility, ShortcutAction::Visibility},
  };
  for (const auto& [text, action] : user_rows)
    if (!text.empty()) rows.emplace_back(text, action);

  auto& table = shortcut_id_table();
  std::lock_guard guard(table.lock);
  for (const auto& [text, action] : rows) {
    const auto hotkey = host::parse_hotkey_text(text);
    if (!hotkey) continue;
    RefusedShortcut row{text, *hotkey, action};
    if (!try_register(app, table, row)) table.refused.push_back(std::move(row));
  }
}

void retry_refused_shortcuts(const host::App& app) {
  // Switched off, or the editor opened, since the watcher posted this: the keys stay off.
  if (!shortcuts_registered.load() || shortcut_editor_open.load()) return;
  auto& table = shortcut_id_table();
  std::lock_guard guard(table.lock);
  std::erase_if(table.refused, [&](const RefusedShortcut& row) { return try_register(app, table, row); });
}

bool has_refused_shortcuts() {
  auto& table = shortcut_id_table();
  std::lock_guard guard(table.lock);
  return !table.refused.empty();
}

void pause_shortcuts_for_editor(const host::App& app) {
  shortcut_editor_open.exchange(true);
  shortcuts_registered.exchange(false);
  unregister_shortcuts(app);
}

void resume_shortcuts_after_editor() { shortcut_editor_open.exchange(false); }

void focus_watch_loop(const host::App& app) {
  for (;;) {
    base::sleep_thread(kFocusPollInterval);
    bool focused = false;
    if (auto window = host::lookup_window(app, "main")) {
      const auto answer = host::window_is_focused(*window);
      focused = answer.ok() && *answer;
    }
    const bool want = focused && !shortcut_editor_open.load();
    if (shortcuts_registered.exchange(want) == want) {
      // Still on: a key another program held at the last attempt may be free now.
      if (want && has_refused_shortcuts()) (void)host::run_on_main_thread(app, [app] { retry_refused_shortcuts(app); });
      continue;
    }
    // A post the loop cannot take is dropped; the flag keeps the new decision all the same.
    (void)host::run_on_main_thread(app, [app, want] { set_shortcuts_active(app, want); });
  }
}

void set_shortcuts_active(const host::App& app, bool want) {
  if (!want) {
    unregister_shortcuts(app);
    return;
  }
  // The watcher may have decided to switch on just before the editor opened; the editor keeps the
  // keyboard to itself, and the watcher switches on again once it has closed.
  if (shortcut_editor_open.load()) return;
  register_shortcuts(app);
}

void on_global_shortcut(const host::App& app, const host::Hotkey& hotkey, host::HotkeyState state) {
  // Releases may come from the service's own thread: they leave before touching anything.
  if (state != host::HotkeyState::Pressed) return;
  const uint32_t id = hotkey_id(hotkey);
  std::optional<ShortcutAction> action;
  {
    auto& table = shortcut_id_table();
    std::lock_guard guard(table.lock);
    const auto found = std::find_if(table.bindings.begin(), table.bindings.end(),
                                    [id](const ShortcutBinding& b) { return b.id == id; });
    if (found != table.bindings.end()) action = found->action;
  }
  if (!action) return;
  // Each press gets a thread of its own and the handler returns at once: the main loop never waits
  // for an action, and two presses may run side by side.
  base::spawn_detached_or_die([app, a = *action] { run_shortcut_action(app, a); });
}

}  // namespace shortcuts
