#include "shell/ext_mode.h"

#include <array>
#include <chrono>
#include <mutex>

#include "base/clock.h"
#include "base/log.h"
#include "shell/constants.h"

namespace shell {
namespace {

constexpr std::array<std::string_view, 3> kModes = {"normal", "sneaky", "invisible"};
constexpr auto kProbeInterval = std::chrono::milliseconds(1500);

std::mutex mode_lock;
std::string_view mode = kModes[0];

}  // namespace

std::string_view current_ext_mode() {
  std::lock_guard<std::mutex> guard(mode_lock);
  return mode;
}

std::string_view extension_mode() { return current_ext_mode(); }

void reset_ext_mode_for_tests() {
  std::lock_guard<std::mutex> guard(mode_lock);
  mode = kModes[0];
}

const char* const mode_probe_script = R"JS((function () {
  if (!window.__obDesktopMode) {
    window.__obDesktopMode = "pending";
    var read = function () {
      try {
        chrome.storage.local.get({ visibilityMode: "normal" }, function (items) {
          if (items) window.__obDesktopMode = items.visibilityMode;
        });
      } catch (e) {}
    };
    read();
    chrome.storage.onChanged.addListener(function (changes, area) {
      if (area === "local" && changes && Object.prototype.hasOwnProperty.call(changes, "visibilityMode")) read();
    });
  }
  return window.__obDesktopMode;
})())JS";

std::string panel_shim_script() {
  std::string script = R"JS((function () {
  if (location.protocol !== "chrome-extension:") return;
  var SHORTCUT_EDITOR = "https://@SENTINEL@/shortcuts";
  function define(obj, name, value) {
    try {
      Object.defineProperty(obj, name, { value: value, configurable: true, writable: true });
    } catch (e) {
      try { obj[name] = value; } catch (e2) {}
    }
  }
  function keys() {
    return window.__obDesktopKeys || { activate: "Ctrl+Shift+X", analyze: "Ctrl+Shift+Z", visibility: "" };
  }
  function patch() {
    var api = window.chrome;
    if (!api || !api.tabs || !api.commands || window.__obDesktopPatched) return;
    define(api.tabs, "create", function (props, callback) {
      var url = props ? props.url : undefined;
      if (typeof url === "string" && url.indexOf("chrome://extensions/shortcuts") === 0) {
        window.open(SHORTCUT_EDITOR, "_blank");
      } else if (typeof url === "string" && /^https?:\/\//i.test(url)) {
        window.open(url, "_blank");
      } else {
        return Promise.reject(new Error("This link is not available in Obrinthal Desktop."));
      }
      var tab = { url: url, active: true };
      if (typeof callback === "function") callback(tab);
      return Promise.resolve(tab);
    });
    define(api.commands, "getAll", function (callback) {
      var k = keys();
      var list = [
        { name: "_execute_action", description: "", shortcut: k.activate },
        { name: "run_analysis", description: "Analyze visible practice questions (Minimal / Phantom)", shortcut: k.analyze },
        { name: "cycle_visibility", description: "Cycle Standard / Minimal / Phantom display mode", shortcut: k.visibility }
      ];
      if (typeof callback === "function") callback(list);
      return Promise.resolve(list);
    });
    window.__obDesktopPatched = true;
  }
  function originOf(text) {
    try { return new URL(text).origin; } catch (e) { return ""; }
  }
  window.__obDesktop = {
    run: async function (url) {
      var tabs = (await chrome.tabs.query({})).filter(function (t) { return /^https?:/i.test(t.url || ""); });
      var origin = originOf(url);
      var tab = tabs.find(function (t) { return t.url === url; }) ||
                tabs.find(function (t) {
                  try { return new URL(t.url).origin === origin; } catch (e) { return false; }
                });
      if (!tab) {
        console.warn("Obrinthal Desktop: no page for the Analyze shortcut");
        return;
      }
      try {
        await chrome.scripting.executeScript({
          target: { tabId: tab.id },
          func: function () { chrome.runtime.sendMessage({ type: "TORVEL_AI_RUN_HOTKEY" }); }
        });
      } catch (e) {
        console.warn("Obrinthal Desktop: Analyze shortcut could not reach the page", e);
      }
    },
    cycle: async function () {
      var order = ["normal", "sneaky", "invisible"];
      var items = await chrome.storage.local.get({ visibilityMode: "normal" });
      // A stored value outside the order counts as "normal".
      var current = Math.max(order.indexOf(items.visibilityMode), 0);
      var next = order[(current + 1) % order.length];
      var buttons = document.querySelectorAll("#visibilityModes button");
      for (var i = 0; i < buttons.length; i++) {
        if (buttons[i].getAttribute("data-mode") === next) {
          buttons[i].click();
          return;
        }
      }
    }
  };
  patch();
  document.addEventListener("DOMContentLoaded", patch);
  window.addEventListener("load", patch);
})();)JS";
  const std::string slot = "@SENTINEL@";
  script.replace(script.find(slot), slot.size(), kShortcutEditorHost);
  return script;
}

void ext_mode_watch_entry(const host::View& panel) { ext_mode_watch_loop(panel); }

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
  if (previous == accepted) return;
  base::log_line("extension mode: " + std::string(accepted));
  (void)host::emit_to_view(panel.app(), "toolbar", "ext-mode", base::Json(std::string(accepted)));
}

}  // namespace shell
