/*
 * Tracks the extension's display mode. A watcher thread periodically asks the panel's page through
 * its native view, and the answer is checked against the three known modes. A change is stored
 * under mode_lock and announced to the toolbar, and extension_mode reads that shared value from
 * any thread.
 */
#include "shell/ext_mode.h"

#include <array>
#include <chrono>
#include <mutex>

#include "base/clock.h"
#include "base/log.h"
#include "host/view_labels.h"
#include "shell/constants.h"

namespace shell {
namespace js {
extern const char panel_shim[];
extern const char mode_probe[];
}  // namespace js

namespace {

// The entries are views of string literals, so a view handed out by extension_mode stays valid.
constexpr std::array<std::string_view, 3> kModes = {"normal", "sneaky", "invisible"};
constexpr auto kProbeInterval = std::chrono::milliseconds(1500);

std::mutex mode_lock;
std::string_view mode = kModes[0];

}  // namespace

std::string_view extension_mode() {
  std::lock_guard<std::mutex> guard(mode_lock);
  return mode;
}

void reset_ext_mode_for_tests() {
  std::lock_guard<std::mutex> guard(mode_lock);
  mode = kModes[0];
}

const char* const mode_probe_script = js::mode_probe;

std::string panel_shim_script() {
  std::string script = js::panel_shim;
  const std::string slot = "@SENTINEL@";
  // Writes the shortcut editor's host, which on_panel_new_window recognises, into the first slot
  // only.
  script.replace(script.find(slot), slot.size(), kShortcutEditorHost);
  return script;
}

void ext_mode_watch_loop(const host::View& panel) {
  for (;;) {
    base::sleep_thread(kProbeInterval);
    // The watcher never waits for the answer; a request the main loop cannot take is dropped.
    (void)host::with_native_view(panel, [panel](host::NativeView& native) { probe_ext_mode(native, panel); });
  }
}

void probe_ext_mode(host::NativeView& native, const host::View& panel) {
  native.execute_script(mode_probe_script,
                        [panel](const host::ScriptOutcome& outcome) { on_ext_mode_result(panel, outcome); });
}

void on_ext_mode_result(const host::View& panel, const host::ScriptOutcome& outcome) {
  if (!outcome.ok) return;
  auto value = base::json_parse(outcome.json_text);
  // Only a JSON string equal to one of kModes counts; "pending" and anything else leave the mode
  // as it is.
  if (!value || !value->is_string()) return;
  const std::string& text = value->get_ref<const std::string&>();
  std::string_view accepted;
  for (auto m : kModes)
    if (m == text) accepted = m;
  if (accepted.empty()) return;
  std::string_view previous;
  {
    std::lock_guard<std::mutex> guard(mode_lock);
    previous = std::exchange(mode, accepted);
  }
  // The toolbar hears only of changes, and the emit happens after the lock is released.
  if (previous == accepted) return;
  base::log_line("extension mode: " + std::string(accepted));
  (void)host::emit_to_view(panel.app(), host::kToolbarView, "ext-mode", base::Json(std::string(accepted)));
}

}  // namespace shell
