// The screen and the native theme seen from a main script: displays and
// their descriptions, points and rectangles between screen pixels and DIPs,
// the display events when the desktop's test controls add, remove and change
// displays, and the theme's answers and "updated" events when the test
// controls change the system's theme. Runs under node:test inside the main
// process (started with --engine-test-control); the application exits
// non-zero when a test fails.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { once } = require('node:events');
const { app, createScreen, nativeTheme, Window } = require('vornelle');

const desktop = process._linkedBinding('vornelle_desktop_test_control');
// A full garbage collection, to show what keeps screens alive.
require('node:v8').setFlagsFromString('--expose-gc');
const collectGarbage = require('node:vm').runInNewContext('gc');
const kDeadline = { timeout: 20000 };

// Before the application is ready there is no screen.
let earlyError = null;
let earlyResult;
try {
  earlyResult = createScreen();
} catch (error) {
  earlyError = error;
}

const kDescriptionKeys = [
  'accelerometerSupport', 'bounds', 'colorDepth', 'colorSpace',
  'depthPerComponent', 'detected', 'displayFrequency', 'id', 'internal',
  'label', 'maximumCursorSize', 'monochrome', 'nativeOrigin', 'rotation',
  'scaleFactor', 'size', 'workArea', 'workAreaSize', 'touchSupport',
];

// Collects `name` events of `emitter` until `count` arrived.
function collect(emitter, name, count) {
  return new Promise((resolve) => {
    const seen = [];
    const listener = (_event, ...args) => {
      seen.push(args);
      if (seen.length === count) {
        emitter.off(name, listener);
        resolve(seen);
      }
    };
    emitter.on(name, listener);
  });
}

async function screenTests() {
  await test('the screen is made only once the application is ready', kDeadline, () => {
    assert.ok(earlyError instanceof Error && !(earlyError instanceof TypeError));
    assert.match(earlyError.message, /after the application is ready/);
    assert.strictEqual(earlyResult, undefined);
    const first = createScreen();
    const second = createScreen();
    assert.notStrictEqual(first, second);
    assert.strictEqual(typeof first.on, 'function');
  });

  await test('displays are described with every property in order', kDeadline, () => {
    desktop.resetDisplays();
    const screen = createScreen();
    const primary = screen.primaryDisplay();
    assert.deepStrictEqual(Object.keys(primary), kDescriptionKeys);
    assert.deepStrictEqual(primary.bounds, { x: 0, y: 0, width: 1920, height: 1080 });
    assert.deepStrictEqual(primary.workArea, { x: 0, y: 0, width: 1920, height: 1040 });
    assert.deepStrictEqual(primary.size, { width: 1920, height: 1080 });
    assert.deepStrictEqual(primary.workAreaSize, { width: 1920, height: 1040 });
    assert.strictEqual(primary.scaleFactor, 1);
    assert.strictEqual(primary.rotation, 0);
    assert.strictEqual(primary.internal, false);
    assert.ok(['available', 'unavailable', 'unknown'].includes(primary.touchSupport));

    desktop.addDisplay({ id: 7, bounds: { x: 1920, y: 0, width: 2560, height: 1440 },
                         workArea: { x: 1920, y: 0, width: 2560, height: 1400 },
                         scaleFactor: 2, rotation: 90 });
    const all = screen.allDisplays();
    assert.deepStrictEqual(all.map((d) => d.id), [1, 7]);
    const second = all[1];
    // DIP size is the pixel size over the scale; the origin stays.
    assert.deepStrictEqual(second.bounds, { x: 1920, y: 0, width: 1280, height: 720 });
    assert.deepStrictEqual(second.nativeOrigin, { x: 1920, y: 0 });
    assert.strictEqual(second.scaleFactor, 2);
    assert.strictEqual(second.rotation, 90);

    // [query, argument, id of the display expected]
    const cases = [
      ['displayNearestPoint', { x: 10, y: 10 }, 1],
      ['displayNearestPoint', { x: 2000, y: 100 }, 7],
      ['displayNearestPoint', { x: 99999, y: -5 }, 7],
      ['displayMatchingRect', { x: 1800, y: 0, width: 300, height: 100 }, 7],
      ['displayMatchingRect', { x: 100, y: 100, width: 10, height: 10 }, 1],
    ];
    for (const [query, argument, id] of cases)
      assert.strictEqual(screen[query](argument).id, id, `${query} ${JSON.stringify(argument)}`);
    desktop.resetDisplays();
  });

  await test('points and rectangles convert between pixels and DIPs', kDeadline, () => {
    desktop.resetDisplays();
    desktop.addDisplay({ id: 9, bounds: { x: 1920, y: 0, width: 2000, height: 1000 },
                         scaleFactor: 2 });
    const screen = createScreen();
    // [method, arguments, expected]
    const cases = [
      ['pointDipToScreen', [{ x: 10.5, y: -10.5 }], { x: 11, y: -11 }],
      ['pointDipToScreen', [{ x: 10.4, y: 10.6 }], { x: 10, y: 11 }],
      ['pointDipToScreen', [{ x: 1930, y: 10 }], { x: 1940, y: 20 }],
      // Fractions are kept on the way to DIPs.
      ['pointScreenToDip', [{ x: 1921, y: 3 }], { x: 1920.5, y: 1.5 }],
      ['pointScreenToDip', [{ x: 5.25, y: 6.75 }], { x: 5.25, y: 6.75 }],
      ['rectScreenToDip', [null, { x: 1920, y: 0, width: 200, height: 100 }],
       { x: 1920, y: 0, width: 100, height: 50 }],
      ['rectDipToScreen', [undefined, { x: 1920, y: 0, width: 100, height: 50 }],
       { x: 1920, y: 0, width: 200, height: 100 }],
      // A negative width counts as 0.
      ['rectDipToScreen', [null, { x: 1920, y: 0, width: -40, height: 50 }],
       { x: 1920, y: 0, width: 0, height: 100 }],
    ];
    for (const [method, args, expected] of cases)
      assert.deepStrictEqual(screen[method](...args), expected, `${method} ${JSON.stringify(args)}`);

    // With a window, its display's scale counts, wherever the rectangle is.
    const win = new Window({ show: false, x: 1940, y: 20, width: 200, height: 100 });
    assert.deepStrictEqual(screen.rectDipToScreen(win, { x: 0, y: 0, width: 10, height: 10 }).width, 20);
    win.destroy();
    desktop.resetDisplays();
  });

  await test('bad arguments and receivers throw a TypeError', kDeadline, () => {
    const screen = createScreen();
    const closed = new Window({ show: false });
    closed.destroy();
    // [method, arguments, the message's start]
    const cases = [
      ['displayNearestPoint', [{ x: 1 }], 'The first argument (point)'],
      ['displayNearestPoint', [], 'The first argument (point)'],
      ['pointScreenToDip', ['1,2'], 'The first argument (point)'],
      ['pointDipToScreen', [{ x: '1', y: 2 }], 'The first argument (point)'],
      ['displayMatchingRect', [{ x: 1, y: 2, width: 3 }], 'The first argument (rect)'],
      ['rectScreenToDip', [{}, { x: 0, y: 0, width: 1, height: 1 }], 'The first argument (window)'],
      ['rectDipToScreen', [closed, { x: 0, y: 0, width: 1, height: 1 }], 'The first argument (window)'],
      ['rectDipToScreen', [null, null], 'The second argument (rect)'],
    ];
    for (const [method, args, message] of cases) {
      assert.throws(() => screen[method](...args),
                    (error) => error instanceof TypeError && error.message.startsWith(message),
                    `${method}(${args.map(String)})`);
    }
    assert.throws(() => screen.allDisplays.call({}),
                  /receiver is not an instance of the class Screen/);
    assert.throws(() => screen.cursorPosition.call(nativeTheme), TypeError);
  });

  await test('the cursor position is in DIPs', kDeadline, () => {
    desktop.resetDisplays();
    desktop.addDisplay({ id: 3, bounds: { x: 1920, y: 0, width: 1000, height: 1000 },
                         scaleFactor: 2 });
    desktop.setCursorPosition(1960, 40);
    assert.deepStrictEqual(createScreen().cursorPosition(), { x: 1940, y: 20 });
    desktop.setCursorPosition(0, 0);
    desktop.resetDisplays();
  });

  await test('display changes become events on every screen, later, in order', kDeadline, async () => {
    desktop.resetDisplays();
    const first = createScreen();
    const second = createScreen();
    const added = [collect(first, 'display-added', 1), collect(second, 'display-added', 1)];
    let early = false;
    first.once('display-added', () => { early = true; });
    desktop.addDisplay({ id: 21, bounds: { x: -1000, y: 0, width: 1000, height: 800 } });
    // Never from inside the desktop's change.
    assert.strictEqual(early, false);
    for (const [[display]] of await Promise.all(added)) {
      assert.strictEqual(display.id, 21);
      assert.deepStrictEqual(Object.keys(display), kDescriptionKeys);
    }

    const changed = collect(first, 'display-metrics-changed', 1);
    desktop.updateDisplay(21, { workArea: { x: -1000, y: 0, width: 1000, height: 700 },
                                scaleFactor: 2 });
    const [[display, names]] = await changed;
    assert.strictEqual(display.id, 21);
    assert.deepStrictEqual(names, ['bounds', 'workArea', 'scaleFactor']);

    const rotated = collect(first, 'display-metrics-changed', 1);
    desktop.updateDisplay(21, { rotation: 180 });
    assert.deepStrictEqual((await rotated)[0][1], ['rotation']);

    desktop.addDisplay({ id: 22, bounds: { x: 0, y: 1080, width: 800, height: 600 } });
    await once(first, 'display-added');
    // Resetting removes both added displays: one event each, in list order.
    const removed = collect(first, 'display-removed', 2);
    desktop.resetDisplays();
    assert.deepStrictEqual((await removed).map(([d]) => d.id), [21, 22]);
  });

  await test('a screen held only by its listeners hears display changes, and goes once unheard', kDeadline, async () => {
    desktop.resetDisplays();
    // [how the listener is added, how it is taken away again]
    const cases = [
      [(screen, listener) => screen.on('display-added', listener),
       (screen, listener) => screen.off('display-added', listener)],
      [(screen, listener) => screen.prependOnceListener('display-added', listener),
       (screen) => screen.removeAllListeners()],
      [(screen, listener) => screen.once('display-added', listener), null],
    ];
    let id = 30;
    for (const [listen, unlisten] of cases) {
      id += 1;
      let heard;
      const arrived = new Promise((resolve) => { heard = resolve; });
      let screenRef;
      let listener;
      (() => {
        const screen = createScreen();
        screenRef = new WeakRef(screen);
        listener = (_event, display) => heard(display.id);
        listen(screen, listener);
      })();
      // Only its listener leads to the screen now.
      await new Promise((resolve) => setImmediate(resolve));
      collectGarbage();
      collectGarbage();
      desktop.addDisplay({ id, bounds: { x: -2000, y: 0, width: 500, height: 500 } });
      assert.strictEqual(await arrived, id);
      desktop.resetDisplays();
      assert.ok(screenRef.deref(), 'alive while listened');
      // Nobody listening any more: the collector may take the screen.
      unlisten?.(screenRef.deref(), listener);
      await new Promise((resolve) => setImmediate(resolve));
      collectGarbage();
      collectGarbage();
      assert.strictEqual(screenRef.deref(), undefined, `case ${id}`);
    }
  });
}

async function themeTests() {
  await test('the theme source starts at "system" and takes the three words', kDeadline, async () => {
    desktop.resetTheme();
    assert.strictEqual(nativeTheme.themeSource, 'system');
    assert.strictEqual(nativeTheme.usesDarkColors, false);

    const updates = [];
    const listener = () => updates.push(nativeTheme.usesDarkColors);
    nativeTheme.on('updated', listener);
    nativeTheme.themeSource = 'dark';
    // The answer changes at once; the event comes later.
    assert.strictEqual(nativeTheme.usesDarkColors, true);
    assert.deepStrictEqual(updates, []);
    await once(nativeTheme, 'updated');
    assert.deepStrictEqual(updates, [true]);
    // The same word again changes nothing and emits nothing.
    nativeTheme.themeSource = 'dark';
    nativeTheme.themeSource = 'light';
    await once(nativeTheme, 'updated');
    assert.deepStrictEqual(updates, [true, false]);
    // Light on a light system: the answer stays, no event.
    nativeTheme.themeSource = 'system';
    assert.strictEqual(nativeTheme.themeSource, 'system');
    await new Promise((resolve) => setImmediate(resolve));
    assert.deepStrictEqual(updates, [true, false]);
    nativeTheme.off('updated', listener);

    for (const value of ['Dark', '', 'SYSTEM', 1, null, undefined, {}]) {
      nativeTheme.themeSource = 'light';
      assert.throws(() => { nativeTheme.themeSource = value; },
                    (error) => error instanceof TypeError && /themeSource must be one of/.test(error.message),
                    String(value));
      assert.strictEqual(nativeTheme.themeSource, 'light');
    }
    nativeTheme.themeSource = 'system';
  });

  await test('the system theme settings show in the answers and emit "updated"', kDeadline, async () => {
    desktop.resetTheme();
    // [settings, property, expected]
    const cases = [
      [{ darkMode: true }, 'usesDarkColors', true],
      [{ darkMode: false }, 'usesDarkColors', false],
      [{ moreContrast: true }, 'prefersMoreContrast', true],
      [{ reducedTransparency: true }, 'prefersReducedTransparency', true],
      [{ systemSurfacesDark: true }, 'systemSurfacesUseDarkColors', true],
      [{ forcedColors: true, highContrastDark: true }, 'usesDarkHighContrast', true],
      [{ forcedColors: true, highContrastDark: false }, 'usesDarkHighContrast', false],
      [{ forcedColors: true }, 'inForcedColors', true],
      [{ forcedColors: false }, 'usesDarkHighContrast', false],
    ];
    for (const [settings, property, expected] of cases) {
      const updated = once(nativeTheme, 'updated');
      desktop.setSystemTheme(settings);
      await updated;
      assert.strictEqual(nativeTheme[property], expected, JSON.stringify(settings));
    }
    // Forced colours win over a dark source, and the dark answer does not
    // change, so nothing is announced.
    desktop.setSystemTheme({ forcedColors: true, darkMode: false });
    await once(nativeTheme, 'updated');
    let announced = false;
    nativeTheme.once('updated', () => { announced = true; });
    nativeTheme.themeSource = 'dark';
    assert.strictEqual(nativeTheme.usesDarkColors, false);
    await new Promise((resolve) => setImmediate(resolve));
    assert.strictEqual(announced, false);
    nativeTheme.removeAllListeners('updated');
    nativeTheme.themeSource = 'system';
    desktop.resetTheme();
  });

  await test('theme properties refuse another receiver', kDeadline, () => {
    const getter = Object.getOwnPropertyDescriptor(
        Object.getPrototypeOf(nativeTheme), 'usesDarkColors')?.get ??
        Object.getOwnPropertyDescriptor(nativeTheme, 'usesDarkColors')?.get;
    if (getter)
      assert.throws(() => getter.call({}), TypeError);
    assert.throws(() => Reflect.get(nativeTheme, 'themeSource', {}), TypeError);
  });
}

app.launchedPromise().then(async () => {
  await screenTests();
  await themeTests();
  app.lifecycleOperation(process.exitCode ?? 0);
});
