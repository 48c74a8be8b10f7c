'use strict';

// Guest pages seen from a main script: a guest page attached to a sub-frame
// of its embedder's page (its own renderer, the frame seeing its size), its
// messages to its host reaching the embedder, hostWebContents, the
// embedder's fullscreen ending its guests', destroying either side, and the
// web view manager's module. Real renderers load every page; the test
// controls (the executable runs with --engine-test-control) stand in for the
// user's keys. The tests run under node:test inside the main process.

const test = require('node:test');
const assert = require('node:assert');
const http = require('node:http');
const path = require('node:path');
const { once } = require('node:events');
const { app, BrowsingWindow, WebContents, WebContentsView } = require('vornelle');
const { closeWindow } = require('../support/windows');

const testing = process._linkedBinding('vornelle_web_contents');
const manager = process._linkedBinding('vornelle_web_view_manager');
const kDeadline = { timeout: 30000 };
const kEscape = 0x1B;
const kPreload = path.join(__dirname, 'preload.js');

async function startServer() {
  const server = http.createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/html' });
    if (request.url === '/popup')
      response.end('<title>popup</title><script>if (opener) opener.postMessage("hello " + document.visibilityState, "*")</script>');
    else if (request.url === '/embedder')
      response.end('<title>embedder</title><iframe id="slot"></iframe><iframe id="other"></iframe>');
    else
      response.end('<title>guest</title><div id="g">guest</div>');
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  return { base: `http://127.0.0.1:${server.address().port}`, server };
}

// A page nobody holds is collected, its own listeners not counting: a guest
// the test waits on (its load, its attach, its end) is held here until it
// is destroyed.
const heldGuests = new Set();
function held(guest) {
  heldGuests.add(guest);
  guest.once('destroyed', () => heldGuests.delete(guest));
  return guest;
}

async function load(contents, url) {
  const finished = once(contents, 'did-finish-load');
  contents.loadUrl(url, {});
  await finished;
}

// A hidden window showing the embedder page, and a guest page loaded on its
// own (its own "guest-ready" heard before it is attached).
async function makePair(base) {
  const win = new BrowsingWindow({ show: false });
  await load(win.contents, `${base}/embedder`);
  const guest = held(new WebContents({ kind: 'guest', preload: kPreload, sandbox: false }));
  const ownReady = once(guest, 'ipc-message-host');
  await load(guest, `${base}/guest`);
  const [, channel] = await ownReady;
  assert.strictEqual(channel, 'guest-ready');
  return { win, embedder: win.contents, guest };
}

async function attach(guest, embedder, frame) {
  const attached = once(guest, 'did-attach');
  guest.attachToEmbedder(embedder, frame.routingId);
  await attached;
}

function innerSize(frame) {
  return frame.executeJavaScript('[innerWidth, innerHeight]');
}

async function guestTests(base) {
  await test('a guest page lives in a sub-frame of its embedder, in a renderer of its own', kDeadline, async () => {
    const { win, embedder, guest } = await makePair(base);
    assert.strictEqual(guest.hostWebContents, null);
    assert.notStrictEqual(guest.getProcessId(), embedder.getProcessId());
    const view = new WebContentsView({ contents: guest });
    view.setBounds({ x: 0, y: 0, width: 320, height: 200 });
    const [slot, other] = embedder.mainFrame.frames;
    assert.deepStrictEqual(await innerSize(slot), [0, 0]);
    const targetId = testing.devToolsTargetIdForTest(guest);
    assert.strictEqual(WebContents.fromDevToolsTargetId(targetId), guest);
    await attach(guest, embedder, slot);
    assert.strictEqual(guest.hostWebContents, embedder);
    assert.strictEqual(embedder.hostWebContents, null);
    // Its page now belongs to the embedder; it is still its debugging target.
    assert.strictEqual(WebContents.fromDevToolsTargetId(targetId), guest);
    // The embedder's frame sees the guest's size, now and after a change;
    // its other frame does not.
    assert.deepStrictEqual(await innerSize(slot), [320, 200]);
    view.setBounds({ x: 0, y: 0, width: 400, height: 300 });
    assert.deepStrictEqual(await innerSize(slot), [400, 300]);
    assert.deepStrictEqual(await innerSize(other), [0, 0]);
    // Attached again elsewhere, it moves: the frame it left shows nothing.
    await attach(guest, embedder, other);
    assert.deepStrictEqual(await innerSize(other), [400, 300]);
    assert.deepStrictEqual(await innerSize(slot), [0, 0]);
    // The guest keeps its renderer and its page.
    assert.notStrictEqual(guest.getProcessId(), embedder.getProcessId());
    assert.strictEqual(await guest.mainFrame.executeJavaScript('document.title'), 'guest');
    assert.strictEqual(guest.hostWebContents, embedder);
    assert.strictEqual(WebContents.fromDevToolsTargetId(targetId), guest);
    await closeWindow(win);
    assert.strictEqual(guest.isDestroyed(), true);
    assert.strictEqual(WebContents.fromDevToolsTargetId(targetId), null);
  });

  await test('a guest\'s messages to its host reach its embedder', kDeadline, async () => {
    const { win, embedder, guest } = await makePair(base);
    await attach(guest, embedder, embedder.mainFrame.frames[0]);
    const heardByGuest = [];
    guest.on('ipc-message-host', (event, channel) => heardByGuest.push(channel));
    const heard = once(embedder, 'ipc-message-host');
    guest.loadUrl(`${base}/guest?again`, {});
    const [event, channel, args] = await heard;
    assert.strictEqual(channel, 'guest-ready');
    assert.deepStrictEqual(args, ['/guest']);
    // The sender is the guest's frame.
    assert.strictEqual(event.processId, guest.getProcessId());
    assert.strictEqual(event.frame, guest.mainFrame);
    assert.deepStrictEqual(heardByGuest, []);
    await closeWindow(win);
  });

  await test('a guest made with its embedder has its host from the start', kDeadline, async () => {
    const win = new BrowsingWindow({ show: false });
    const embedder = win.contents;
    await load(embedder, `${base}/embedder`);
    const guest = held(new WebContents({ kind: 'guest', embedder, preload: kPreload, sandbox: false }));
    assert.strictEqual(guest.hostWebContents, embedder);
    const heard = once(embedder, 'ipc-message-host');
    await load(guest, `${base}/guest`);
    assert.strictEqual((await heard)[1], 'guest-ready');
    await attach(guest, embedder, embedder.mainFrame.frames[0]);
    assert.strictEqual(guest.hostWebContents, embedder);
    // Only a live page is an embedder; one destroyed by a later option's
    // getter leaves the guest without one.
    const gone = new WebContents({ kind: 'guest' });
    gone.destroy();
    for (const bad of [{}, gone, 1])
      assert.throws(() => new WebContents({ kind: 'guest', embedder: bad }), /^TypeError: The embedder option must be a WebContents$/);
    assert.strictEqual(new WebContents({ kind: 'guest', embedder: null }).hostWebContents, null);
    const doomed = new WebContents({ kind: 'guest' });
    const orphan = new WebContents({ kind: 'guest', embedder: doomed, get zoom() { doomed.destroy(); return 1; } });
    assert.strictEqual(orphan.hostWebContents, null);
    await closeWindow(win);
  });

  await test('attaching refuses frames the embedder does not have, and the page itself', kDeadline, async () => {
    const { win, embedder, guest } = await makePair(base);
    const heard = [];
    guest.on('did-attach', () => heard.push('did-attach'));
    const cases = [
      ['the main frame', embedder, embedder.mainFrame.routingId, /has no sub-frame with that routing id/],
      ['an unknown routing id', embedder, 0x7fffffff, /has no sub-frame with that routing id/],
      ['itself', guest, 1, /cannot be attached to itself/],
      ['a routing id that is no integer', embedder, '1', /^TypeError: The second argument \(frameRoutingId\) must be an integer$/],
    ];
    for (const [label, target, routingId, error] of cases)
      assert.throws(() => guest.attachToEmbedder(target, routingId), error, label);
    assert.deepStrictEqual(heard, []);
    assert.strictEqual(guest.hostWebContents, null);
    // Still the guest's own page, which works.
    assert.strictEqual(await guest.mainFrame.executeJavaScript('document.title'), 'guest');
    guest.destroy();
    await closeWindow(win);
  });

  await test('attachToEmbedder on a page that is no guest only keeps its contents', kDeadline, async () => {
    const { win, embedder, guest } = await makePair(base);
    const other = new BrowsingWindow({ show: false });
    await load(other.contents, `${base}/guest`);
    const page = other.contents;
    page.on('did-attach', () => assert.fail('a window page was attached'));
    assert.strictEqual(testing.keepsContentsOnDestroyForTest(page), false);
    page.attachToEmbedder(embedder, embedder.mainFrame.frames[0].routingId);
    assert.strictEqual(testing.keepsContentsOnDestroyForTest(page), true);
    assert.strictEqual(page.hostWebContents, null);
    assert.strictEqual(await page.mainFrame.executeJavaScript('document.title'), 'guest');
    assert.deepStrictEqual(await innerSize(embedder.mainFrame.frames[0]), [0, 0]);
    guest.destroy();
    await closeWindow(other);
    await closeWindow(win);
  });

  await test('fullscreen: a guest takes its embedder along, an embedder leaving takes its registered guests', kDeadline, async () => {
    const { win, embedder, guest } = await makePair(base);
    await attach(guest, embedder, embedder.mainFrame.frames[0]);
    manager.addGuest(1, embedder, guest, {});
    const heard = [];
    for (const [who, contents] of [['guest', guest], ['embedder', embedder]]) {
      for (const name of ['enter-html-full-screen', 'leave-html-full-screen'])
        contents.on(name, () => heard.push(`${who} ${name}`));
    }
    for (const name of ['enter-content-full-screen', 'leave-content-full-screen'])
      win.on(name, () => heard.push(`window ${name}`));
    const enter = () => guest.mainFrame.executeJavaScript(
        `document.getElementById('g').requestFullscreen()
             .then(() => document.fullscreenElement.id, (e) => e.name)`, true);
    const fullscreenElement = () => guest.mainFrame.executeJavaScript(
        'document.fullscreenElement && document.fullscreenElement.id');

    // The window goes fullscreen for the embedder, and is told once.
    assert.strictEqual(await enter(), 'g');
    assert.deepStrictEqual(heard, [
      'guest enter-html-full-screen', 'window enter-content-full-screen',
      'embedder enter-html-full-screen',
    ]);
    assert.strictEqual(win.isFullScreen(), true);
    // The guest leaving takes the embedder and the window back.
    heard.length = 0;
    let left = once(embedder, 'leave-html-full-screen');
    await guest.mainFrame.executeJavaScript('document.exitFullscreen()');
    await left;
    assert.deepStrictEqual(heard, [
      'guest leave-html-full-screen', 'window leave-content-full-screen',
      'embedder leave-html-full-screen',
    ]);
    assert.strictEqual(win.isFullScreen(), false);

    // With the window fullscreen already (so that it stays), the embedder
    // leaving makes its registered guest leave...
    win.setFullScreen(true);
    assert.strictEqual(await enter(), 'g');
    heard.length = 0;
    const guestLeft = once(guest, 'leave-html-full-screen');
    testing.pressKeyForTest(embedder, kEscape);
    await guestLeft;
    assert.deepStrictEqual(heard, [
      'window leave-content-full-screen', 'embedder leave-html-full-screen',
      'guest leave-html-full-screen',
    ]);
    assert.strictEqual(await fullscreenElement(), null);
    assert.strictEqual(win.isFullScreen(), true);

    // ... and once removed from the manager, the guest stays.
    manager.removeGuest(embedder, 1);
    assert.strictEqual(await enter(), 'g');
    heard.length = 0;
    testing.pressKeyForTest(embedder, kEscape);
    assert.deepStrictEqual(heard, ['window leave-content-full-screen', 'embedder leave-html-full-screen']);
    assert.strictEqual(await fullscreenElement(), 'g');
    left = once(guest, 'leave-html-full-screen');
    await guest.mainFrame.executeJavaScript('document.exitFullscreen()');
    await left;
    win.setFullScreen(false);
    await closeWindow(win);
  });

  await test('destroying the guest, its embedder or its frame', kDeadline, async () => {
    // [what goes, how]
    const cases = ['the guest object', 'the embedder', 'the embedder\'s frame'];
    for (const how of cases) {
      const { win, embedder, guest } = await makePair(base);
      await attach(guest, embedder, embedder.mainFrame.frames[0]);
      const gone = once(guest, 'destroyed');
      if (how === 'the guest object')
        guest.destroy();  // at once: a guest goes synchronously
      else if (how === 'the embedder')
        win.destroy();
      else
        embedder.mainFrame.executeJavaScript('document.getElementById("slot").remove()');
      await gone;
      assert.strictEqual(guest.isDestroyed(), true, how);
      assert.throws(() => guest.hostWebContents, /Object has been destroyed/, how);
      if (!win.isDestroyed()) {
        // The embedder goes on working.
        assert.strictEqual(await embedder.mainFrame.executeJavaScript('document.title'), 'embedder', how);
        await closeWindow(win);
      }
    }
  });

  await test('a guest destroyed from a listener of its own page\'s event', kDeadline, async () => {
    const guest = held(new WebContents({ kind: 'guest' }));
    const gone = once(guest, 'destroyed');
    guest.once('did-finish-load', () => guest.destroy());
    guest.loadUrl(`${base}/guest`, {});
    await gone;
    assert.strictEqual(guest.isDestroyed(), true);
  });

  await test('a guest page\'s windows reach the main script, their views in the embedder\'s', kDeadline, async () => {
    const { win, embedder, guest } = await makePair(base);
    await attach(guest, embedder, embedder.mainFrame.frames[0]);
    // [features, whether the guest's page holds the window]
    for (const [features, scripted] of [['', true], ['noopener', false]]) {
      let loaded;
      const made = new Promise((resolve) => {
        guest.once('new-window-requested', (event, child, disposition, userGesture, x, y, width, height, url) => {
          held(child);
          loaded = once(child, 'did-finish-load');
          resolve({ child, url });
        });
      });
      const opened = guest.mainFrame.executeJavaScript(`(() => {
        window.heard = new Promise((resolve) => addEventListener('message', (e) => resolve(e.data), { once: true }));
        return window.open('/popup', '', '${features}') !== null;
      })()`);
      const { child, url } = await made;
      assert.strictEqual(await opened, scripted, features);
      assert.strictEqual(url, `${base}/popup`);
      await loaded;
      assert.strictEqual(child.getTitle(), 'popup');
      assert.strictEqual(child.getProcessId() === guest.getProcessId(), scripted, features);
      const view = testing.viewStateForTest(child);
      assert.strictEqual(view.shown, true, features);
      assert.strictEqual(view.parent, embedder, features);
      if (scripted)
        assert.strictEqual(await guest.mainFrame.executeJavaScript('window.heard'), 'hello visible');
      child.destroy();
    }
    // A guest not attached yet has no embedder's view to give.
    const lone = held(new WebContents({ kind: 'guest' }));
    await load(lone, `${base}/guest`);
    const made = once(lone, 'new-window-requested');
    await lone.mainFrame.executeJavaScript('void window.open("/popup")');
    const [, child] = await made;
    held(child);
    assert.deepStrictEqual(testing.viewStateForTest(child), { shown: true, parent: null });
    assert.throws(() => testing.viewStateForTest({}), /^TypeError: The first argument \(contents\) must be a WebContents$/);
    child.destroy();
    lone.destroy();
    guest.destroy();
    await closeWindow(win);
  });

  await test('the web view manager\'s functions check their arguments', kDeadline, async () => {
    const { win, embedder, guest } = await makePair(base);
    const destroyed = new WebContents({ kind: 'guest' });
    destroyed.destroy();
    const cases = [
      ['addGuest', ['1', embedder, guest, {}], /^TypeError: The first argument \(instanceId\) must be an integer$/],
      ['addGuest', [1, {}, guest, {}], /^TypeError: The second argument \(embedder\) must be a WebContents$/],
      ['addGuest', [1, embedder, destroyed, {}], /^TypeError: The third argument \(guest\) must be a WebContents$/],
      ['addGuest', [1, embedder, guest], /^TypeError: The fourth argument \(options\) must be an object$/],
      ['addGuest', [1, embedder, guest, { get zoom() { throw new Error('getter'); } }], /^Error: getter$/],
      ['removeGuest', [], /^TypeError: The first argument \(embedder\) must be a WebContents$/],
      ['removeGuest', [embedder, 1.5], /^TypeError: The second argument \(instanceId\) must be an integer$/],
    ];
    for (const [name, args, error] of cases)
      assert.throws(() => manager[name](...args), error, `${name}(${args.length} arguments)`);
    // A zoom option is taken; removing an id never added does nothing.
    manager.addGuest(5, embedder, guest, { zoom: 1.5 });
    manager.removeGuest(embedder, 6);
    manager.removeGuest(embedder, 5);
    guest.destroy();
    await closeWindow(win);
  });
}

app.launchedPromise().then(async () => {
  const { base, server } = await startServer();
  try {
    await guestTests(base);
  } finally {
    server.close();
  }
  app.lifecycleOperation(process.exitCode ?? 0);
});
