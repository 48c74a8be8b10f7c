'use strict';

// A page's MessagePort and a main-process PortEnd as the two ends of one
// channel across the renderer boundary, tested with node:test inside the
// main process of the application itself. The pages run a preload with Node
// in their main world (no isolation), so the page's own ports and the
// runtime's page messages meet in one world; the pages report back over
// plain page messages.

const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { once } = require('node:events');
const { app, BrowsingWindow, PortEnd, createPortPair } = require('vornelle');
const { closeWindow } = require('../support/windows');

const kDeadline = { timeout: 30000 };
const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'page-ports-'));

// The page side: every port it gets echoes what it hears (a message that
// brings ports is answered on the first of them), reports its close, and
// obeys a few commands.
const kPreload = `
const ipc = process._linkedBinding('vornelle_renderer_ipc').createForFrame();
const delivery = process._linkedBinding('vornelle_v8_util')
    .getHiddenValue(globalThis, 'messageDelivery');
const report = (what, value) => ipc.post(false, 'report', { what, value });
let serial = 0;
function serve(port, name) {
  port.onclose = () => report('closed', name);
  port.onmessage = (event) => {
    const { data, ports } = event;
    if (data && data.command === 'close') {
      port.close();
      return;
    }
    if (data && data.command === 'nest') {
      // A port of the page's own, named inside the value it travels with.
      const inner = new MessageChannel();
      serve(inner.port1, name + '/inner');
      port.postMessage({ inner: inner.port2, text: 'nested' }, [inner.port2]);
      return;
    }
    if (ports.length) {
      const child = name + '/' + (++serial);
      serve(ports[0], child);
      ports[0].postMessage({ child, got: data });
      return;
    }
    port.postMessage({ echo: data, isView: ArrayBuffer.isView(data && data.bytes) });
  };
}
let held = null;
delivery.listeners.add((internal, channel, ports, value) => {
  if (channel === 'take')
    serve(ports[0], 'taken');
  if (channel === 'hold')
    held = ports[0];
  if (channel === 'ping')
    report('pong', value);
  if (channel === 'start-held')
    serve(held, 'held');
  if (channel === 'abort')
    process.kill(process.pid, 'SIGKILL');
});
const channel = new MessageChannel();
serve(channel.port1, 'page');
ipc.postWithPorts('port', { from: 'page' }, [channel.port2]);
`;

function writePreload(name, text) {
  const file = path.join(folder, name);
  fs.writeFileSync(file, text);
  return file;
}

const preload = writePreload('preload.js', kPreload);

function reports(contents) {
  const heard = [];
  const waiters = [];
  contents.on('ipc-message', (event, internal, channel, value) => {
    if (channel !== 'report')
      return;
    heard.push(value);
    for (const waiter of [...waiters])
      waiter();
  });
  // Resolves with the first report that `match` accepts.
  return (match) => new Promise((resolve) => {
    const check = () => {
      const found = heard.find(match);
      if (!found)
        return false;
      waiters.splice(waiters.indexOf(check), 1);
      resolve(found);
      return true;
    };
    waiters.push(check);
    check();
  });
}

// A window whose page posted its port; resolves with the window and the
// PortEnd (started).
async function openPage(options = {}) {
  const win = new BrowsingWindow({
    show: false,
    page: { preload, node: true, isolation: false, ...options },
  });
  const posted = once(win.contents, 'ipc-message-ports');
  const waitReport = reports(win.contents);
  win.contents.loadUrl('data:text/html,<p>ports</p>', {});
  const [, internal, channel, value, ports] = await posted;
  assert.deepStrictEqual([internal, channel, value], [false, 'port', { from: 'page' }]);
  assert.strictEqual(ports.length, 1);
  assert.ok(ports[0] instanceof PortEnd);
  return { win, port: ports[0], waitReport };
}

// The next `count` messages of a started port.
function messages(port, count) {
  return new Promise((resolve) => {
    const got = [];
    const listener = (event) => {
      got.push(event);
      if (got.length === count) {
        port.off('message', listener);
        resolve(got);
      }
    };
    port.on('message', listener);
    port.start();
  });
}

async function portTests() {
  await test('a page\'s port and a PortEnd talk both ways, in order, with clones', kDeadline, async () => {
    const { win, port } = await openPage();
    const values = [
      1,
      'two',
      { map: new Map([[3, 'three']]), set: new Set(['four']) },
      { bytes: new Uint8Array([5, 6, 7]) },
      new Date(8),
      undefined,
    ];
    const echoed = messages(port, values.length);
    for (const value of values)
      port.postMessage(value);
    const events = await echoed;
    assert.deepStrictEqual(events.map((event) => event.data.echo), values);
    assert.strictEqual(events[3].data.isView, true);
    for (const event of events)
      assert.deepStrictEqual(event.ports, []);
    await closeWindow(win);
  });

  await test('ports nest both ways across the boundary', kDeadline, async () => {
    const { win, port, waitReport } = await openPage();
    // Main to page: a PortEnd transferred on the page's port arrives there
    // as a MessagePort, which answers on it.
    const pair = createPortPair();
    const heard = messages(pair.port1, 1);
    port.postMessage({ carrying: true }, [pair.port2]);
    const [answer] = await heard;
    assert.deepStrictEqual(answer.data, { child: 'page/1', got: { carrying: true } });
    // And it is a full port: it echoes what the main process sends on it.
    const echo = messages(pair.port1, 1);
    pair.port1.postMessage('through the nested port');
    assert.strictEqual((await echo)[0].data.echo, 'through the nested port');

    // Page to main: the page's own port, named inside the value, arrives as
    // a PortEnd both in the value and in the ports.
    const nested = messages(port, 1);
    port.postMessage({ command: 'nest' });
    const [event] = await nested;
    assert.strictEqual(event.data.text, 'nested');
    assert.strictEqual(event.ports.length, 1);
    assert.ok(event.ports[0] instanceof PortEnd);
    assert.strictEqual(event.data.inner, event.ports[0]);
    const inner = event.ports[0];
    const innerEcho = messages(inner, 1);
    inner.postMessage([1, 2]);
    assert.deepStrictEqual((await innerEcho)[0].data.echo, [1, 2]);

    // Closing on the main side closes the page's end of a nested port.
    inner.close();
    await waitReport((r) => r.what === 'closed' && r.value === 'page/inner');
    await closeWindow(win);
  });

  await test('closing either end closes the other', kDeadline, async () => {
    const { win, port, waitReport } = await openPage();
    // The page closes: the PortEnd emits close.
    const closed = once(port, 'close');
    port.start();
    port.postMessage({ command: 'close' });
    await closed;
    // The main process closes a PortEnd it sent: the page's port fires close.
    const pair = createPortPair();
    const carried = messages(pair.port1, 1);
    win.contents.mainFrame.postMessage('take', 'value', [pair.port2]);
    pair.port1.postMessage('hello');
    assert.strictEqual((await carried)[0].data.echo, 'hello');
    pair.port1.close();
    await waitReport((r) => r.what === 'closed' && r.value === 'taken');
    await closeWindow(win);
  });

  await test('a document that goes closes the PortEnds of its ports', kDeadline, async () => {
    const { win, port } = await openPage();
    const closed = once(port, 'close');
    port.start();
    win.contents.loadUrl('data:text/html,<p>another document</p>', {});
    await closed;
    await closeWindow(win);
  });

  await test('a page port not started yet holds up nothing else of its page', kDeadline, async () => {
    const { win, waitReport } = await openPage();
    const frame = win.contents.mainFrame;
    const pair = createPortPair();
    frame.postMessage('hold', 0, [pair.port2]);
    for (let i = 0; i < 3; i++)
      pair.port1.postMessage(i);
    // The page hears later messages while its port keeps what waits on it.
    frame.send(false, 'ping', 'still heard');
    assert.strictEqual((await waitReport((r) => r.what === 'pong')).value, 'still heard');
    const echoed = messages(pair.port1, 3);
    frame.send(false, 'start-held', 0);
    assert.deepStrictEqual((await echoed).map((event) => event.data.echo), [0, 1, 2]);
    await closeWindow(win);
  });

  await test('a renderer that dies closes the PortEnds of its ports', kDeadline, async () => {
    const { win, port } = await openPage();
    const pair = createPortPair();
    const echoed = messages(pair.port1, 1);
    win.contents.mainFrame.postMessage('take', 0, [pair.port2]);
    pair.port1.postMessage('alive');
    await echoed;
    const closes = [once(port, 'close'), once(pair.port1, 'close')];
    port.start();
    const gone = once(win.contents, 'render-process-gone');
    win.contents.mainFrame.send(false, 'abort', 0);
    const [, details] = await gone;
    assert.notStrictEqual(details.reason, 'clean-exit');
    await Promise.all(closes);
    await closeWindow(win);
  });
}

// A page without preload that sends through the renderers' test binding.
async function openForger(script) {
  const win = new BrowsingWindow({ show: false });
  win.contents.loadUrl(`data:text/html,${encodeURIComponent(`<script>${script}</script>`)}`, {});
  return win;
}

async function forgeryTests() {
  await test('a forged port ends only the renderer that forged it', kDeadline, async () => {
    const { win: healthy, port } = await openPage();
    const cases = [
      // [what the page sends, whether a port arrives first]
      ['forged-port', false],
      ['forged-port-message', true],
    ];
    for (const [kind, carriesPort] of cases) {
      const forger = await openForger(`testRendererIpc('${kind}', 'forged', 1);`);
      const gone = once(forger.contents, 'render-process-gone');
      let heard = 0;
      forger.contents.on('ipc-message-ports', (event, internal, channel, value, ports) => {
        heard++;
        // The real port arrives; reading the forged message on it ends the
        // sender and closes the port.
        assert.strictEqual(ports.length, 1, kind);
        const closed = once(ports[0], 'close');
        ports[0].start();
        closed.then(() => heard++);
      });
      const [, details] = await gone;
      // Ended by the main process.
      assert.strictEqual(details.reason, 'killed', kind);
      assert.notStrictEqual(forger.contents.getProcessId(), healthy.contents.getProcessId());
      // The healthy page's port still talks.
      const echoed = messages(port, 1);
      port.postMessage(kind);
      assert.strictEqual((await echoed)[0].data.echo, kind);
      assert.strictEqual(heard >= 1, carriesPort, kind);
      await closeWindow(forger);
    }
    await closeWindow(healthy);
  });
}

app.launchedPromise().then(async () => {
  await portTests();
  await forgeryTests();
  fs.rmSync(folder, { recursive: true, force: true });
  app.lifecycleOperation(process.exitCode ?? 0);
});
