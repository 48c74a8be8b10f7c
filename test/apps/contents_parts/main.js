'use strict';

// A page's companions seen from a main script: its fullscreen through the
// permission manager (entered and left from a main frame and a sub-frame,
// ended when the page goes or its window shows another view, refused
// without the user's activation or by the application), the pointer and
// keyboard lock requests the engine fires for it, its session
// object, the page kinds, the lookup by debugging target and the web frame's
// state. Real renderers load every page; the test controls (the executable
// runs with --engine-test-control) stand in for the user's keys and the
// application's permission handler. The tests run under node:test inside the
// main process.

require('node:v8').setFlagsFromString('--expose-gc');
const collectGarbage = require('node:vm').runInNewContext('gc');
const test = require('node:test');
const assert = require('node:assert');
const http = require('node:http');
const { once } = require('node:events');
const { app, BrowsingWindow, View, WebContents, WebFrame } = require('vornelle');

const testing = process._linkedBinding('vornelle_web_contents');
const kDeadline = { timeout: 30000 };
const { keptPage } = require('../support/kept_pages.js');
const { closeWindow } = require('../support/windows');
const kEscape = 0x1B;

// /main holds a named sub-frame /child; both have an element to show.
// /busy has a sub-frame too and a script that keeps the page busy.
const kBusyScript = `<script>
function spinForTest() { const end = Date.now() + 20000; while (Date.now() < end) {} }
function startSpinning() { spinForTest(); }
</script>`;

async function startServer() {
  const server = http.createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/html' });
    if (request.url === '/main')
      response.end('<title>main</title><div id="m">main</div><iframe name="kid" src="/child"></iframe>');
    else if (request.url === '/busy')
      response.end(`${kBusyScript}<iframe src="/child"></iframe>`);
    else
      response.end('<div id="c">child</div>');
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  return { base: `http://127.0.0.1:${server.address().port}`, server };
}

async function load(contents, url) {
  const finished = once(contents, 'did-finish-load');
  contents.loadUrl(url, {});
  await finished;
}

// Asks for fullscreen of element `id` in `frame`, with or without the
// user's activation: the id shown, or the name of the page's rejection.
function requestFullscreen(frame, id, activation) {
  return frame.executeJavaScript(
      `document.getElementById('${id}').requestFullscreen()
           .then(() => document.fullscreenElement.id, (e) => e.name)`,
      activation);
}

function fullscreenElement(frame) {
  return frame.executeJavaScript(
      'document.fullscreenElement && document.fullscreenElement.id');
}

async function fullscreenTests(base) {
  await test('a page enters and leaves fullscreen from its main frame and a sub-frame', kDeadline, async () => {
    const win = new BrowsingWindow({ show: false });
    const contents = win.contents;
    await load(contents, `${base}/main`);
    const main = contents.mainFrame;
    const child = main.frames[0];
    const heard = [];
    for (const name of ['enter-html-full-screen', 'leave-html-full-screen'])
      contents.on(name, () => heard.push([name, win.isFullScreen()]));
    for (const name of ['enter-content-full-screen', 'leave-content-full-screen'])
      win.on(name, () => heard.push([`window ${name}`]));
    // [frame, element, how it is left]
    const cases = [
      [main, 'm', 'page exit'],
      [child, 'c', 'page exit'],
      [main, 'm', 'Escape'],
      [child, 'c', 'Escape'],
      [main, 'm', 'window leaves fullscreen'],
    ];
    for (const [frame, id, how] of cases) {
      const label = `${frame === main ? 'main' : 'sub'} frame, ${how}`;
      heard.length = 0;
      assert.strictEqual(await requestFullscreen(frame, id, true), id, label);
      assert.strictEqual(win.isFullScreen(), true, label);
      assert.deepStrictEqual(heard, [
        ['window enter-content-full-screen'], ['enter-html-full-screen', true],
      ], label);
      const left = once(contents, 'leave-html-full-screen');
      if (how === 'page exit')
        await frame.executeJavaScript('document.exitFullscreen()');
      else if (how === 'Escape')
        testing.pressKeyForTest(contents, kEscape);
      else
        win.setFullScreen(false);
      await left;
      assert.strictEqual(win.isFullScreen(), false, label);
      assert.strictEqual(await fullscreenElement(frame), null, label);
      assert.deepStrictEqual(heard.slice(2), [
        ['window leave-content-full-screen'], ['leave-html-full-screen', false],
      ], label);
    }
    // A window already fullscreen stays so when the page leaves.
    win.setFullScreen(true);
    assert.strictEqual(await requestFullscreen(main, 'm', true), 'm');
    const left = once(contents, 'leave-html-full-screen');
    await main.executeJavaScript('document.exitFullscreen()');
    await left;
    assert.strictEqual(win.isFullScreen(), true);
    win.setFullScreen(false);
    await closeWindow(win);
  });

  await test('a page that stops being shown, or goes, gives its window back', kDeadline, async () => {
    // [how the page stops being shown, the window fullscreen before the
    //  page asked]
    const cases = [
      ['the window shows another view', false],
      ['the window shows another view', true],
      ['the page is destroyed', false],
      ['the page is destroyed', true],
    ];
    for (const [how, windowFullscreen] of cases) {
      const label = `${how}, window fullscreen before: ${windowFullscreen}`;
      const win = new BrowsingWindow({ show: false });
      const contents = win.contents;
      await load(contents, `${base}/main`);
      const main = contents.mainFrame;
      if (windowFullscreen)
        win.setFullScreen(true);
      assert.strictEqual(await requestFullscreen(main, 'm', true), 'm', label);
      const heard = [];
      const windowState = () => (win.isDestroyed() ? 'closed' : win.isFullScreen());
      contents.on('leave-html-full-screen', () => heard.push(['leave-html-full-screen', windowState()]));
      contents.on('destroyed', () => heard.push(['destroyed']));
      win.on('leave-content-full-screen', () => heard.push(['window leave-content-full-screen', windowState()]));
      const left = once(contents, 'leave-html-full-screen');
      if (how === 'the page is destroyed') {
        const gone = once(contents, 'destroyed');
        contents.destroy();
        await gone;
        assert.deepStrictEqual(heard, [
          ['window leave-content-full-screen', windowFullscreen],
          ['leave-html-full-screen', windowFullscreen],
          ['destroyed'],
        ], label);
      } else {
        win.setContentView(new View());
        await left;
        assert.strictEqual(win.isFullScreen(), windowFullscreen, label);
        assert.deepStrictEqual(heard, [
          ['window leave-content-full-screen', windowFullscreen],
          ['leave-html-full-screen', windowFullscreen],
        ], label);
        assert.strictEqual(await fullscreenElement(main), null, label);
      }
      if (!win.isDestroyed()) {
        win.setFullScreen(false);
        win.destroy();
      }
    }
  });

  await test('Escape is the runtime\'s while the page holds fullscreen, other keys pass', kDeadline, async () => {
    const win = new BrowsingWindow({ show: false });
    const contents = win.contents;
    await load(contents, `${base}/main`);
    const main = contents.mainFrame;
    // The page lists the keys it sees in its title once "z" comes down (the
    // keys reach it in order, so all before "z" are in).
    await main.executeJavaScript(`
      window.keysSeen = [];
      for (const type of ['keydown', 'keypress', 'keyup'])
        addEventListener(type, (e) => {
          if (e.key === 'z') document.title = keysSeen.join(' ');
          else keysSeen.push(type + ':' + e.key);
        });`);
    const before = [];
    contents.on('before-keyboard-event', (event, input) => {
      if (input.key !== 'z')
        before.push(`${input.type}:${input.key}${input.isAutoRepeat ? ' repeat' : ''}`);
    });
    let left = 0;
    contents.on('leave-html-full-screen', () => left++);
    const send = (type, keyCode, modifiers = []) =>
      assert.strictEqual(testing.sendKeyForTest(contents, { type, keyCode, modifiers }), true);
    const sendAndWait = async (keys) => {
      before.length = 0;
      const titled = once(contents, 'page-title-updated');
      await main.executeJavaScript('keysSeen.length = 0; document.title = "waiting"');
      await titled;
      const seen = once(contents, 'page-title-updated');
      for (const [type, keyCode, modifiers] of keys)
        send(type, keyCode, modifiers);
      send('rawKeyDown', 'z');
      send('keyUp', 'z');
      return (await seen)[1];
    };
    const aKey = [['rawKeyDown', 'a'], ['keyUp', 'a']];
    const [escapeDown, escapeUp] = [['rawKeyDown', 'Escape'], ['keyUp', 'Escape']];
    const escapeKey = [escapeDown, ['rawKeyDown', 'Escape', ['isAutoRepeat']], escapeUp];
    const aSeen = { before: ['keyDown:a', 'keyUp:a'], page: 'keydown:a keyup:a' };
    // [label, page in fullscreen, keys, before-keyboard-event saw, the page
    //  saw, fullscreen left]
    const cases = [
      ['another key in fullscreen', true, aKey, aSeen.before, aSeen.page, false],
      // The whole of Escape is taken: press, character, repeat, release.
      ['Escape in fullscreen', true, [...aKey, escapeDown, ['char', 'Escape'], ...escapeKey.slice(1)],
        aSeen.before, aSeen.page, true],
      ['Escape without fullscreen', false, escapeKey,
        ['keyDown:Escape', 'keyDown:Escape repeat', 'keyUp:Escape'],
        'keydown:Escape keydown:Escape keyup:Escape', false],
      // A taken press whose release never came (the window lost focus)...
      ['Escape in fullscreen, never released', true, [escapeDown], [], '', true],
      // ...does not swallow the next press.
      ['the next Escape without fullscreen', false, [escapeDown, escapeUp],
        ['keyDown:Escape', 'keyUp:Escape'], 'keydown:Escape keyup:Escape', false],
    ];
    for (const [label, fullscreen, keys, beforeSaw, pageSaw, leaves] of cases) {
      left = 0;
      if (fullscreen) {
        assert.strictEqual(await requestFullscreen(main, 'm', true), 'm', label);
        assert.strictEqual(win.isFullScreen(), true, label);
      }
      assert.strictEqual(await sendAndWait(keys), pageSaw, label);
      assert.deepStrictEqual(before, beforeSaw, label);
      assert.strictEqual(left, leaves ? 1 : 0, label);
      assert.strictEqual(await fullscreenElement(main), fullscreen && !leaves ? 'm' : null, label);
      assert.strictEqual(win.isFullScreen(), fullscreen && !leaves, label);
      if (fullscreen && !leaves) {
        const gone = once(contents, 'leave-html-full-screen');
        await main.executeJavaScript('document.exitFullscreen()');
        await gone;
      }
    }
    await closeWindow(win);
  });

  await test('fullscreen is refused without activation and by a denying application', kDeadline, async () => {
    const win = new BrowsingWindow({ show: false });
    const contents = win.contents;
    await load(contents, `${base}/main`);
    const main = contents.mainFrame;
    const child = main.frames[0];
    const entered = [];
    contents.on('enter-html-full-screen', () => entered.push('enter'));
    const asked = [];
    try {
      assert.strictEqual(await requestFullscreen(main, 'm', false), 'TypeError');
      assert.strictEqual(await requestFullscreen(child, 'c', false), 'TypeError');
      // Nothing was asked of the application without activation.
      testing.setPermissionRequestHookForTest('', (permission, details) => {
        asked.push([permission, details]);
        return false;
      });
      assert.strictEqual(await requestFullscreen(main, 'm', false), 'TypeError');
      assert.deepStrictEqual(asked, []);
      assert.strictEqual(await requestFullscreen(main, 'm', true), 'TypeError');
      assert.strictEqual(await requestFullscreen(child, 'c', true), 'TypeError');
      assert.deepStrictEqual(asked, [
        ['fullscreen', { requestingUrl: `${base}/main`, isMainFrame: true }],
        ['fullscreen', { requestingUrl: `${base}/child`, isMainFrame: false }],
      ]);
      // A hook that throws denies as well.
      testing.setPermissionRequestHookForTest('', () => { throw new Error('no'); });
      assert.strictEqual(await requestFullscreen(main, 'm', true), 'TypeError');
      assert.deepStrictEqual(entered, []);
      assert.strictEqual(win.isFullScreen(), false);
      assert.strictEqual(await fullscreenElement(main), null);
    } finally {
      testing.setPermissionRequestHookForTest('', null);
    }
    // Without the hook, granted again.
    assert.strictEqual(await requestFullscreen(main, 'm', true), 'm');
    assert.deepStrictEqual(entered, ['enter']);
    // A new document ends it.
    const left = once(contents, 'leave-html-full-screen');
    await load(contents, `${base}/child`);
    await left;
    assert.strictEqual(win.isFullScreen(), false);
    await closeWindow(win);
  });
}

// Fires `request` into `frame`'s main-process host the way its renderer
// would send it (pages have no lock API): a promise of whether the main
// process allowed it, undefined for a release.
function fireRequest(frame, request, activation) {
  return testing.firePageRequestForTest(frame, request, activation);
}

async function pointerLockTests(base) {
  await test('pointer and keyboard locks are asked of the permission manager', kDeadline, async () => {
    const win = new BrowsingWindow({ show: false });
    const contents = win.contents;
    await load(contents, `${base}/main`);
    const [main, child] = [contents.mainFrame, contents.mainFrame.frames[0]];
    assert.deepStrictEqual(
        await main.executeJavaScript(`[typeof document.body.requestPointerLock,
            typeof document.exitPointerLock, 'pointerLockElement' in document,
            'keyboard' in navigator]`),
        ['undefined', 'undefined', false, false]);
    const asked = [];
    testing.setPermissionRequestHookForTest('', (permission, details) => {
      asked.push([permission, details.isMainFrame]);
      return permission === 'pointer-lock';
    });
    try {
      // Without activation nothing is asked.
      assert.strictEqual(await fireRequest(main, 'pointer-lock', false), false);
      assert.deepStrictEqual(asked, []);
      // A sub-frame's lock is asked for the page's main frame.
      for (const frame of [main, child]) {
        asked.length = 0;
        assert.strictEqual(await fireRequest(frame, 'pointer-lock', true), true);
        assert.deepStrictEqual(asked, [['pointer-lock', true]]);
        // Held: granted again without asking.
        assert.strictEqual(await fireRequest(frame, 'pointer-lock', false), true);
        assert.deepStrictEqual(asked, [['pointer-lock', true]]);
        // Released by the page itself, it is asked for again.
        assert.strictEqual(fireRequest(frame, 'exit-pointer-lock', false), undefined);
        assert.strictEqual(await fireRequest(frame, 'pointer-lock', false), true);
        assert.deepStrictEqual(asked, [['pointer-lock', true], ['pointer-lock', true]]);
        fireRequest(frame, 'exit-pointer-lock', false);
      }
      // The keyboard: only a main frame locks it.
      asked.length = 0;
      assert.strictEqual(await fireRequest(child, 'keyboard-lock', false), false);
      assert.deepStrictEqual(asked, []);
      assert.strictEqual(await fireRequest(main, 'keyboard-lock', false), false);
      assert.deepStrictEqual(asked, [['keyboard-lock', true]]);
      testing.setPermissionRequestHookForTest('', (permission) => permission === 'keyboard-lock');
      for (const request of ['keyboard-lock-without-escape', 'keyboard-lock']) {
        assert.strictEqual(await fireRequest(main, request, false), true);
        fireRequest(main, 'unlock-keyboard', false);
      }
      // A denying application refuses both.
      testing.setPermissionRequestHookForTest('', () => false);
      assert.strictEqual(await fireRequest(main, 'pointer-lock', true), false);
      assert.strictEqual(await fireRequest(main, 'keyboard-lock', false), false);
      // Bad input is a TypeError.
      for (const args of [[main, 'eye-dropper', false], [{}, 'pointer-lock', false],
                          [main, 'pointer-lock'], [main, 7, true]]) {
        assert.throws(() => testing.firePageRequestForTest(...args), TypeError);
      }
    } finally {
      testing.setPermissionRequestHookForTest('', null);
    }
    await closeWindow(win);
  });
}

async function pageTests(base) {
  await test('a page\'s session is one object per partition', kDeadline, async () => {
    const [a, b] = [new WebContents(), new WebContents({ partition: '' })];
    const [c, d] = [new WebContents({ partition: 'persist:one' }),
                    new BrowsingWindow({ show: false, page: { partition: 'persist:one' } })];
    const e = new WebContents({ partition: 'memory' });
    assert.strictEqual(typeof a.session, 'object');
    assert.strictEqual(a.session, b.session);
    assert.strictEqual(c.session, d.contents.session);
    assert.notStrictEqual(a.session, c.session);
    assert.notStrictEqual(c.session, e.session);
    assert.notStrictEqual(a.session, e.session);
    assert.strictEqual(typeof a.session.on, 'function');
    for (const contents of [a, b, c, e])
      contents.destroy();
    await closeWindow(d);
  });

  await test('page kinds: a background page stays uncollected, a guest goes at once', kDeadline, async () => {
    let background = new WebContents({ kind: 'backgroundPage' });
    let plain = new WebContents();
    const [backgroundId, plainId] = [background.id, plain.id];
    background = plain = null;
    // The plain page nobody holds is collected; the background page is not.
    while (WebContents.fromId(plainId) !== null) {
      collectGarbage();
      await new Promise((resolve) => setImmediate(resolve));
    }
    collectGarbage();
    background = WebContents.fromId(backgroundId);
    assert.ok(background instanceof WebContents);
    await load(background, 'data:text/html,<title>background</title>');
    assert.strictEqual(background.getTitle(), 'background');
    const gone = once(background, 'destroyed');
    background.destroy();
    await gone;
    assert.strictEqual(WebContents.fromId(backgroundId), null);

    // A guest is destroyed at once; a window kind in a later task.
    const guest = new WebContents({ kind: 'guest' });
    let guestGone = false;
    guest.once('destroyed', () => { guestGone = true; });
    guest.destroy();
    assert.strictEqual(guest.isDestroyed(), true);
    assert.strictEqual(guestGone, true);
    const windowKind = new WebContents();
    windowKind.destroy();
    assert.strictEqual(windowKind.isDestroyed(), false);
    await once(windowKind, 'destroyed');
    assert.strictEqual(windowKind.isDestroyed(), true);
  });

  await test('fromDevToolsTargetId finds a page by its debugging target', kDeadline, async () => {
    const contents = new WebContents();
    const other = new WebContents();
    const id = testing.devToolsTargetIdForTest(contents);
    assert.match(id, /^[0-9A-F]{32}$/);
    assert.notStrictEqual(id, testing.devToolsTargetIdForTest(other));
    assert.strictEqual(WebContents.fromDevToolsTargetId(id), contents);
    assert.strictEqual(WebContents.fromDevToolsTargetId('0'.repeat(32)), null);
    assert.strictEqual(WebContents.fromDevToolsTargetId(''), null);
    assert.throws(() => WebContents.fromDevToolsTargetId(7),
                  /^TypeError: The first argument \(id\) must be a string$/);
    contents.destroy();
    await once(contents, 'destroyed');
    assert.strictEqual(WebContents.fromDevToolsTargetId(id), null);
    other.destroy();
  });

  await test('WebFrame: name, visibility, lifecycle and the call stack', kDeadline, async () => {
    const win = new BrowsingWindow({ show: false });
    const contents = win.contents;
    await load(contents, `${base}/main`);
    const main = contents.mainFrame;
    const child = main.frames[0];
    // [frame, member, expected value]
    const cases = [
      [main, 'name', ''],
      [child, 'name', 'kid'],
      [main, 'lifecycleState', 'active'],
      [child, 'lifecycleState', 'active'],
      [main, 'detached', false],
      [child, 'top', main],
    ];
    for (const [frame, member, expected] of cases)
      assert.strictEqual(frame[member], expected, `${frame === main ? 'main' : 'child'}.${member}`);
    // The frames are as visible as their page, as its document says.
    for (const visible of [true, false]) {
      const page = keptPage({ visible });
      await load(page, `${base}/main`);
      const expected = visible ? 'visible' : 'hidden';
      assert.strictEqual(
          await page.mainFrame.executeJavaScript('document.visibilityState'), expected);
      for (const frame of [page.mainFrame, page.mainFrame.frames[0]])
        assert.strictEqual(frame.visibilityState, expected);
      page.destroy();
    }
    // An idle page runs no script: no stack.
    assert.strictEqual(await main.collectJavaScriptCallStack(), null);
    // A disposed frame: the state members throw, the lifecycle is empty.
    await load(contents, `${base}/child`);
    assert.strictEqual(child.isDisposed(), true);
    assert.strictEqual(child.lifecycleState, '');
    for (const member of ['name', 'visibilityState'])
      assert.throws(() => child[member], /^Error: The frame's document is gone/, member);
    await assert.rejects(child.collectJavaScriptCallStack(),
                         /^Error: The frame's document is gone/);
    assert.ok(child instanceof WebFrame);
    await closeWindow(win);
  });
}

// Last: the busy page's renderer stays busy for a while.
async function callStackTests(base) {
  await test('the call stack of a busy page names what runs', kDeadline, async () => {
    const win = new BrowsingWindow({ show: false });
    const contents = win.contents;
    await load(contents, `${base}/busy`);
    const [main, child] = [contents.mainFrame, contents.mainFrame.frames[0]];
    await main.executeJavaScript('setTimeout(startSpinning, 0); 1');
    // Until the timer fires the page is idle (null); the interrupt may come
    // before the inner function is entered.
    let stack = null;
    while (stack === null || !stack.startsWith('    at spinForTest'))
      stack = await main.collectJavaScriptCallStack();
    const lines = stack.trimEnd().split('\n');
    assert.match(lines[0], /^ {4}at spinForTest \(http:\/\/127\.0\.0\.1:\d+\/busy:2:\d+\)$/);
    assert.match(lines[1], /^ {4}at startSpinning /);
    // The sub-frame's document runs nothing of it.
    assert.strictEqual(await child.collectJavaScriptCallStack(), null);
    await closeWindow(win);
  });
}

app.launchedPromise().then(async () => {
  const { base, server } = await startServer();
  try {
    await fullscreenTests(base);
    await pointerLockTests(base);
    await pageTests(base);
    await callStackTests(base);
  } finally {
    server.close();
  }
  app.lifecycleOperation(process.exitCode ?? 0);
});
