// Script windows seen from a main script: construction, the register, the
// members through their argument rules, the events in the order the
// window's operations produce them, closing and destruction, and the
// parent relation. The tests run under node:test inside the main process;
// the application exits non-zero when one fails.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { once, EventEmitter } = require('node:events');
const { app, Window } = require('vornelle');

// Every event a window can emit: a recorder lists them in order.
const kEvents = [
  'close', 'closed', 'blur', 'focus', 'show', 'hide', 'maximize',
  'unmaximize', 'minimize', 'restore', 'will-resize', 'resize', 'resized',
  'will-move', 'move', 'moved', 'enter-full-screen', 'leave-full-screen',
  'always-on-top-changed',
];

function record(win) {
  const seen = [];
  for (const name of kEvents)
    win.on(name, () => seen.push(name));
  return seen;
}

// Each test's deadline fails it instead of letting it hang.
const kDeadline = { timeout: 20000 };

async function windowTests() {
  await test('Window is an EventEmitter class with a register', kDeadline, () => {
    assert.throws(() => Window({}), TypeError);
    const first = new Window({ show: false });
    const second = new Window({ show: false, title: 'second' });
    assert.ok(first instanceof Window && first instanceof EventEmitter);
    assert.strictEqual(Object.getPrototypeOf(first), Window.prototype);
    assert.strictEqual(first.constructor, Window);
    assert.ok(Number.isInteger(first.id) && second.id > first.id);
    assert.strictEqual(Window.fromId(first.id), first);
    assert.strictEqual(Window.fromId(-5), null);
    assert.throws(() => Window.fromId('1'),
                  /^TypeError: The first argument \(id\) must be an integer$/);
    const all = Window.getAllWindows();
    assert.ok(all.includes(first) && all.includes(second));
    assert.strictEqual(second.getTitle(), 'second');

    class Tool extends Window {}
    const tool = new Tool({ show: false });
    assert.ok(tool instanceof Tool && tool instanceof Window);
    for (const win of [first, second, tool])
      win.destroy();
    assert.deepStrictEqual(
        Window.getAllWindows().filter((w) => [first, second, tool].includes(w)),
        []);
  });

  await test('bad options throw a TypeError and make no window', kDeadline, () => {
    const before = Window.getAllWindows().length;
    for (const options of [1, 'x', [], () => {}, { parent: {} }, { parent: 3 }]) {
      assert.throws(() => new Window(options),
                    (error) => error instanceof TypeError &&
                               /^The first argument \(options\)/.test(error.message),
                    String(options));
    }
    assert.strictEqual(Window.getAllWindows().length, before);
    // A key whose value has the wrong type counts as absent.
    const plain = new Window({ show: false });
    const win = new Window({ show: false, width: 'wide', title: 7 });
    assert.deepStrictEqual(win.getSize(), [800, 600]);
    assert.strictEqual(win.getTitle(), plain.getTitle());
    win.destroy();
    plain.destroy();
  });

  await test('members read their arguments by position and type', kDeadline, () => {
    const win = new Window({ show: false });
    // [member, arguments, the message's start]
    const cases = [
      ['setEnabled', [], 'The first argument (flag) must be a boolean'],
      ['setResizable', ['yes'], 'The first argument (flag) must be a boolean'],
      ['setFullScreen', [1], 'The first argument (flag) must be a boolean'],
      ['setBounds', [{ x: 1, y: 2, width: 3 }],
       'The first argument (bounds) must be an object with finite numbers'],
      ['setBounds', [{ x: 1, y: 2, width: 3, height: 4 }, 'no'],
       'The second argument (animate) must be a boolean'],
      ['setSize', [100], 'The second argument (height) must be a finite number'],
      ['setSize', [NaN, 100], 'The first argument (width) must be a finite number'],
      ['setPosition', ['1', 2], 'The first argument (x) must be a finite number'],
      ['setContentSize', [1, Infinity],
       'The second argument (height) must be a finite number'],
      ['setMinimumSize', [{}, 1], 'The first argument (width) must be a finite number'],
      ['setTitle', [5], 'The first argument (title) must be a string'],
      ['setOpacity', ['0.5'], 'The first argument (opacity) must be a number'],
      ['setAlwaysOnTop', [true, 3], 'The second argument (level) must be a string'],
      ['setBackgroundColor', [0xff0000], 'The first argument (color) must be a string'],
      ['setParentWindow', [{}], 'The first argument (parent) must be a live Window or null'],
      ['setIgnoreMouseEvents', [], 'The first argument (ignore) must be a boolean'],
      ['setIgnoreMouseEvents', [true, true], 'The second argument (options) must be an object'],
      ['setIgnoreMouseEvents', [true, []], 'The second argument (options) must be an object'],
      ['setFocusable', [0], 'The first argument (flag) must be a boolean'],
      ['moveAbove', [7], 'The first argument (mediaSourceId) must be a string'],
      ['setContentProtection', ['on'], 'The first argument (flag) must be a boolean'],
      ['setBackgroundMaterial', [null], 'The first argument (material) must be a string'],
      ['setAspectRatio', ['16/9'], 'The first argument (ratio) must be a number'],
      ['setAspectRatio', [1.5, { width: 10 }],
       'The second argument (extraSize) must be an object with finite numbers width and height'],
      ['setShape', [{ x: 0, y: 0, width: 1, height: 1 }],
       'The first argument (rects) must be an array of objects with finite numbers'],
      ['setShape', [[{ x: 0, y: 0, width: 1, height: 1 }, { x: 0, y: 0, width: 'w', height: 1 }]],
       'The first argument (rects) must be an array of objects with finite numbers'],
    ];
    for (const [member, args, message] of cases) {
      assert.throws(() => win[member](...args),
                    (error) => error instanceof TypeError &&
                               error.message.startsWith(message),
                    `${member}(${args.map(String)})`);
    }
    // A member called on something that is not a window.
    assert.throws(() => win.getBounds.call({}),
                  /receiver is not an instance of the class Window/);
    win.destroy();
  });

  await test('setters and getters agree', kDeadline, () => {
    const win = new Window({ show: false, width: 400, height: 300 });
    // [setter, arguments, getter, expected]
    const cases = [
      ['setTitle', ['T\u00e9st'], 'getTitle', 'T\u00e9st'],
      ['setSize', [500, 350], 'getSize', [500, 350]],
      ['setSize', [-10, 200], 'getSize', [0, 200], (size) => size[1] === 200],
      ['setPosition', [30, 40], 'getPosition', [30, 40]],
      ['setBounds', [{ x: 10, y: 20, width: 420, height: 310 }], 'getBounds',
       { x: 10, y: 20, width: 420, height: 310 }],
      ['setResizable', [false], 'isResizable', false],
      ['setResizable', [true], 'isResizable', true],
      ['setMovable', [false], 'isMovable', false],
      ['setMinimizable', [false], 'isMinimizable', false],
      ['setMaximizable', [false], 'isMaximizable', false],
      ['setFullScreenAllowed', [false], 'isFullScreenAllowed', false],
      ['setClosable', [false], 'isClosable', false],
      ['setClosable', [true], 'isClosable', true],
      ['setAlwaysOnTop', [true], 'isAlwaysOnTop', true],
      ['setAlwaysOnTop', [false], 'isAlwaysOnTop', false],
      ['setOpacity', [0.25], 'getOpacity', 0.25],
      ['setOpacity', [NaN], 'getOpacity', 1],
      ['setBackgroundColor', ['#336699'], 'getBackgroundColor', '#336699'],
      ['setMinimumSize', [200, 150], 'getMinimumSize', [200, 150]],
      ['setMaximumSize', [900, 700], 'getMaximumSize', [900, 700]],
      ['setFocusable', [false], 'isFocusable', false],
      ['setFocusable', [true], 'isFocusable', true],
      ['setContentProtection', [true], 'isContentProtected', true],
      ['setContentProtection', [false], 'isContentProtected', false],
    ];
    for (const [setter, args, getter, expected, check] of cases) {
      win[setter](...args);
      const got = win[getter]();
      if (check)
        assert.ok(check(got), `${setter}(${args}) then ${getter}: ${got}`);
      else
        assert.deepStrictEqual(got, expected, `${setter}(${args}) then ${getter}`);
    }
    assert.strictEqual(win.isModal(), false);
    win.destroy();
  });

  await test('the native handle, pass-through, material, ratio and shape', kDeadline, () => {
    const one = new Window({ show: false });
    const two = new Window({ show: false });
    const handles = [one, two].map((win) => win.getNativeWindowHandle());
    for (const handle of handles)
      assert.ok(Buffer.isBuffer(handle) && handle.length === 8);
    assert.notDeepStrictEqual(handles[0], handles[1]);
    assert.deepStrictEqual(one.getNativeWindowHandle(), handles[0]);
    // Accepted forms change nothing a getter of the window reports.
    const before = one.getBounds();
    one.setIgnoreMouseEvents(true, { forward: true });
    one.setIgnoreMouseEvents(false, { forward: 'yes' });
    one.setIgnoreMouseEvents(false);
    one.setBackgroundMaterial('mica');
    one.setBackgroundMaterial('none');
    for (const ratio of [16 / 9, 0, -1, NaN, Infinity])
      one.setAspectRatio(ratio, { width: 10, height: -4 });
    one.setShape([{ x: 0, y: 0, width: 100, height: 50 }]);
    one.setShape([]);
    assert.deepStrictEqual(one.getBounds(), before);
    // A getter that destroys the window stops the member.
    assert.throws(() => one.setIgnoreMouseEvents(true, {
      get forward() { one.destroy(); return true; },
    }), /^TypeError: Object has been destroyed$/);
    assert.throws(() => one.getNativeWindowHandle(), /^TypeError: Object has been destroyed$/);
    two.destroy();
  });

  await test('operations emit their events in order', kDeadline, async () => {
    const win = new Window({ show: false, width: 400, height: 300 });
    const seen = record(win);
    win.show();
    assert.strictEqual(win.isVisible(), true);
    win.maximize();
    assert.strictEqual(win.isMaximized(), true);
    win.unmaximize();
    win.minimize();
    assert.strictEqual(win.isMinimized(), true);
    win.restore();
    assert.strictEqual(win.isNormal(), true);
    win.hide();
    assert.strictEqual(win.isVisible(), false);
    const onTop = [];
    win.on('always-on-top-changed', (event, flag) => onTop.push(flag));
    win.setAlwaysOnTop(true);
    win.setAlwaysOnTop(true);
    win.setAlwaysOnTop(false);
    assert.deepStrictEqual(onTop, [true, false]);
    const filtered = seen.filter((name) => !['move', 'resize', 'focus', 'blur'].includes(name));
    assert.deepStrictEqual(filtered, [
      'show', 'maximize', 'unmaximize', 'minimize', 'restore', 'hide',
      'always-on-top-changed', 'always-on-top-changed',
    ]);
    seen.length = 0;
    win.show();
    win.setBounds({ x: 50, y: 60, width: 410, height: 320 });
    assert.ok(seen.includes('resize') && seen.includes('move'), seen.join());
    seen.length = 0;
    win.setFullScreen(true);
    assert.strictEqual(win.isFullScreen(), true);
    win.setFullScreen(false);
    assert.deepStrictEqual(seen.filter((name) => name.endsWith('full-screen')),
                           ['enter-full-screen', 'leave-full-screen']);
    win.destroy();
  });

  await test('focus and blur arrive after the call that caused them', kDeadline, async () => {
    const one = new Window({ show: false });
    const two = new Window({ show: false });
    one.show();
    await once(one, 'focus');
    assert.strictEqual(one.isFocused(), true);
    const blurred = once(one, 'blur');
    two.show();
    await Promise.all([blurred, once(two, 'focus')]);
    assert.strictEqual(one.isFocused(), false);
    one.destroy();
    two.destroy();
  });

  await test('a prevented close keeps the window; the next one closes it', kDeadline, async () => {
    const win = new Window({ show: true });
    const id = win.id;
    const seen = record(win);
    win.once('close', (event) => event.preventDefault());
    win.close();
    assert.strictEqual(win.isDestroyed(), false);
    assert.strictEqual(Window.fromId(id), win);
    const closed = once(win, 'closed');
    win.close();
    await closed;
    assert.deepStrictEqual(seen.filter((name) => name.startsWith('close')),
                           ['close', 'close', 'closed']);
    assert.strictEqual(win.isDestroyed(), true);
    assert.strictEqual(Window.fromId(id), null);
    assert.throws(() => win.getBounds(), /^TypeError: Object has been destroyed$/);
    win.destroy();
  });

  await test('destroying emits nothing and is final', kDeadline, () => {
    const win = new Window({ show: true });
    const seen = record(win);
    const id = win.id;
    win.destroy();
    assert.deepStrictEqual(seen, []);
    assert.strictEqual(win.isDestroyed(), true);
    assert.strictEqual(Window.fromId(id), null);
    assert.throws(() => win.show(), /^TypeError: Object has been destroyed$/);
    assert.throws(() => win.id, TypeError);
    win.destroy();
  });

  await test('a listener may destroy the window that emits', kDeadline, async () => {
    // [event, what causes it]
    const cases = [
      ['close', (win) => win.close()],
      ['resize', (win) => win.setSize(333, 222)],
      ['maximize', (win) => win.maximize()],
      ['show', (win) => win.show()],
      ['closed', (win) => win.close()],
    ];
    for (const [name, cause] of cases) {
      const win = new Window({ show: name !== 'show' });
      let calls = 0;
      win.on(name, () => {
        calls++;
        win.destroy();
      });
      const closed = once(win, 'closed');
      cause(win);
      if (name === 'closed')
        await closed;
      assert.strictEqual(calls, 1, name);
      assert.strictEqual(win.isDestroyed(), true, name);
    }
    // Script run while a member reads its arguments may destroy the window.
    const hostile = new Window({ show: false });
    assert.throws(() => hostile.setBounds({
      get x() { hostile.destroy(); return 1; }, y: 2, width: 3, height: 4,
    }), /^TypeError: Object has been destroyed$/);
    assert.strictEqual(hostile.isDestroyed(), true);
    // ... or the parent named in the options.
    const parent = new Window({ show: false });
    const before = Window.getAllWindows().length;
    assert.throws(() => new Window({
      parent, show: false, get title() { parent.destroy(); return 't'; },
    }), /^TypeError: The first argument \(options\): parent must be a live Window$/);
    assert.strictEqual(Window.getAllWindows().length, before - 1);
    // Let the native windows' posted deletions run.
    await new Promise((resolve) => setImmediate(resolve));
  });

  await test('parents and children', kDeadline, () => {
    const top = new Window({ show: false });
    const middle = new Window({ show: false, parent: top });
    const bottom = new Window({ show: false });
    // A modal child is shown only with activation.
    const dialog = new Window({ show: false, parent: top, modal: true });
    assert.deepStrictEqual([dialog.isModal(), middle.isModal()], [true, false]);
    dialog.showInactive();
    assert.strictEqual(dialog.isVisible(), false);
    dialog.destroy();
    assert.strictEqual(middle.getParentWindow(), top);
    assert.deepStrictEqual(top.getChildWindows(), [middle]);
    bottom.setParentWindow(middle);
    assert.deepStrictEqual(middle.getChildWindows(), [bottom]);
    // No window becomes its own ancestor; nothing changes.
    for (const [child, parent] of [[top, top], [top, bottom], [top, middle]]) {
      assert.throws(() => child.setParentWindow(parent),
                    (error) => !(error instanceof TypeError) &&
                               /cannot become its own parent/.test(error.message));
    }
    assert.strictEqual(top.getParentWindow(), null);
    assert.deepStrictEqual(top.getChildWindows(), [middle]);
    bottom.setParentWindow(null);
    assert.strictEqual(bottom.getParentWindow(), null);
    assert.deepStrictEqual(middle.getChildWindows(), []);
    // A parent that goes leaves its children without one.
    bottom.setParentWindow(middle);
    middle.destroy();
    assert.strictEqual(bottom.getParentWindow(), null);
    assert.deepStrictEqual(top.getChildWindows(), []);
    top.destroy();
    bottom.destroy();
  });
}

app.launchedPromise().then(async () => {
  await windowTests();
  app.lifecycleOperation(process.exitCode ?? 0);
});
