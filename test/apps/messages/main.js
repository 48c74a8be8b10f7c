'use strict';

// The pages' messages on their web contents, tested with node:test inside
// the main process of the application itself. The pages send through the
// renderers' test binding testRendererIpc(kind, channel, value[, internal])
// (the executable runs with --engine-test-control); each page reports what
// it got back by sending it again as a plain message.

require('node:v8').setFlagsFromString('--expose-gc');
const collectGarbage = require('node:vm').runInNewContext('gc');
const test = require('node:test');
const assert = require('node:assert');
const { once } = require('node:events');
const { app, BrowsingWindow } = require('vornelle');

const kDeadline = { timeout: 30000 };

function page(script, body = '') {
  return `data:text/html,${encodeURIComponent(`${body}<script>${script}</script>`)}`;
}

// Resolves with [event, ...args] of the first message on `channel`.
function nextMessage(contents, channel) {
  return new Promise((resolve) => {
    const listener = (event, internal, name, ...rest) => {
      if (name !== channel)
        return;
      contents.off('ipc-message', listener);
      resolve([event, internal, ...rest]);
    };
    contents.on('ipc-message', listener);
  });
}

// Collects garbage until `promise` settles: a reply channel that script
// dropped answers once it is collected.
async function collectUntil(promise) {
  let done = false;
  promise.finally(() => { done = true; });
  while (!done) {
    collectGarbage();
    await new Promise((resolve) => setImmediate(resolve));
  }
  return promise;
}

async function closeWindow(win) {
  if (win.isDestroyed())
    return;
  const gone = once(win.contents, 'destroyed');
  win.destroy();
  await gone;
}

async function messageTests() {
  await test('the five kinds of message from a page\'s main frame', kDeadline, async () => {
    const win = new BrowsingWindow({ show: false });
    const contents = win.contents;
    const heard = {};
    contents.on('ipc-message', (event, internal, channel, value) => {
      heard[channel] ??= { event, internal, value };
    });
    contents.on('ipc-message-host', (event, ...args) => {
      heard.host = { event, args };
    });
    contents.on('ipc-invoke', (event, internal, channel, value) => {
      heard.invoke = { event, internal, channel };
      assert.strictEqual(event.replyChannel.sendReply({ doubled: value * 2 }), true);
      // A second answer sends nothing.
      assert.strictEqual(event.replyChannel.sendReply('again'), false);
    });
    contents.on('ipc-message-sync', (event, internal, channel, value) => {
      heard.sync = { event, internal, channel };
      // A value that cannot be cloned throws and leaves the call waiting.
      assert.throws(() => event.replyChannel.sendReply(() => {}),
                    /^Error: The value could not be cloned\.$/);
      assert.strictEqual(event.replyChannel.sendReply([value, 'sync']), true);
    });
    const done = nextMessage(contents, 'done');
    contents.loadUrl(page(`
      testRendererIpc('message', 'plain', { list: [1, 2], map: new Map([[1, 'one']]) }, true);
      testRendererIpc('host', 'to-host', 'host value');
      const synced = testRendererIpc('sync', 'ask-sync', 7);
      testRendererIpc('invoke', 'ask', 21).then(
        (value) => testRendererIpc('message', 'done', { value, synced }),
        (error) => testRendererIpc('message', 'done', String(error)));
    `), {});
    const [, , result] = await done;
    assert.deepStrictEqual(result, { value: { doubled: 42 }, synced: [7, 'sync'] });

    const plain = heard.plain;
    assert.strictEqual(plain.internal, true);
    assert.deepStrictEqual(plain.value, { list: [1, 2], map: new Map([[1, 'one']]) });
    assert.strictEqual(plain.event.type, 'frame');
    assert.strictEqual(plain.event.processId, contents.getProcessId());
    assert.ok(Number.isInteger(plain.event.frameRoutingId));
    assert.ok(Number.isInteger(plain.event.frameTreeNodeId));
    assert.strictEqual('replyChannel' in plain.event, false);
    assert.strictEqual(typeof plain.event.preventDefault, 'function');

    // A host message: (channel, value), no internal flag, no reply channel.
    assert.deepStrictEqual(heard.host.args, ['to-host', 'host value']);
    assert.strictEqual('replyChannel' in heard.host.event, false);
    assert.strictEqual(heard.host.event.frameRoutingId, plain.event.frameRoutingId);

    assert.deepStrictEqual([heard.invoke.internal, heard.invoke.channel], [false, 'ask']);
    assert.deepStrictEqual([heard.sync.internal, heard.sync.channel], [false, 'ask-sync']);
    await closeWindow(win);
  });

  await test('a dropped reply answers with the error object once collected', kDeadline, async () => {
    const win = new BrowsingWindow({ show: false });
    const contents = win.contents;
    // Nobody answers: the reply channels go with their events.
    let asked = 0;
    contents.on('ipc-invoke', () => { asked++; });
    contents.on('ipc-message-sync', () => { asked++; });
    const done = nextMessage(contents, 'done');
    contents.loadUrl(page(`
      const synced = testRendererIpc('sync', 'never', 1);
      testRendererIpc('message', 'synced', synced);
      testRendererIpc('invoke', 'never', 2).then(
        (value) => testRendererIpc('message', 'done', value),
        (error) => testRendererIpc('message', 'done', String(error)));
    `), {});
    const synced = nextMessage(contents, 'synced');
    const [, , syncAnswer] = await collectUntil(synced);
    assert.deepStrictEqual(syncAnswer, { error: 'Reply was never sent' });
    const [, , invokeAnswer] = await collectUntil(done);
    assert.deepStrictEqual(invokeAnswer, { error: 'Reply was never sent' });
    assert.strictEqual(asked, 2);
    await closeWindow(win);
  });

  await test('a sub-frame\'s messages carry its own ids', kDeadline, async () => {
    const win = new BrowsingWindow({ show: false, page: { nodeInSubframes: true } });
    const contents = win.contents;
    const fromMain = nextMessage(contents, 'main');
    const fromSub = nextMessage(contents, 'sub');
    const invoked = new Promise((resolve) => {
      contents.on('ipc-invoke', (event) => {
        event.replyChannel.sendReply('answered');
        resolve(event);
      });
    });
    const answered = nextMessage(contents, 'sub-answer');
    const child = page(`
      testRendererIpc('message', 'sub', 'from the sub-frame');
      testRendererIpc('invoke', 'sub-invoke', 0).then(
        (value) => testRendererIpc('message', 'sub-answer', value));
    `);
    contents.loadUrl(page(`testRendererIpc('message', 'main', 1);`,
                          `<iframe src="${child}"></iframe>`), {});
    const [[mainEvent], [subEvent, , subValue], invokeEvent, [, , answer]] =
      await Promise.all([fromMain, fromSub, invoked, answered]);
    assert.strictEqual(subValue, 'from the sub-frame');
    assert.strictEqual(answer, 'answered');
    for (const event of [subEvent, invokeEvent]) {
      assert.notStrictEqual(event.frameRoutingId, mainEvent.frameRoutingId);
      assert.notStrictEqual(event.frameTreeNodeId, mainEvent.frameTreeNodeId);
      assert.ok(Number.isInteger(event.processId) && event.processId > 0);
    }
    assert.strictEqual(invokeEvent.frameRoutingId, subEvent.frameRoutingId);
    await closeWindow(win);
  });

  await test('without nodeInSubframes a sub-frame\'s messages reach nothing', kDeadline, async () => {
    const win = new BrowsingWindow({ show: false });
    const contents = win.contents;
    const channels = [];
    contents.on('ipc-message', (event, internal, channel) => channels.push(channel));
    const done = nextMessage(contents, 'done');
    const child = page(`testRendererIpc('message', 'sub', 1);`);
    contents.loadUrl(page(`
      addEventListener('load', () => testRendererIpc('message', 'done', 1));
    `, `<iframe src="${child}"></iframe>`), {});
    await done;
    assert.deepStrictEqual(channels, ['done']);
    await closeWindow(win);
  });

  await test('ports arrive in the order the page sent them', kDeadline, async () => {
    const win = new BrowsingWindow({ show: false });
    const contents = win.contents;
    const posted = once(contents, 'ipc-message-ports');
    contents.loadUrl(page(`testRendererIpc('ports', 'with-ports', { n: 3 });`), {});
    const [event, internal, channel, value, ports] = await posted;
    assert.deepStrictEqual([internal, channel, value], [false, 'with-ports', { n: 3 }]);
    assert.strictEqual('replyChannel' in event, false);
    assert.strictEqual(ports.length, 3);
    // The page sent the two ends of one pipe first and third, and a port
    // whose partner it closed second.
    const [first, second, third] = ports;
    const arrived = once(third, 'message');
    const closed = once(second, 'close');
    third.start();
    second.start();
    first.postMessage('through the pipe');
    const [message] = await arrived;
    assert.strictEqual(message.data, 'through the pipe');
    await closed;
    await closeWindow(win);
  });
}

app.launchedPromise().then(async () => {
  await messageTests();
  app.lifecycleOperation(process.exitCode ?? 0);
});
