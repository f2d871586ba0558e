// The panel's shim around the extension in its own pages: links open as windows (the shortcut page
// as the editor's link, whose host the back end writes into the slot), the shortcut list comes from
// the program's keys, and `window.__obDesktop` carries the Analyze and display-mode shortcuts.
(function () {
  if (location.protocol !== "chrome-extension:") return;
  var SHORTCUT_EDITOR = "https://@SENTINEL@/shortcuts";
  function define(obj, name, value) {
    try {
      Object.defineProperty(obj, name, { value: value, configurable: true, writable: true });
    } catch (e) {
      try { obj[name] = value; } catch (e2) {}
    }
  }
  // Until the program has put its record here: the default record (shortcuts/keys.cpp).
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
})();
