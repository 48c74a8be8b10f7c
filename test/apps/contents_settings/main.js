// A page's settings and its renderer seen from a main script: the real-time
// connection policy and ports with their pushes, the sound flags, a crashed
// renderer, the renderer's memory figures and its state dump, device
// emulation as the page sees it, the kinds, the owner window and its native
// handle, and background throttling of a hidden page's timers. Real
// renderers load every page; the test controls count the pushes. The tests
// run under node:test inside the main process.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { once } = require('node:events');
const { app, BrowsingWindow, WebContents } = require('vornelle');

const testing = process._linkedBinding('vornelle_web_contents');
const kDeadline = { timeout: 30000 };
const { keptPage } = require('../support/kept_pages.js');
const { closeWindow } = require('../support/windows');

function pageWith(script, body = '') {
  return `data:text/html,${encodeURIComponent(`${body}<script>${script}</script>`)}`;
}

async function load(contents, url) {
  const finished = once(contents, 'did-finish-load');
  contents.loadUrl(url, {});
  await finished;
}

function run(contents, source) {
  return contents.mainFrame.executeJavaScript(source);
}

async function destroyPage(contents) {
  const gone = once(contents, 'destroyed');
  contents.destroy();
  await gone;
}

async function settingsTests() {
  await test('the connection policy and port range round trip, pushed only when changed', kDeadline, async () => {
    const contents = keptPage();
    const pushes = () => testing.rendererPreferencesPushesForTest(contents);
    assert.strictEqual(contents.getWebRtcIpPolicy(), 'default');
    assert.deepStrictEqual(contents.getWebRtcUdpPortRange(), { minPort: 0, maxPort: 0 });
    // [policy set, policy read back, pushes so far]
    const policies = [
      ['default', 'default', 0],
      ['publicInterfaceOnly', 'publicInterfaceOnly', 1],
      ['publicInterfaceOnly', 'publicInterfaceOnly', 1],
      ['no such policy', 'default', 2],
    ];
    for (const [name, expected, count] of policies) {
      contents.setWebRtcIpPolicy(name);
      assert.strictEqual(contents.getWebRtcIpPolicy(), expected, name);
      assert.strictEqual(pushes(), count, name);
    }
    contents.setWebRtcUdpPortRange({ minPort: 4000, maxPort: 4100 });
    contents.setWebRtcUdpPortRange({ minPort: 4000, maxPort: 4100 });
    assert.strictEqual(pushes(), 3);
    assert.deepStrictEqual(contents.getWebRtcUdpPortRange(), { minPort: 4000, maxPort: 4100 });
    // [range, error]: the stored range stays after each.
    const refused = [
      [{ minPort: 0, maxPort: 100 }, /^Error: The port range needs maxPort of at most 65535/],
      [{ minPort: 100, maxPort: 70000 }, /^Error: The port range needs maxPort of at most 65535/],
      [{ minPort: 10, maxPort: 5 }, /^Error: The port range's maxPort must not be below its minPort$/],
      [{ minPort: 70000, maxPort: 0 }, /^Error: The port range's maxPort must not be below its minPort$/],
      [{ minPort: 1 }, /^TypeError: The first argument \(range\) must be an object/],
      [{ minPort: -1, maxPort: 5 }, /^TypeError: The first argument \(range\) must be an object/],
    ];
    for (const [range, error] of refused) {
      assert.throws(() => contents.setWebRtcUdpPortRange(range), (e) => error.test(String(e)), JSON.stringify(range));
      assert.deepStrictEqual(contents.getWebRtcUdpPortRange(), { minPort: 4000, maxPort: 4100 });
    }
    assert.strictEqual(pushes(), 3);
    contents.setWebRtcUdpPortRange({ minPort: 0, maxPort: 0 });
    assert.deepStrictEqual(contents.getWebRtcUdpPortRange(), { minPort: 0, maxPort: 0 });
    assert.strictEqual(pushes(), 4);
    // A getter's own error stands; a getter that destroys the page (a guest
    // goes at once) leaves the call doing nothing.
    const fromGetter = { get minPort() { throw new RangeError('from the getter'); }, maxPort: 1 };
    assert.throws(() => contents.setWebRtcUdpPortRange(fromGetter), /^RangeError: from the getter$/);
    for (const call of [
      (guest) => guest.setWebRtcUdpPortRange({ get minPort() { guest.destroy(); return 1; }, maxPort: 2 }),
      (guest) => guest.enableDeviceEmulation({ get screenSize() { guest.destroy(); return { width: 1, height: 1 }; } }),
    ]) {
      const guest = new WebContents({ kind: 'guest' });
      call(guest);
      assert.strictEqual(guest.isDestroyed(), true);
    }
    await destroyPage(contents);
  });

  await test('sound, shortcuts, image animation and the page options read back', kDeadline, async () => {
    const scriptPath = path.join(os.tmpdir(), 'local-script.js');
    const contents = keptPage({ localScriptPath: scriptPath, node: true });
    assert.strictEqual(contents.isAudioMuted(), false);
    contents.setAudioMuted(true);
    assert.strictEqual(contents.isAudioMuted(), true);
    contents.setAudioMuted(false);
    assert.strictEqual(contents.isAudioMuted(), false);
    // The engine's pages play no sound.
    assert.strictEqual(contents.isAudible(), false);
    contents.setWindowShortcutsBypassed(true);
    assert.strictEqual(contents.getLocalScriptPath(), scriptPath);
    assert.strictEqual(keptPage({ localScriptPath: 'relative.js' }).getLocalScriptPath(), null);
    const last = contents.getLastPreferences();
    assert.strictEqual(last.node, true);
    assert.strictEqual(last.sandbox, false);
    for (const policy of ['animate', 'animateOnce', 'noAnimation'])
      contents.setImageAnimationPolicy(policy);
    assert.throws(() => contents.setImageAnimationPolicy('Animate'),
        /^TypeError: The image animation policy must be/);
    // No page is offscreen: the painting controls answer false and 0.
    contents.startPainting();
    contents.setFrameRate(30);
    contents.invalidate();
    assert.strictEqual(contents.isPainting(), false);
    assert.strictEqual(contents.getFrameRate(), 0);
    assert.strictEqual(contents.debugger, contents.debugger);
    assert.strictEqual(typeof contents.debugger, 'object');
    await destroyPage(contents);
  });

  await test('kinds, frames and capture sources', kDeadline, async () => {
    // [options, kind name]
    const kinds = [
      [{}, 'window'],
      [{ kind: 'view' }, 'browserView'],
      [{ kind: 'guest' }, 'webview'],
      [{ kind: 'backgroundPage' }, 'backgroundPage'],
    ];
    for (const [options, name] of kinds) {
      const contents = new WebContents(options);
      assert.strictEqual(contents.getType(), name, JSON.stringify(options));
      contents.destroy();
    }
    const source = keptPage();
    const requester = keptPage();
    await load(source, pageWith('', '<iframe src="about:blank"></iframe>'));
    assert.strictEqual(source.getFrameCount(), 2);
    const id = source.registerCaptureSource(requester);
    assert.match(id, /^[0-9a-f]{32}$/);
    assert.notStrictEqual(source.registerCaptureSource(requester), id);
    assert.throws(() => source.registerCaptureSource({}), TypeError);
    await destroyPage(source);
    await destroyPage(requester);
  });

  await test('the owner window, its native handle and adopting another page\'s window', kDeadline, async () => {
    const win = new BrowsingWindow({ show: false });
    const contents = win.contents;
    assert.strictEqual(contents.getOwnerWindow(), win);
    const handle = contents.getNativeWindowHandle();
    assert.ok(Buffer.isBuffer(handle));
    assert.strictEqual(handle.length, 8);
    assert.deepStrictEqual(handle, win.getNativeWindowHandle());
    const loose = keptPage();
    assert.strictEqual(loose.getOwnerWindow(), null);
    assert.strictEqual(loose.getNativeWindowHandle().length, 8);
    loose.adoptOwnerWindowOf(contents);
    assert.strictEqual(loose.getOwnerWindow(), win);
    // Anything but a window clears the owner.
    for (const value of [undefined, {}, contents]) {
      loose.setOwnerWindow(win);
      loose.setOwnerWindow(value);
      assert.strictEqual(loose.getOwnerWindow(), null);
    }
    loose.adoptOwnerWindowOf(null);
    assert.strictEqual(loose.getOwnerWindow(), null);
    await destroyPage(loose);
    await closeWindow(win);
  });

  await test('device emulation changes the screen, size and scale the page sees', kDeadline, async () => {
    const win = new BrowsingWindow({ show: false, width: 800, height: 600 });
    const contents = win.contents;
    await load(contents, 'data:text/html,<p>emulated');
    const read = () => run(contents, '[screen.width, screen.height, innerWidth, innerHeight, devicePixelRatio].join(" ")');
    const real = await read();
    contents.enableDeviceEmulation({
      screenPosition: 'mobile',
      screenSize: { width: 360, height: 640 },
      viewSize: { width: 320, height: 480 },
      deviceScaleFactor: 3,
    });
    assert.strictEqual(await read(), '360 640 320 480 3');
    contents.disableDeviceEmulation();
    assert.strictEqual(await read(), real);
    assert.throws(() => contents.enableDeviceEmulation({ screenPosition: 'tablet' }), TypeError);
    assert.throws(() => contents.enableDeviceEmulation(), TypeError);
    await closeWindow(win);
  });
}

async function rendererTests() {
  await test('the renderer\'s memory figures', kDeadline, async () => {
    const contents = keptPage();
    await load(contents, 'data:text/html,<p>figures');
    const figures = await contents.getRendererProcessInfo();
    assert.deepStrictEqual(Object.keys(figures), ['residentSet', 'private', 'shared']);
    assert.ok(figures.residentSet > 0);
    assert.ok(figures.private <= figures.residentSet);
    await destroyPage(contents);
  });

  await test('the renderer writes its state into a file the main process opened', kDeadline, async () => {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'contents-settings-'));
    const contents = keptPage();
    const url = 'data:text/html,<title>dumped</title>';
    await load(contents, url);
    const file = path.join(folder, 'state.txt');
    fs.writeFileSync(file, 'x'.repeat(10000));
    assert.strictEqual(await contents.writeRendererDump(file), undefined);
    const text = fs.readFileSync(file, 'utf8');
    assert.match(text, /^process: \d+\n/);
    assert.ok(text.includes(`url: ${url}\n`), text);
    assert.ok(!text.includes('xxx'), 'the file was emptied first');
    const missing = path.join(folder, 'no-such-folder', 'state.txt');
    await assert.rejects(contents.writeRendererDump(missing),
        { message: `Could not open the dump file: ${missing}` });
    await assert.rejects(contents.writeRendererDump(null), { message: 'Could not open the dump file: ' });
    assert.throws(() => contents.writeRendererDump(5), TypeError);
    fs.rmSync(folder, { recursive: true, force: true });
    await destroyPage(contents);
  });

  await test('a renderer ended by force: render-process-gone, crashed until reloaded', kDeadline, async () => {
    const contents = keptPage();
    await load(contents, 'data:text/html,<p>to crash');
    assert.strictEqual(contents.isCrashed(), false);
    const gone = once(contents, 'render-process-gone');
    contents.forceCrashRenderer();
    const [, details] = await gone;
    assert.strictEqual(details.reason, 'killed');
    assert.strictEqual(contents.isCrashed(), true);
    await assert.rejects(contents.writeRendererDump(path.join(os.tmpdir(), 'never-written.txt')),
        { message: 'The page\'s renderer is not running' });
    await assert.rejects(contents.getRendererProcessInfo(),
        { message: 'The page has no renderer process to read memory figures of' });
    fs.rmSync(path.join(os.tmpdir(), 'never-written.txt'), { force: true });
    const finished = once(contents, 'did-finish-load');
    contents.reload();
    await finished;
    assert.strictEqual(contents.isCrashed(), false);
    await destroyPage(contents);
  });

  await test('a hidden page\'s timers slow to about one a second only while throttled', kDeadline, async () => {
    // The page times three chained short timers with its own clock.
    const timing = pageWith(`
      const stamps = [performance.now()];
      const step = () => {
        stamps.push(performance.now());
        if (stamps.length < 4) setTimeout(step, 1);
        else console.log('gaps ' + stamps.slice(1).map((t, i) => t - stamps[i]).join(' '));
      };
      setTimeout(step, 1);`);
    const gaps = async (throttled) => {
      const contents = keptPage({ visible: false });
      contents.setBackgroundThrottling(throttled);
      const reported = new Promise((resolve) => {
        contents.on('console-message', (event, { message }) => {
          if (message.startsWith('gaps '))
            resolve(message.slice(5).split(' ').map(Number));
        });
      });
      contents.loadUrl(timing, {});
      const result = await reported;
      await destroyPage(contents);
      return result;
    };
    const throttled = await gaps(true);
    assert.ok(throttled.every((gap) => gap >= 900), `throttled gaps ${throttled}`);
    const free = await gaps(false);
    assert.ok(free.every((gap) => gap < 500), `unthrottled gaps ${free}`);
  });
}

app.launchedPromise().then(async () => {
  await settingsTests();
  await rendererTests();
  app.lifecycleOperation(process.exitCode ?? 0);
});
