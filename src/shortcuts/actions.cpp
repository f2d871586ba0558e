/*
 * Turns a shortcut action into host calls and gives the side panel's page the key record.
 * run_shortcut_action logs the action, looks up the panel, and hands both to perform. perform
 * toggles the panel, runs a panel script, navigates the browser area or focuses the address field.
 * Any error is logged under the action's name. push_keys_to_panel runs after each finished panel
 * load, and whenever another caller asks, such as a save. It sets window.__obDesktopKeys and then
 * dispatches a focus event.
 */
#include "shortcuts/actions.h"

#include <optional>

#include "base/log.h"
#include "host/view_labels.h"
#include "shell/navigation.h"
#include "shell/panel.h"
#include "shortcuts/keys_cache.h"

namespace shortcuts {
namespace {

// A failed shortcut's log line names the missing view more briefly than the shell's errors do.
constexpr std::string_view kShortcutPanelMissing = "panel missing";
constexpr std::string_view kShortcutToolbarMissing = "toolbar missing";

base::Status focus_address(const host::App& app) {
  const auto toolbar = host::lookup_view(app, host::kToolbarView);
  if (!toolbar) return base::error(std::string(kShortcutToolbarMissing));
  // The toolbar view is focused first, so the element the script focuses then gets the keyboard.
  if (auto focused = host::focus_view(*toolbar); !focused) return focused;
  return host::eval_in_view(*toolbar, std::string(kFocusAddressScript));
}

base::Status perform(const host::App& app, ShortcutAction action, const std::optional<host::View>& panel) {
  switch (action) {
    case ShortcutAction::Activate: {
      // Toggles the last requested state, not the slide progress, so a second press during a slide
      // reverses it.
      auto toggled = shell::set_panel_open(app, !shell::panel_open.load());
      if (!toggled) return toggled.error();
      return base::ok();
    }
    case ShortcutAction::Analyze: {
      // Without an address the bridge still gets the call; it then finds no page for it.
      const auto address = shell::current_url(app);
      if (!panel) return base::error(std::string(kShortcutPanelMissing));
      // json_quote turns the address into a script string literal, so quotes in it cannot end the
      // argument.
      return host::eval_in_view(*panel, analyze_script(address ? *address : std::string()));
    }
    case ShortcutAction::Visibility:
      if (!panel) return base::error(std::string(kShortcutPanelMissing));
      return host::eval_in_view(*panel, std::string(kVisibilityScript));
    case ShortcutAction::Back: return shell::nav_back(app);
    case ShortcutAction::Forward: return shell::nav_forward(app);
    case ShortcutAction::Reload: return shell::nav_reload(app);
    case ShortcutAction::FocusAddress: return focus_address(app);
  }
  // Reached only for a value outside the listed enumerators.
  return base::ok();
}

}  // namespace

std::string_view shortcut_action_name(ShortcutAction action) {
  switch (action) {
    case ShortcutAction::Activate: return "Activate";
    case ShortcutAction::Analyze: return "Analyze";
    case ShortcutAction::Visibility: return "Visibility";
    case ShortcutAction::Back: return "Back";
    case ShortcutAction::Forward: return "Forward";
    case ShortcutAction::Reload: return "Reload";
    case ShortcutAction::FocusAddress: return "FocusAddress";
  }
  return "";
}

void run_shortcut_action(const host::App& app, ShortcutAction action) {
  const std::string name(shortcut_action_name(action));
  base::log_line("shortcut: " + name);
  // Looked up on each press, so the result always reflects the current set of views.
  const auto panel = host::lookup_view(app, host::kPanelView);
  if (auto done = perform(app, action, panel); !done)
    base::log_line("shortcut " + name + " failed: " + done.error_text());
}

std::string analyze_script(std::string_view address) {
  // The && guard makes the script do nothing on a page where the bridge is not defined.
  return "window.__obDesktop && window.__obDesktop.run(" + json_quote(std::string(address)) + ");";
}

std::string keys_script(const Keys& keys) { return "window.__obDesktopKeys = " + keys_to_json_bytes(keys) + ";"; }

void push_keys_to_panel(const host::App& app) {
  const auto panel = host::lookup_view(app, host::kPanelView);
  if (!panel) return;
  (void)host::eval_in_view(*panel, keys_script(current_keys()) + " window.dispatchEvent(new Event(\"focus\"));");
}

void on_panel_page_load(const host::App& app, const host::View&, const base::Url&, host::PageLoadPhase phase) {
  // Only a finished load is used: at Started the script would reach the outgoing document.
  if (phase == host::PageLoadPhase::Finished) push_keys_to_panel(app);
}

}  // namespace shortcuts
