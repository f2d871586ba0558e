// The page side of page commands and events: `window.__obDesktopHost` over the host's script-message
// channel, which answers each message once. Before injecting it the host writes, as JSON strings,
// the channel's name, the names of the event commands, and the refusal text around a command's name
// for a view without the channel, in place of the upper-case words.
(function () {
  'use strict';
  if (window.__obDesktopHost) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers[CHANNEL];
  const listeners = new Map();
  function send(cmd, args) {
    if (!channel) return Promise.reject(REFUSAL_BEFORE + String(cmd) + REFUSAL_AFTER);
    let text;
    try {
      text = JSON.stringify({ cmd: String(cmd), args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject(String(e));
    }
    return channel.postMessage(text).then(
      (reply) => (typeof reply === 'string' ? JSON.parse(reply) : null),
      (e) => { throw (e && typeof e.message === 'string') ? e.message : String(e); });
  }
  const host = {
    invoke: (cmd, args) => send(cmd, args),
    listen: (event, handler) => send(LISTEN, { event }).then((id) => {
      listeners.set(id, { event, handler });
      return id;
    }),
    unlisten: (event, id) => send(UNLISTEN, { event, id }).then(() => { listeners.delete(id); }),
    emit: (event, payload) => send(EMIT, { event, payload }),
    emitTo: (label, event, payload) => send(EMIT_TO, { label, event, payload }),
  };
  Object.defineProperty(host, '__dispatch', {
    value: (event, payload) => {
      for (const entry of Array.from(listeners.values())) {
        if (entry.event !== event) continue;
        try { entry.handler({ payload }); } catch (e) { console.error(e); }
      }
    },
  });
  Object.freeze(host);
  Object.defineProperty(window, '__obDesktopHost', { value: host, enumerable: false });
})();
