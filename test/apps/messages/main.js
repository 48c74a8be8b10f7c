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
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { once } = require('node:events');
const { app, BrowsingWindow, WebContents, WebFrame, createPortPair } = require('vornelle');
const { closeWindow } = require('../support/windows');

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
    assert.strictEqual(plain.event.kind, 'frame');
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

// A loopback server: /main has a sub-frame /child that sends 'child' (its
// page integrates sub-frames), /plain has none.
async function startServer() {
  const server = http.createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/html' });
    if (request.url === '/main')
      response.end('<title>main</title><iframe src="/child"></iframe>');
    else if (request.url === '/child')
      response.end("<script>testRendererIpc('message', 'child', 1);</script>");
    else
      response.end('<title>plain</title>');
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  return { base: `http://127.0.0.1:${server.address().port}`, server };
}

async function frameTests() {
  const { base, server } = await startServer();
  await test('WebFrame: identity, state and relations of a page\'s frames', kDeadline, async () => {
    const win = new BrowsingWindow({ show: false, page: { nodeInSubframes: true } });
    const contents = win.contents;
    const fromChild = nextMessage(contents, 'child');
    const loaded = once(contents, 'did-finish-load');
    contents.loadUrl(`${base}/main`, {});
    const [[childEvent]] = await Promise.all([fromChild, loaded]);
    const main = contents.mainFrame;
    assert.ok(main instanceof WebFrame);
    assert.strictEqual(contents.mainFrame, main);
    const child = main.frames[0];
    assert.strictEqual(childEvent.frame, child);
    // [frame, member, expected value]
    const cases = [
      [main, 'url', `${base}/main`],
      [main, 'origin', base],
      [main, 'processId', contents.getProcessId()],
      [main, 'osProcessId', contents.getOsProcessId()],
      [main, 'routingId', childEvent.frame.top.routingId],
      [main, 'parent', null],
      [main, 'top', main],
      [main, 'detached', false],
      [main, 'frames', [child]],
      [main, 'framesInSubtree', [main, child]],
      [child, 'url', `${base}/child`],
      [child, 'routingId', childEvent.frameRoutingId],
      [child, 'processId', childEvent.processId],
      [child, 'frameTreeNodeId', childEvent.frameTreeNodeId],
      [child, 'parent', main],
      [child, 'top', main],
      [child, 'frames', []],
      [child, 'framesInSubtree', [child]],
    ];
    for (const [frame, member, expected] of cases) {
      const value = frame[member];
      if (Array.isArray(expected)) {
        assert.strictEqual(value.length, expected.length, member);
        expected.forEach((item, i) => assert.strictEqual(value[i], item, member));
      } else {
        assert.strictEqual(value, expected, `${frame === main ? 'main' : 'child'}.${member}`);
      }
    }
    assert.notStrictEqual(main.frameTreeNodeId, child.frameTreeNodeId);
    // Script in a frame: its completion value, a rejection for a throw.
    assert.strictEqual(await child.executeJavaScript('location.pathname + 1'), '/child1');
    assert.deepStrictEqual(await main.executeJavaScript('Promise.resolve({ a: [1] })', true), { a: [1] });
    await assert.rejects(main.executeJavaScript('throw new Error("nope")'), /nope/);
    assert.throws(() => main.executeJavaScript('1', 'yes'),
                  /^TypeError: The second argument \(userGesture\) must be a boolean$/);
    assert.strictEqual(main.isDisposed(), false);

    // Lookups: the same objects; unknown ids find nothing.
    assert.strictEqual(WebFrame.fromIds(child.processId, child.routingId), child);
    assert.strictEqual(WebFrame.findByIds(child.processId, child.routingId), child);
    assert.strictEqual(WebFrame.findByFrameTreeNodeId(child.frameTreeNodeId), child);
    assert.strictEqual(WebContents.fromFrame(child), contents);
    assert.throws(() => WebContents.fromFrame({}),
                  /^TypeError: The first argument \(frame\) must be a WebFrame$/);
    assert.strictEqual(WebFrame.fromIds(-5, -5), undefined);
    assert.strictEqual(WebFrame.findByIds(-5, -5), null);
    assert.strictEqual(WebFrame.findByFrameTreeNodeId(-5), null);
    assert.throws(() => WebFrame.fromIds('one', 2),
                  /^TypeError: The first argument \(processId\) must be an integer$/);
    assert.throws(() => WebFrame.findByFrameTreeNodeId(),
                  /^TypeError: The first argument \(frameTreeNodeId\) must be an integer$/);
    assert.throws(() => main.isDisposed.call({}),
                  /^TypeError: Illegal invocation: the receiver is not an instance of the class WebFrame$/);

    // Another document without sub-frames: the sub-frame's object is
    // disposed; what needs its frame throws, the rest still answers.
    const childNode = child.frameTreeNodeId;
    // The main frame's object hears dom-ready before its page does.
    const order = [];
    main.once('dom-ready', (event) => order.push(['frame', typeof event.preventDefault]));
    contents.once('dom-ready', () => order.push(['contents']));
    const plain = once(contents, 'did-finish-load');
    contents.loadUrl(`${base}/plain`, {});
    await plain;
    assert.strictEqual(child.isDisposed(), true);
    assert.strictEqual(child.detached, true);
    assert.strictEqual(child.frameTreeNodeId, childNode);
    for (const member of ['url', 'origin', 'processId', 'routingId', 'parent', 'frames'])
      assert.throws(() => child[member], /^Error: The frame's document is gone: the WebFrame was disposed$/, member);
    assert.strictEqual(WebFrame.findByFrameTreeNodeId(childNode), null);
    assert.strictEqual(WebContents.fromFrame(child), null);
    await assert.rejects(child.executeJavaScript('1'),
                         /^Error: The frame's document is gone: the WebFrame was disposed$/);
    assert.strictEqual(contents.mainFrame.url, `${base}/plain`);
    assert.deepStrictEqual(order, [['frame', 'function'], ['contents']]);
    assert.deepStrictEqual(contents.mainFrame.frames, []);
    await closeWindow(win);
    assert.strictEqual(main.isDisposed(), true);
  });
  await test('WebFrame send and postMessage reach the frame\'s page', kDeadline, async () => {
    // The runtime's own road: the page's preload (with Node, in the isolated
    // world) hears what the frame's channel delivers and sends it back
    // through the page's message module.
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'messages-'));
    const preload = path.join(folder, 'preload.js');
    fs.writeFileSync(preload, `
      const ipc = process._linkedBinding('vornelle_renderer_ipc').createForFrame();
      const delivery = process._linkedBinding('vornelle_v8_util')
          .getHiddenValue(globalThis, 'messageDelivery');
      delivery.listeners.add((internal, channel, ports, value) => {
        ipc.post(false, 'echo', { internal, channel, value, ports: ports.length });
      });
      ipc.post(false, 'ready', 1);`);
    const win = new BrowsingWindow({ show: false, page: { preload, node: true } });
    const contents = win.contents;
    const ready = nextMessage(contents, 'ready');
    contents.loadUrl(page(''), {});
    await ready;
    const frame = contents.mainFrame;
    const echoes = [];
    const heard = new Promise((resolve) => {
      contents.on('ipc-message', (event, internal, channel, value) => {
        if (channel !== 'echo')
          return;
        echoes.push(value);
        if (echoes.length === 3)
          resolve();
      });
    });
    frame.send(true, 'first', { list: [1, 2] });
    frame.send(0, 'second', new Map([['k', 'v']]));
    const [a, b] = [createPortPair(), createPortPair()];
    frame.postMessage('with-ports', 'value', [a.port1, b.port1]);
    await heard;
    assert.deepStrictEqual(echoes, [
      { internal: true, channel: 'first', value: { list: [1, 2] }, ports: 0 },
      { internal: false, channel: 'second', value: new Map([['k', 'v']]), ports: 0 },
      // A message with ports carries its value in a one-element list.
      { internal: false, channel: 'with-ports', value: ['value'], ports: 2 },
    ]);
    // Argument and transfer faults send nothing.
    assert.throws(() => frame.send(true, 'f', () => {}),
                  /^Error: The value could not be cloned\.$/);
    assert.throws(() => frame.send(true), /^TypeError: The second argument \(channel\) must be a string$/);
    const c = createPortPair();
    assert.throws(() => frame.postMessage('twice', 1, [c.port1, c.port1]), /^Error: /);
    assert.throws(() => frame.postMessage('not-ports', 1, [{}]), /^TypeError: /);
    await closeWindow(win);
    // A disposed frame: the clone error still comes first.
    assert.throws(() => frame.send(true, 'f', () => {}),
                  /^Error: The value could not be cloned\.$/);
    assert.throws(() => frame.send(true, 'gone', 1),
                  /^Error: The frame's document is gone: the WebFrame was disposed$/);
    fs.rmSync(folder, { recursive: true, force: true });
  });
  server.close();
}

app.launchedPromise().then(async () => {
  await messageTests();
  await frameTests();
  app.lifecycleOperation(process.exitCode ?? 0);
});
