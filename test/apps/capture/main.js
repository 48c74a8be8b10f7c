// What a page shows, seen from a main script: capturePage of the whole view,
// of a rectangle of it and of a rectangle outside it, at a display scale,
// of a hidden page with and without stayHidden; the frame subscription's
// frames as the page changes, whole or only the dirty part, a second
// subscription replacing the first and the end of it. Real renderers show
// every page. The tests run under node:test inside the main process, with
// the desktop's displays changed through the test controls.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { once } = require('node:events');
const { app, BrowsingWindow } = require('vornelle');
const { closeWindow } = require('../support/windows.js');

const desktop = process._linkedBinding('vornelle_desktop_test_control');
const kDeadline = { timeout: 30000 };

// A page of one colour (rgb), which says when its visibility changes.
function colourPage(rgb) {
  return 'data:text/html,' + encodeURIComponent(
    `<body style="background-color: rgb(${rgb})">x<script>` +
    'document.addEventListener("visibilitychange", () =>' +
    '  console.log("visibility " + document.visibilityState));</script>');
}

async function openPage(rgb, options = {}) {
  const win = new BrowsingWindow({ show: true, width: 200, height: 120, ...options });
  const stopped = once(win.contents, 'did-stop-loading');
  win.contents.loadUrl(colourPage(rgb));
  await stopped;
  return win;
}

// The first pixel of `image` as [r, g, b, a].
function firstPixel(image) {
  const bitmap = image.toBitmap();
  return [bitmap[2], bitmap[1], bitmap[0], bitmap[3]];
}

// The view's size in DIPs, as the page sees it.
async function viewSize(contents) {
  const [width, height] = await contents.mainFrame.executeJavaScript('[innerWidth, innerHeight]');
  return { width, height };
}

// Resolves with the next `count` frames a subscription hands over.
function frameQueue() {
  const frames = [];
  const waiters = [];
  const callback = (image, rect) => {
    frames.push({ size: image.getSize(), rect, pixel: firstPixel(image) });
    while (waiters.length && waiters[0].count <= frames.length)
      waiters.shift().resolve();
  };
  const next = (count = 1) => {
    const wanted = frames.length + count;
    return new Promise((resolve) => waiters.push({ count: wanted, resolve }))
      .then(() => frames[wanted - 1]);
  };
  return { frames, callback, next };
}

async function captureTests() {
  await test('a capture holds the page colour at the view size, or a rectangle of it', kDeadline, async () => {
    const win = await openPage('255, 0, 0');
    const size = await viewSize(win.contents);
    assert.ok(size.width > 60 && size.height > 40, JSON.stringify(size));
    // A capture counts from its start until its image is made.
    assert.strictEqual(win.contents.isBeingCaptured(), false);
    const capturing = win.contents.capturePage();
    assert.strictEqual(win.contents.isBeingCaptured(), true);
    const whole = await capturing;
    assert.strictEqual(win.contents.isBeingCaptured(), false);
    assert.deepStrictEqual(whole.getSize(), size);
    assert.deepStrictEqual(firstPixel(whole), [255, 0, 0, 255]);
    // An empty rectangle is the whole view.
    const empty = await win.contents.capturePage({ x: 0, y: 0, width: 0, height: 0 });
    assert.deepStrictEqual(empty.getSize(), size);
    // [rectangle, the size captured]
    const cases = [
      [{ x: 10, y: 5, width: 30, height: 20 }, { width: 30, height: 20 }],
      // Cut to the view: only the part inside it is captured.
      [{ x: size.width - 10, y: size.height - 4, width: 50, height: 50 }, { width: 10, height: 4 }],
      [{ x: -5, y: 0, width: 15, height: 8 }, { width: 10, height: 8 }],
    ];
    for (const [rect, expected] of cases) {
      const image = await win.contents.capturePage(rect);
      assert.deepStrictEqual(image.getSize(), expected, JSON.stringify(rect));
      assert.deepStrictEqual(firstPixel(image), [255, 0, 0, 255]);
    }
    // Wholly outside the view: nothing to show.
    for (const rect of [{ x: 5000, y: 0, width: 20, height: 20 },
                        { x: 0, y: -100, width: 20, height: 20 }]) {
      const outside = await win.contents.capturePage(rect);
      assert.strictEqual(outside.isEmpty(), true, JSON.stringify(rect));
    }
    // The page's colour changes what is captured.
    await win.contents.mainFrame.executeJavaScript('document.body.style.backgroundColor = "rgb(0, 0, 255)"');
    assert.deepStrictEqual(firstPixel(await win.contents.capturePage()), [0, 0, 255, 255]);
    await closeWindow(win);
  });

  await test('a display scale above 1 captures physical pixels', kDeadline, async () => {
    desktop.resetDisplays();
    desktop.updateDisplay(1, { scaleFactor: 2 });
    try {
      const win = await openPage('0, 128, 0');
      const image = await win.contents.capturePage({ x: 0, y: 0, width: 30, height: 20 });
      assert.deepStrictEqual(image.getSize(), { width: 60, height: 40 });
      assert.deepStrictEqual(firstPixel(image), [0, 128, 0, 255]);
      desktop.updateDisplay(1, { scaleFactor: 1.5 });
      const odd = await win.contents.capturePage({ x: 0, y: 0, width: 11, height: 7 });
      assert.deepStrictEqual(odd.getSize(), { width: 17, height: 11 }, 'rounded up');
      await closeWindow(win);
    } finally {
      desktop.resetDisplays();
    }
  });

  await test('a hidden page is captured; it stays hidden only when asked', kDeadline, async () => {
    const win = await openPage('0, 0, 255', { show: false, page: { visible: false } });
    assert.strictEqual(await win.contents.mainFrame.executeJavaScript('document.visibilityState'), 'hidden');
    const heard = [];
    win.contents.on('console-message', (event, { message }) => heard.push(message));
    const quiet = await win.contents.capturePage(undefined, { stayHidden: true });
    assert.deepStrictEqual(firstPixel(quiet), [0, 0, 255, 255]);
    // The page answers in order: had it seen a change, it would say so first.
    assert.strictEqual(await win.contents.mainFrame.executeJavaScript('document.visibilityState'), 'hidden');
    assert.deepStrictEqual(heard, []);

    const hiddenAgain = new Promise((resolve) => win.contents.on('console-message', (event, { message }) => {
      if (message === 'visibility hidden')
        resolve();
    }));
    const shown = await win.contents.capturePage({ x: 0, y: 0, width: 4, height: 4 });
    assert.deepStrictEqual(shown.getSize(), { width: 4, height: 4 });
    await hiddenAgain;
    assert.deepStrictEqual(heard, ['visibility visible', 'visibility hidden']);
    await closeWindow(win);
  });

  await test('capturePage rejects what is not a rectangle or options', kDeadline, async () => {
    const win = await openPage('10, 20, 30');
    // [arguments, the rejection]
    const cases = [
      [['x'], /^TypeError: The first argument \(rect\) must be a rectangle/],
      [[{ x: 1, y: 2 }], /^TypeError: The first argument \(rect\) must be a rectangle/],
      [[undefined, 5], /^TypeError: The second argument \(options\) must be an object/],
      [[undefined, { stayHidden: 'yes' }], /^TypeError: The second argument \(options\)/],
    ];
    for (const [args, expected] of cases)
      await assert.rejects(win.contents.capturePage(...args), expected, JSON.stringify(args));
    // Options count only as the second of two arguments.
    const three = await win.contents.capturePage({ x: 0, y: 0, width: 2, height: 2 }, 5, 6);
    assert.deepStrictEqual(three.getSize(), { width: 2, height: 2 });
    const contents = win.contents;
    await closeWindow(win);
    // A destroyed page's members throw as every member does.
    assert.throws(() => contents.capturePage(), /destroyed/);
  });

  await test('a subscription gets frames as the page changes, whole or only the dirty part', kDeadline, async () => {
    const win = await openPage('255, 255, 0');
    const contents = win.contents;
    const size = await viewSize(contents);
    const whole = frameQueue();
    contents.beginFrameSubscription(whole.callback);
    const first = await whole.next();
    assert.deepStrictEqual(first.size, size);
    assert.deepStrictEqual(first.rect, { x: 0, y: 0, ...size });
    assert.deepStrictEqual(first.pixel, [255, 255, 0, 255]);

    // A change of the document's tree makes a frame; a colour change one of
    // the new colour.
    let frame = whole.next();
    await contents.mainFrame.executeJavaScript('document.body.append("more"); 1');
    await frame;
    await contents.mainFrame.executeJavaScript('document.body.style.backgroundColor = "rgb(0, 255, 255)"; 1');
    do
      frame = await whole.next();
    while (frame.pixel[0] !== 0);
    assert.deepStrictEqual(frame.pixel, [0, 255, 255, 255]);

    // A new size: frames of the old size are dropped, and one of the new
    // size follows.
    win.setContentSize(size.width + 40, size.height + 20);
    const grown = await viewSize(contents);
    assert.deepStrictEqual(grown, { width: size.width + 40, height: size.height + 20 });
    do
      frame = await whole.next();
    while (frame.size.width !== grown.width);
    assert.deepStrictEqual(frame.size, grown);
    assert.deepStrictEqual(frame.rect, { x: 0, y: 0, ...grown });
    const sizes = whole.frames.map(({ size: s }) => `${s.width}x${s.height}`);
    assert.ok(sizes.every((s) => s === `${size.width}x${size.height}` || s === `${grown.width}x${grown.height}`),
              sizes.join(' '));

    // Only the dirty part: the image is the content rectangle's.
    const dirty = frameQueue();
    contents.beginFrameSubscription(true, dirty.callback);
    const part = await dirty.next();
    assert.deepStrictEqual(part.size, { width: part.rect.width, height: part.rect.height });
    assert.deepStrictEqual(part.size, grown);
    contents.endFrameSubscription();
    await closeWindow(win);
  });

  await test('a second subscription replaces the first, and ending stops frames', kDeadline, async () => {
    const win = await openPage('1, 2, 3');
    const contents = win.contents;
    const replaced = frameQueue();
    contents.beginFrameSubscription(false, replaced.callback);
    await replaced.next();
    const current = frameQueue();
    contents.beginFrameSubscription(current.callback);
    await current.next();
    // A call that does not convert changes nothing.
    assert.throws(() => contents.beginFrameSubscription('x', replaced.callback), TypeError);
    const before = replaced.frames.length;
    let frame = current.next();
    await contents.mainFrame.executeJavaScript('document.body.append("a"); 1');
    await frame;
    assert.strictEqual(replaced.frames.length, before);

    contents.endFrameSubscription();
    contents.endFrameSubscription();  // nothing to end: no error
    const ended = current.frames.length;
    // A witness subscription sees the change the ended one no longer gets.
    const witness = frameQueue();
    contents.beginFrameSubscription(witness.callback);
    await witness.next();
    frame = witness.next();
    await contents.mainFrame.executeJavaScript('document.body.append("b"); 1');
    await frame;
    assert.strictEqual(current.frames.length, ended);
    contents.endFrameSubscription();

    // A callback may end its own subscription: it hears no more.
    const once_ = frameQueue();
    contents.beginFrameSubscription((image, rect) => {
      once_.callback(image, rect);
      contents.endFrameSubscription();
    });
    await once_.next();
    frame = witness.next();
    contents.beginFrameSubscription(witness.callback);
    await frame;
    assert.strictEqual(once_.frames.length, 1);
    contents.endFrameSubscription();
    await closeWindow(win);
  });
}

app.launchedPromise().then(async () => {
  await captureTests();
  app.lifecycleOperation(process.exitCode ?? 0);
});
