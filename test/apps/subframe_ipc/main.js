'use strict';

// Page messages of sub-frames: every frame of a page that integrates its
// sub-frames has its own channel to the main process, both ways. Tested with
// node:test inside the main process of the application itself; the frames
// run a preload with Node in their main world and send through the
// runtime's page message module.

const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { once } = require('node:events');
const { app, BrowsingWindow, PortEnd, WebFrame, createPortPair } = require('vornelle');
const { closeWindow } = require('../support/windows');

const kDeadline = { timeout: 30000 };
const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'subframe-ipc-'));

// Each frame says who it is on every message; the sub-frame sends the five
// kinds once it loaded, and every frame echoes what the main process
// delivers to it.
const preload = path.join(folder, 'preload.js');
fs.writeFileSync(preload, `
const ipc = process._linkedBinding('vornelle_renderer_ipc').createForFrame();
const delivery = process._linkedBinding('vornelle_v8_util')
    .getHiddenValue(globalThis, 'messageDelivery');
const where = window === top ? 'main' : 'sub';
delivery.listeners.add((internal, channel, ports, value) => {
  if (ports.length)
    ports[0].postMessage({ where, through: 'port' });
  ipc.post(false, 'echo', { where, internal, channel, value, ports: ports.length });
});
if (where === 'sub') {
  ipc.post(true, 'sub-message', { where });
  ipc.postToEmbedder('sub-host', { where });
  const synced = ipc.requestSync(false, 'sub-sync', { where });
  const channel = new MessageChannel();
  ipc.postWithPorts('sub-ports', { where }, [channel.port2]);
  ipc.request(false, 'sub-invoke', { where }).then(
      (answer) => ipc.post(false, 'sub-done', { synced, answer }));
} else {
  ipc.post(false, 'main-message', { where });
}
`);

function page(body) {
  return `data:text/html,${encodeURIComponent(body)}`;
}

const kChild = page('<p>child</p>');
const kParent = page(`<p>parent</p><iframe src="${kChild}"></iframe>`);

// Resolves with [event, ...args] of the first `name` event whose channel
// argument (at `channelAt`) is `channel`.
function nextEvent(contents, name, channel, channelAt = 1) {
  return new Promise((resolve) => {
    const listener = (event, ...args) => {
      if (args[channelAt] !== channel)
        return;
      contents.off(name, listener);
      resolve([event, ...args]);
    };
    contents.on(name, listener);
  });
}

// A page with Node, and a sandboxed one (its preload has the runtime's
// modules but no Node).
const kKinds = [
  ['with Node', { node: true }],
  ['sandboxed', { sandbox: true }],
];

function openWindow(options) {
  return new BrowsingWindow({
    show: false,
    page: { preload, nodeInSubframes: true, isolation: false, ...options },
  });
}

async function subFrameTests(kind, options) {
  await test(`${kind}: the five kinds of message from a sub-frame carry its ids and frame`, kDeadline, async () => {
    const win = openWindow(options);
    const contents = win.contents;
    contents.on('ipc-message-sync', (event) => event.replyChannel.sendReply('sync answer'));
    contents.on('ipc-invoke', (event) => event.replyChannel.sendReply('invoke answer'));
    const heard = Promise.all([
      nextEvent(contents, 'ipc-message', 'main-message'),
      nextEvent(contents, 'ipc-message', 'sub-message'),
      nextEvent(contents, 'ipc-message-host', 'sub-host', 0),
      nextEvent(contents, 'ipc-message-sync', 'sub-sync'),
      nextEvent(contents, 'ipc-message-ports', 'sub-ports'),
      nextEvent(contents, 'ipc-invoke', 'sub-invoke'),
      nextEvent(contents, 'ipc-message', 'sub-done'),
    ]);
    contents.loadUrl(kParent, {});
    const [[mainEvent], message, host, sync, ports, invoke, [, , , done]] = await heard;
    assert.deepStrictEqual(done, { synced: 'sync answer', answer: 'invoke answer' });
    const main = contents.mainFrame;
    const child = main.frames[0];
    assert.ok(child instanceof WebFrame);
    assert.strictEqual(mainEvent.frame, main);
    // [event, internal flag (undefined for host messages)]
    const cases = [
      ['message', message, true],
      ['host', host, undefined],
      ['sync', sync, false],
      ['ports', ports, false],
      ['invoke', invoke, false],
    ];
    for (const [kind, [event, ...args], internal] of cases) {
      assert.strictEqual(event.frame, child, kind);
      assert.strictEqual(event.processId, child.processId, kind);
      assert.strictEqual(event.frameRoutingId, child.routingId, kind);
      assert.strictEqual(event.frameTreeNodeId, child.frameTreeNodeId, kind);
      assert.notStrictEqual(event.frameRoutingId, mainEvent.frameRoutingId, kind);
      if (internal !== undefined)
        assert.strictEqual(args[0], internal, kind);
      assert.deepStrictEqual(args[internal === undefined ? 1 : 2], { where: 'sub' }, kind);
    }
    // The sub-frame's port reaches the main process as a working PortEnd.
    const [port] = ports[4];
    assert.ok(port instanceof PortEnd);
    const closed = once(port, 'close');
    port.start();
    await closeWindow(win);
    await closed;
  });

  await test(`${kind}: a sub-frame's WebFrame sends to that frame alone`, kDeadline, async () => {
    const win = openWindow(options);
    const contents = win.contents;
    const loaded = nextEvent(contents, 'ipc-message', 'sub-done');
    contents.on('ipc-invoke', (event) => event.replyChannel.sendReply(0));
    contents.on('ipc-message-sync', (event) => event.replyChannel.sendReply(0));
    contents.loadUrl(kParent, {});
    await loaded;
    const child = contents.mainFrame.frames[0];
    const echoes = [];
    const two = new Promise((resolve) => {
      contents.on('ipc-message', (event, internal, channel, value) => {
        if (channel !== 'echo')
          return;
        echoes.push([event.frame === child, value]);
        if (echoes.length === 2)
          resolve();
      });
    });
    const pair = createPortPair();
    const throughPort = once(pair.port1, 'message');
    pair.port1.start();
    child.send(true, 'to-child', { n: 1 });
    child.postMessage('to-child-ports', 'with a port', [pair.port2]);
    await two;
    assert.deepStrictEqual(echoes, [
      [true, { where: 'sub', internal: true, channel: 'to-child', value: { n: 1 }, ports: 0 }],
      [true, { where: 'sub', internal: false, channel: 'to-child-ports', value: ['with a port'], ports: 1 }],
    ]);
    const [event] = await throughPort;
    assert.deepStrictEqual(event.data, { where: 'sub', through: 'port' });
    await closeWindow(win);
  });
}

app.launchedPromise().then(async () => {
  for (const [kind, options] of kKinds)
    await subFrameTests(kind, options);
  fs.rmSync(folder, { recursive: true, force: true });
  app.lifecycleOperation(process.exitCode ?? 0);
});
