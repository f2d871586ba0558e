// Defines `chrome` in an extension page's main world, at document start, before the page's own
// scripts. The page has no channel of its own: its requests go as DOM events to the relay script in
// the runtime's private world of the same document, which alone holds the channel; web content in
// frames of the page cannot reach that document, so it cannot reach the channel either.
(function extensionPage(makeChrome) {
  'use strict';
  if (location.protocol !== 'chrome-extension:') return;

  const REQUEST = 'obrinthal-extension-request';
  const REPLY = 'obrinthal-extension-reply';
  const DELIVER = 'obrinthal-extension-deliver';
  const ANSWER = 'obrinthal-extension-answer';
  const READY = 'obrinthal-extension-ready';
  const doc = document;
  const waiting = new Map();
  let nextId = 0;

  doc.addEventListener(REPLY, (event) => {
    let reply;
    try {
      reply = JSON.parse(event.detail);
    } catch (error) {
      return;
    }
    const entry = waiting.get(reply.id);
    if (!entry) return;
    waiting.delete(reply.id);
    if (reply.ok) entry.resolve(reply.value);
    else entry.reject(new Error(reply.error));
  });

  // The relay marks every request it takes. Both scripts start with the document, in an order the
  // engine does not fix, so requests that find no relay yet wait until it announces itself.
  const queued = [];
  const post = (envelope) => {
    const event = new CustomEvent(REQUEST, { detail: envelope, cancelable: true });
    doc.dispatchEvent(event);
    return event.defaultPrevented;
  };
  doc.addEventListener(READY, () => {
    for (const envelope of queued.splice(0)) post(envelope);
  });

  const call = (text) => new Promise((resolve, reject) => {
    const id = ++nextId;
    waiting.set(id, { resolve, reject });
    const envelope = JSON.stringify({ id, request: text });
    if (!post(envelope)) queued.push(envelope);
  });

  const { chrome, deliver } = makeChrome(call, location.host, true);

  doc.addEventListener(DELIVER, (event) => {
    let delivery;
    try {
      delivery = JSON.parse(event.detail);
    } catch (error) {
      return;
    }
    event.preventDefault();
    Promise.resolve()
      .then(() => deliver(delivery.kind, delivery.payload))
      .catch(() => '{"responded":false}')
      .then((answer) => {
        doc.dispatchEvent(new CustomEvent(ANSWER, { detail: JSON.stringify({ id: delivery.id, answer }) }));
      });
  });

  Object.defineProperty(window, 'chrome', { value: chrome, writable: true, configurable: true, enumerable: true });
})
