// A window's desktop features seen from a main script: the taskbar's
// thumbnail toolbar, progress, overlay icon, preview clip and tooltip and the
// application identity, the title-bar overlay, the window icon, and hooks on
// window messages. What the desktop keeps is read back, and user clicks and
// window messages are fired, through the test controls of the main process
// (started with --engine-test-control). Runs under node:test; the
// application exits non-zero when a test fails.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { app, nativeImage, Window } = require('vornelle');

const desktop = process._linkedBinding('vornelle_desktop_test_control');
const v8Util = process._linkedBinding('vornelle_v8_util');
const kDeadline = { timeout: 20000 };

// The desktop's numbers.
const TBPF = { none: 0, indeterminate: 1, normal: 2, error: 4, paused: 8 };
const THBF_DISABLED = 0x1;
const THBF_HIDDEN = 0x8;
const WM_USER = 0x0400;

function image(width, height) {
  return nativeImage.createFromBitmap(Buffer.alloc(width * height * 4, 0x7f),
                                      { width, height });
}

async function taskbarTests() {
  await test('thumbnail buttons reach the taskbar and run their clicks', kDeadline, () => {
    const win = new Window({ show: false });
    const clicks = [];
    assert.strictEqual(win.setThumbnailToolbarButtons([
      { icon: image(16, 16), tooltip: 'Play', click: () => clicks.push('play') },
      { icon: image(16, 16), flags: ['disabled'], click() { clicks.push(this === undefined ? 'x' : 'pause'); } },
      // Only an icon: no tooltip, no flags, no click.
      { icon: image(8, 8) },
    ]), true);
    const record = desktop.taskbarRecord(win);
    // Seven slots; the unused ones are hidden.
    assert.strictEqual(record.buttons.length, 7);
    assert.deepStrictEqual(record.buttons.slice(0, 3).map((b) => [b.tooltip, b.flags]),
                           [['Play', 0], ['', THBF_DISABLED], ['', 0]]);
    assert.ok(record.buttons.slice(3).every((b) => b.flags === THBF_HIDDEN));
    desktop.clickThumbnailButton(win, 0);
    desktop.clickThumbnailButton(win, 1);
    desktop.clickThumbnailButton(win, 2);
    assert.deepStrictEqual(clicks, ['play', 'pause']);

    // An empty list hides every button; the old clicks are gone.
    assert.strictEqual(win.setThumbnailToolbarButtons([]), true);
    assert.ok(desktop.taskbarRecord(win).buttons.every((b) => b.flags === THBF_HIDDEN));
    desktop.clickThumbnailButton(win, 0);
    assert.deepStrictEqual(clicks, ['play', 'pause']);
    // Refusals of the taskbar answer false without throwing.
    assert.strictEqual(win.setThumbnailToolbarButtons(
        Array.from({ length: 8 }, () => ({ icon: image(4, 4) }))), false);
    assert.strictEqual(win.setThumbnailToolbarButtons([{ icon: image(4, 4), flags: ['shiny'] }]), false);
    win.destroy();
  });

  await test('a click that destroys its window is safe', kDeadline, () => {
    const win = new Window({ show: false });
    let ran = 0;
    win.setThumbnailToolbarButtons([{ icon: image(4, 4), click: () => { ran++; win.destroy(); } }]);
    desktop.clickThumbnailButton(win, 0);
    assert.strictEqual(ran, 1);
    assert.strictEqual(win.isDestroyed(), true);
  });

  await test('progress, overlay icon, preview clip and tooltip', kDeadline, () => {
    const win = new Window({ show: false });
    // [progress, options, state, completed]
    const progress = [
      [0.5, undefined, TBPF.normal, 50],
      [0.25, { mode: 'paused' }, TBPF.paused, 25],
      [0.75, { mode: 'error' }, TBPF.error, 75],
      [0.3, { mode: 'Paused' }, TBPF.normal, 30],
      [0.3, { mode: 'none' }, TBPF.none, 30],
      [0.1, { mode: 'indeterminate' }, TBPF.indeterminate, 30],
      [2, undefined, TBPF.indeterminate, 30],
      [-1, { mode: 'normal' }, TBPF.none, 30],
    ];
    for (const [value, options, state, completed] of progress) {
      win.setTaskbarProgress(value, options);
      const record = desktop.taskbarRecord(win);
      assert.deepStrictEqual([record.progressState, record.progressCompleted],
                             [state, completed], `${value} ${JSON.stringify(options)}`);
    }

    win.setTaskbarOverlayIcon(image(32, 32), 'Busy');
    let record = desktop.taskbarRecord(win);
    assert.deepStrictEqual(record.overlayIcon, { width: 16, height: 16 });
    assert.strictEqual(record.overlayDescription, 'Busy');
    win.setTaskbarOverlayIcon(null);
    assert.strictEqual(desktop.taskbarRecord(win).overlayIcon, null);

    assert.strictEqual(win.setTaskbarThumbnailClip({ x: 5, y: 6, width: 70, height: 80 }), true);
    assert.deepStrictEqual(desktop.taskbarRecord(win).thumbnailClip,
                           { x: 5, y: 6, width: 70, height: 80 });
    assert.strictEqual(win.setTaskbarThumbnailClip({ x: 0, y: 0, width: 0, height: 0 }), true);
    assert.strictEqual(desktop.taskbarRecord(win).thumbnailClip, null);
    assert.strictEqual(win.setTaskbarThumbnailTooltip('Notes \u2014 draft'), true);
    assert.strictEqual(desktop.taskbarRecord(win).thumbnailTooltip, 'Notes \u2014 draft');

    win.setTaskbarIdentity({ appId: 'org.example.notes', appIconPath: '/opt/notes/notes.ico',
                             appIconIndex: 2, relaunchCommand: '/opt/notes/notes --new',
                             relaunchDisplayName: 'Notes' });
    record = desktop.taskbarRecord(win);
    assert.deepStrictEqual([record.appId, record.relaunchCommand, record.relaunchDisplayName,
                            record.relaunchIcon],
                           ['org.example.notes', '/opt/notes/notes --new', 'Notes',
                            '/opt/notes/notes.ico,2']);
    // Missing keys clear.
    win.setTaskbarIdentity({});
    record = desktop.taskbarRecord(win);
    assert.deepStrictEqual([record.appId, record.relaunchIcon], ['', '']);
    win.destroy();
  });

  await test('the title-bar overlay needs an overlay window and valid colours', kDeadline, () => {
    const plain = new Window({ show: false });
    assert.throws(() => plain.setTitleBarOverlay({}),
                  (error) => !(error instanceof TypeError) &&
                             error.message === 'The title bar overlay is not enabled');
    plain.destroy();
    const win = new Window({ show: false, titleBarStyle: 'hidden', titleBarOverlay: true });
    win.setTitleBarOverlay({});
    win.setTitleBarOverlay({ color: '#202020', symbolColor: 'white', height: 40 });
    assert.throws(() => win.setTitleBarOverlay({ color: 'not a colour' }),
                  { message: 'The overlay color is not a valid color' });
    assert.throws(() => win.setTitleBarOverlay({ color: 'red', symbolColor: '#12' }),
                  { message: 'The overlay symbol color is not a valid color' });
    win.destroy();
  });
}

async function iconTests() {
  await test('the window keeps its icon image while it shows it', kDeadline, async () => {
    const win = new Window({ show: false });
    assert.deepStrictEqual(desktop.windowIcons(win), { small: null, big: null });
    win.setIcon(image(24, 12));
    // Nothing else holds the image now.
    v8Util.requestGarbageCollectionForTesting();
    await new Promise((resolve) => setImmediate(resolve));
    v8Util.requestGarbageCollectionForTesting();
    assert.deepStrictEqual(desktop.windowIcons(win),
                           { small: { width: 24, height: 12 }, big: { width: 24, height: 12 } });
    win.setIcon(image(48, 48));
    v8Util.requestGarbageCollectionForTesting();
    assert.deepStrictEqual(desktop.windowIcons(win).big, { width: 48, height: 48 });
    win.destroy();
  });

  await test('the icon option sets the icon; one that gives no image is only a warning', kDeadline, () => {
    const win = new Window({ show: false, icon: image(32, 16) });
    assert.deepStrictEqual(desktop.windowIcons(win).big, { width: 32, height: 16 });
    win.destroy();
    for (const icon of ['/no/such/icon.png', 42, {}]) {
      const plain = new Window({ show: false, icon });
      assert.deepStrictEqual(desktop.windowIcons(plain), { small: null, big: null }, String(icon));
      plain.destroy();
    }
  });

  await test('an icon image lives exactly as long as a window shows it', kDeadline, async () => {
    const turn = () => new Promise((resolve) => setImmediate(resolve));
    const win = new Window({ show: false });
    const shown = new WeakRef(image(16, 16));
    win.setIcon(shown.deref());
    await turn();
    v8Util.requestGarbageCollectionForTesting();
    await turn();
    assert.notStrictEqual(shown.deref(), undefined);
    // Replaced: the window lets it go.
    win.setIcon(image(8, 8));
    await turn();
    v8Util.requestGarbageCollectionForTesting();
    await turn();
    assert.strictEqual(shown.deref(), undefined);
    win.destroy();
  });
}

async function messageHookTests() {
  await test('hooked messages arrive with their raw parameters', kDeadline, () => {
    const win = new Window({ show: false });
    const seen = [];
    assert.strictEqual(win.addMessageHook(WM_USER, () => seen.push('first')), true);
    assert.strictEqual(win.addMessageHook(WM_USER, (wparam, lparam) => {
      seen.push([[...wparam], [...lparam]]);
    }), true);
    assert.strictEqual(win.hasMessageHook(WM_USER), true);
    assert.strictEqual(win.hasMessageHook(WM_USER + 1), false);
    desktop.sendWindowMessage(win, WM_USER, 0x01020304, -2);
    desktop.sendWindowMessage(win, WM_USER + 1, 0, 0);
    // Only the second hook of the id, once; the buffers hold memory order.
    assert.deepStrictEqual(seen, [[[4, 3, 2, 1, 0, 0, 0, 0],
                                   [0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff]]]);
    win.removeMessageHook(WM_USER);
    win.removeMessageHook(WM_USER + 7);
    assert.strictEqual(win.hasMessageHook(WM_USER), false);
    win.addMessageHook(1, () => {});
    win.addMessageHook(2, () => {});
    win.clearMessageHooks();
    assert.deepStrictEqual([win.hasMessageHook(1), win.hasMessageHook(2)], [false, false]);
    win.destroy();
  });

  await test('a hook that destroys its window is safe', kDeadline, () => {
    const win = new Window({ show: false });
    win.addMessageHook(WM_USER, () => win.destroy());
    desktop.sendWindowMessage(win, WM_USER, 0, 0);
    assert.strictEqual(win.isDestroyed(), true);
  });
}

async function argumentTests() {
  await test('members read their arguments by position and type', kDeadline, () => {
    const win = new Window({ show: false });
    // [member, arguments, the message's start]
    const cases = [
      ['setThumbnailToolbarButtons', [], 'The first argument (buttons) must be an array'],
      ['setThumbnailToolbarButtons', [{}], 'The first argument (buttons) must be an array'],
      ['setThumbnailToolbarButtons', [[{ tooltip: 'no icon' }]],
       'The first argument (buttons) must be an array'],
      ['setThumbnailToolbarButtons', [[{ icon: image(4, 4) }, 7]],
       'The first argument (buttons) must be an array'],
      ['setThumbnailToolbarButtons', [[{ icon: null }]], 'The first argument (buttons)'],
      ['setTaskbarProgress', ['half'], 'The first argument (progress) must be a number'],
      ['setTaskbarProgress', [], 'The first argument (progress) must be a number'],
      ['setTaskbarOverlayIcon', [42, 'x'], 'The first argument (overlay)'],
      ['setTaskbarOverlayIcon', [null, 5], 'The second argument (description) must be a string'],
      ['setTaskbarThumbnailClip', [{ x: 1, y: 2 }], 'The first argument (region) must be an object'],
      ['setTaskbarThumbnailTooltip', [3], 'The first argument (tooltip) must be a string'],
      ['setTaskbarIdentity', ['notes'], 'The first argument (identity) must be an object'],
      ['setIcon', [{}], 'The first argument (icon) must be a NativeImage or a path'],
      ['setIcon', [], 'The first argument (icon) must be a NativeImage or a path'],
      ['addMessageHook', [-1, () => {}], 'The first argument (message) must be an integer'],
      ['addMessageHook', [2 ** 32, () => {}], 'The first argument (message) must be an integer'],
      ['addMessageHook', [1.5, () => {}], 'The first argument (message) must be an integer'],
      ['addMessageHook', ['1', () => {}], 'The first argument (message) must be an integer'],
      ['addMessageHook', [1, 'f'], 'The second argument (callback) must be a function'],
      ['hasMessageHook', [], 'The first argument (message) must be an integer'],
      ['removeMessageHook', [NaN], 'The first argument (message) must be an integer'],
    ];
    for (const [member, args, message] of cases) {
      assert.throws(() => win[member](...args),
                    (error) => error instanceof TypeError && error.message.startsWith(message),
                    `${member}(${args.map(String)})`);
    }
    // A refused hook leaves the map as it was.
    assert.strictEqual(win.hasMessageHook(1), false);
    // A path that gives no image is an Error, and the icon stays.
    assert.throws(() => win.setIcon('/no/such/icon.png'),
                  (error) => !(error instanceof TypeError) && /Could not load an image/.test(error.message));
    // On something that is not a window, and on a destroyed window.
    assert.throws(() => win.setTaskbarProgress.call({}, 0.5),
                  /receiver is not an instance of the class Window/);
    win.destroy();
    assert.throws(() => win.addMessageHook(1, () => {}), /Object has been destroyed/);
    assert.throws(() => win.setIcon(image(4, 4)), /Object has been destroyed/);
    // A getter that destroys the window while its buttons are read.
    const other = new Window({ show: false });
    const button = { get icon() { other.destroy(); return image(4, 4); } };
    assert.throws(() => other.setThumbnailToolbarButtons([button]),
                  (error) => error instanceof TypeError && error.message === 'Object has been destroyed');
    const identity = { get appId() { other2.destroy(); return 'x'; } };
    const other2 = new Window({ show: false });
    other2.setTaskbarIdentity(identity);
    assert.strictEqual(other2.isDestroyed(), true);
    const other3 = new Window({ show: false });
    other3.setTaskbarProgress(0.5, { get mode() { other3.destroy(); return 'paused'; } });
    assert.strictEqual(other3.isDestroyed(), true);
    const overlay = new Window({ show: false, titleBarStyle: 'hidden', titleBarOverlay: true });
    assert.throws(() => overlay.setTitleBarOverlay({ get color() { overlay.destroy(); return 'red'; } }),
                  /Object has been destroyed/);
  });
}

app.launchedPromise().then(async () => {
  await taskbarTests();
  await iconTests();
  await messageHookTests();
  await argumentTests();
  app.lifecycleOperation(process.exitCode ?? 0);
});
