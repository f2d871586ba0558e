// The panel's probe of the extension's display mode, run in the panel's page every 1.5 s. Its value
// is the stored mode, or "pending" until storage has answered once; after the first run the page
// keeps the answer up to date itself, following storage's changes.
(function () {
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
})()
