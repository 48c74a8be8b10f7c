// Message ports and utility processes seen from a main script: the tests run
// under node:test inside the main process, and the application exits
// non-zero when one fails.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { once } = require('node:events');
const { EventEmitter } = require('node:events');
const { app, createPortPair, PortEnd } = require('vornelle');

// The next `message` event of `port` (started here).
function nextMessage(port) {
  const message = once(port, 'message');
  port.start();
  return message.then(([event]) => event);
}

async function portTests() {
  await test('a pair made in the main process talks both ways', async () => {
    const { port1, port2 } = createPortPair();
    assert.ok(port1 instanceof PortEnd && port1 instanceof EventEmitter);
    port1.postMessage({ text: 'there', list: new Set([1, 2]) });
    const there = await nextMessage(port2);
    assert.deepStrictEqual(there.data, { text: 'there', list: new Set([1, 2]) });
    assert.deepStrictEqual(there.ports, []);
    port2.postMessage('back');
    assert.strictEqual((await nextMessage(port1)).data, 'back');
    const closed = once(port1, 'close');
    port2.close();
    await closed;
  });

  await test('a port sent in a message keeps what waited on it', async () => {
    const carrier = createPortPair();
    const sent = createPortPair();
    sent.port1.postMessage('waited');
    carrier.port1.postMessage('take this', [sent.port2]);
    const event = await nextMessage(carrier.port2);
    assert.strictEqual(event.data, 'take this');
    assert.strictEqual(event.ports.length, 1);
    assert.strictEqual((await nextMessage(event.ports[0])).data, 'waited');
    // The end that was sent away is inert.
    sent.port2.postMessage('ignored');
    sent.port2.start();
  });

  await test('bad transfer lists throw', () => {
    const { port1 } = createPortPair();
    assert.throws(() => port1.postMessage(1, 'x'), TypeError);
    assert.throws(() => port1.postMessage(1, [{}]), TypeError);
    assert.throws(() => port1.postMessage(1, [port1]),
                  (error) => !(error instanceof TypeError) &&
                             /is the PortEnd the message is posted on/.test(error.message));
    assert.throws(() => port1.postMessage(() => 1), /could not be cloned/);
  });
}

app.launchedPromise().then(async () => {
  await portTests();
  app.lifecycleOperation(process.exitCode ?? 0);
});
