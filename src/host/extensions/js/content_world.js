// Defines `chrome` (runtime and storage) in the extension's isolated world of a web page, where its
// content scripts and the functions of scripting.executeScript run. The channel is registered for
// this world only, so the page's own scripts never see it.
(function contentWorld(makeChrome, extensionId, channelName) {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers[channelName];
  if (!channel) return;
  const { chrome, deliver } = makeChrome((text) => channel.postMessage(text), extensionId, false);
  Object.defineProperty(globalThis, '__obExtensionDeliver', { value: deliver });
  Object.defineProperty(globalThis, 'chrome', { value: chrome, writable: true, configurable: true, enumerable: true });
})
