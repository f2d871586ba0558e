// The relay between an extension page's main world and the runtime's channel. It runs in the
// runtime's private world of the page's main frame only: it forwards the page's requests (DOM events)
// to the channel and their answers back, and gives the runtime `__obExtensionDeliver` to hand the page
// storage changes and messages.
(function extensionRelay() {
  'use strict';
  if (location.protocol !== 'chrome-extension:') return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.obExtension;
  if (!channel) return;

  const REQUEST = 'obrinthal-extension-request';
  const REPLY = 'obrinthal-extension-reply';
  const DELIVER = 'obrinthal-extension-deliver';
  const ANSWER = 'obrinthal-extension-answer';
  const READY = 'obrinthal-extension-ready';
  const doc = document;
  const messageOf = (error) => (error && error.message) ? String(error.message) : String(error);

  doc.addEventListener(REQUEST, (event) => {
    let envelope;
    try {
      envelope = JSON.parse(event.detail);
    } catch (error) {
      return;
    }
    if (!envelope || typeof envelope.request !== 'string') return;
    event.preventDefault();
    const reply = (fields) => {
      doc.dispatchEvent(new CustomEvent(REPLY, { detail: JSON.stringify(Object.assign({ id: envelope.id }, fields)) }));
    };
    channel.postMessage(envelope.request).then(
      (value) => reply({ ok: true, value }),
      (error) => reply({ ok: false, error: messageOf(error) }));
  });

  const pending = new Map();
  let nextId = 0;
  doc.addEventListener(ANSWER, (event) => {
    let answer;
    try {
      answer = JSON.parse(event.detail);
    } catch (error) {
      return;
    }
    const resolve = pending.get(answer.id);
    if (!resolve) return;
    pending.delete(answer.id);
    resolve(typeof answer.answer === 'string' ? answer.answer : '{"responded":false}');
  });

  const deliverToPage = (kind, payload) => new Promise((resolve) => {
    const id = ++nextId;
    pending.set(id, resolve);
    const event = new CustomEvent(DELIVER, { detail: JSON.stringify({ id, kind, payload }), cancelable: true });
    doc.dispatchEvent(event);
    if (!event.defaultPrevented) {
      pending.delete(id);
      resolve('{"responded":false}');
    }
  });
  Object.defineProperty(globalThis, '__obExtensionDeliver', { value: deliverToPage });
  doc.dispatchEvent(new CustomEvent(READY));
})();
