// The `chrome` object that an extension's scripts see, built over one transport:
// `call(text)` sends a request (JSON text) to the runtime and returns a promise of its answer (JSON
// text). Returns the object and `deliver(kind, payloadText)`, through which the runtime hands this
// world a storage change or a message; the promise that `deliver` returns settles with the answer
// as JSON text: {"responded": true, "response": ...} when a listener sent a response.
(function makeChrome(call, extensionId, pageApis) {
  'use strict';

  const messageOf = (error) => (error && error.message) ? String(error.message) : String(error);
  const report = (error) => console.error('Error in extension event listener:', error);
  let lastError;

  // The browser's two calling conventions: with a trailing callback the result goes to it, and a
  // failure sets runtime.lastError while the callback runs; without one the call returns a promise.
  const api = (body) => function (...args) {
    const callback = args.length > 0 && typeof args[args.length - 1] === 'function' ? args.pop() : undefined;
    let promise;
    try {
      promise = Promise.resolve(body(...args));
    } catch (error) {
      promise = Promise.reject(error);
    }
    if (!callback) return promise;
    promise.then((value) => callback(value), (error) => {
      lastError = { message: messageOf(error) };
      try {
        callback();
      } finally {
        lastError = undefined;
      }
    });
    return undefined;
  };

  const send = (request) => call(JSON.stringify(request)).then((text) => JSON.parse(text));

  const makeEvent = () => {
    const listeners = [];
    const event = {
      addListener(listener) {
        if (typeof listener === 'function' && !listeners.includes(listener)) listeners.push(listener);
      },
      removeListener(listener) {
        const index = listeners.indexOf(listener);
        if (index >= 0) listeners.splice(index, 1);
      },
      hasListener(listener) { return listeners.includes(listener); },
      hasListeners() { return listeners.length > 0; },
    };
    return [event, listeners];
  };

  const [onChanged, changeListeners] = makeEvent();
  const [onMessage, messageListeners] = makeEvent();

  const runtime = {
    id: extensionId,
    getURL: (path) => 'chrome-extension://' + extensionId + '/' + String(path).replace(/^\/+/, ''),
    sendMessage: api((message) => send({ op: 'runtime.sendMessage', message: message === undefined ? null : message })
      .then((answer) => (answer.responded ? answer.response : undefined))),
    onMessage,
  };
  Object.defineProperty(runtime, 'lastError', { get: () => lastError, enumerable: true, configurable: true });

  const done = () => undefined;
  const storage = {
    local: {
      get: api((keys) => send({ op: 'storage.get', keys: keys === undefined ? null : keys })),
      set: api((items) => send({ op: 'storage.set', items }).then(done)),
      remove: api((keys) => send({ op: 'storage.remove', keys }).then(done)),
      clear: api(() => send({ op: 'storage.clear' }).then(done)),
    },
    onChanged,
  };

  const chrome = { runtime, storage };

  if (pageApis) {
    chrome.tabs = {
      query: api((queryInfo) => send({ op: 'tabs.query', query: queryInfo === undefined ? {} : queryInfo })),
      // Opening is the view's new-window handler's decision, as for any window the page opens.
      create: api((properties) => {
        const requested = properties && properties.url;
        if (typeof requested !== 'string' || requested === '') throw new Error('tabs.create needs a url');
        const url = new URL(requested, location.href).href;
        window.open(url, '_blank');
        return { url, active: !(properties && properties.active === false) };
      }),
    };
    chrome.commands = {
      getAll: api(() => send({ op: 'commands.getAll' })),
    };
    chrome.scripting = {
      executeScript: api((injection) => {
        if (!injection || typeof injection.func !== 'function') throw new TypeError('executeScript needs a func');
        const target = injection.target || {};
        return send({
          op: 'scripting.executeScript',
          tabId: target.tabId,
          func: String(injection.func),
          args: injection.args === undefined ? [] : injection.args,
          world: injection.world,
        });
      }),
    };
  }

  const noResponse = '{"responded":false}';

  const dispatchMessage = (message, sender) => new Promise((resolve) => {
    let settled = false;
    const finish = (answer) => {
      if (settled) return;
      settled = true;
      try {
        resolve(JSON.stringify(answer));
      } catch (error) {
        report(error);
        resolve(noResponse);
      }
    };
    const sendResponse = (response) => finish(response === undefined ? { responded: true } : { responded: true, response });
    // A listener keeps the channel open for a later sendResponse by returning true.
    let waiting = false;
    for (const listener of messageListeners.slice()) {
      try {
        if (listener(message, sender, sendResponse) === true) waiting = true;
      } catch (error) {
        report(error);
      }
    }
    if (!waiting) finish({ responded: false });
  });

  const deliver = (kind, payloadText) => {
    const payload = JSON.parse(payloadText);
    if (kind === 'message') return dispatchMessage(payload.message, payload.sender);
    if (kind === 'storage') {
      for (const listener of changeListeners.slice()) {
        try {
          listener(payload.changes, payload.areaName);
        } catch (error) {
          report(error);
        }
      }
    }
    return Promise.resolve(noResponse);
  };

  return { chrome, deliver };
})
