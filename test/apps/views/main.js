// Script views seen from a main script: the View and ImageView classes, the
// view tree (adding, moving, reordering, removing, the refused cycles),
// flex layouts from options and script layouts laid out in a window,
// image views with their pictures and scales, and a window's content view.
// The tests run under node:test inside the main process; the application
// exits non-zero when one fails.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { once, EventEmitter } = require('node:events');
const { app, Window, View, ImageView, nativeImage } = require('vornelle');

// Each test's deadline fails it instead of letting it hang.
const kDeadline = { timeout: 20000 };

// Resolves once `view` has emitted 'bounds-changed' and `ready()` holds
// (checked after each emission, and once right away). What awaits it may
// run before the rest of the layout that moved `view`: callers wait on the
// last child a layout places.
function boundsSettle(view, ready) {
  return new Promise((resolve) => {
    const check = () => {
      if (!ready())
        return false;
      view.off('bounds-changed', check);
      resolve();
      return true;
    };
    if (!check())
      view.on('bounds-changed', check);
  });
}

// An image of width x height pixels at `scaleFactor`.
function picture(width, height, scaleFactor = 1) {
  return nativeImage.createFromBitmap(Buffer.alloc(width * height * 4, 0x80),
                                      { width, height, scaleFactor });
}

function imageViewOf(image) {
  const view = new ImageView();
  view.setImage(image);
  return view;
}

const rect = (x, y, width, height) => ({ x, y, width, height });

async function viewTests() {
  await test('View and ImageView are EventEmitter classes', kDeadline, () => {
    const plain = new View();
    const image = new ImageView();
    assert.ok(plain instanceof View && plain instanceof EventEmitter);
    assert.ok(image instanceof ImageView && image instanceof View);
    assert.strictEqual(Object.getPrototypeOf(image), ImageView.prototype);
    assert.strictEqual(plain.constructor, View);
    assert.throws(() => View(), TypeError);
    assert.throws(() => ImageView(), TypeError);
    class Panel extends View {}
    const panel = new Panel();
    assert.ok(panel instanceof Panel && panel instanceof View);
    panel.addChildView(plain);
    assert.deepStrictEqual(panel.children, [plain]);
    // A new view: no children, empty bounds, visible.
    assert.deepStrictEqual(image.children, []);
    assert.deepStrictEqual(image.getBounds(), rect(0, 0, 0, 0));
    assert.strictEqual(image.getVisible(), true);
    assert.throws(() => image.setImage.call(plain, null),
                  /receiver is not an instance of the class ImageView/);
    assert.throws(() => plain.getBounds.call({}),
                  /receiver is not an instance of the class View/);
  });

  await test('the view tree: add, move, reorder, remove', kDeadline, () => {
    const names = new Map();
    const make = (name) => {
      const view = name.startsWith('i') ? new ImageView() : new View();
      names.set(view, name);
      return view;
    };
    const [p, q, a, b, c] = ['p', 'q', 'a', 'b', 'c'].map(make);
    const list = (parent) => parent.children.map((v) => names.get(v)).join(' ');
    const image = make('image');
    // [step, p's children after it, q's children after it]
    const steps = [
      [() => p.addChildView(a), 'a', ''],
      [() => p.addChildView(b), 'a b', ''],
      [() => p.addChildView(c, 0), 'c a b', ''],
      [() => p.addChildView(c, 10), 'a b c', ''],
      [() => p.addChildView(b, 0), 'b a c', ''],
      [() => p.addChildView(image, 1), 'b image a c', ''],
      [() => q.addChildView(a), 'b image c', 'a'],
      [() => q.addChildView(b, 0), 'image c', 'b a'],
      [() => p.removeChildView(a), 'image c', 'b a'],
      [() => p.removeChildView(image), 'c', 'b a'],
      [() => p.addChildView(q), 'c q', 'b a'],
    ];
    for (const [step, inP, inQ] of steps) {
      step();
      assert.strictEqual(list(p), inP, String(step));
      assert.strictEqual(list(q), inQ, String(step));
    }
    // A view is never added under itself or its own descendants.
    const before = [list(p), list(q), list(a)];
    for (const [parent, child, message] of [
      [p, p, /cannot be added as a child of itself/],
      [q, p, /of one of its own descendants/],
      [a, p, /of one of its own descendants/],
    ]) {
      assert.throws(() => parent.addChildView(child),
                    (error) => !(error instanceof TypeError) &&
                               message.test(error.message));
    }
    q.addChildView(a);
    assert.deepStrictEqual([list(p), list(q), list(a)], before);
    // Wrong arguments.
    for (const [member, args, message] of [
      ['addChildView', [{}], 'The first argument (view) must be a View'],
      ['removeChildView', [], 'The first argument (view) must be a View'],
      ['setBounds', [{ x: 1, y: 2 }], 'The first argument (bounds) must be an object'],
      ['setBorderRadius', ['8'], 'The first argument (radius) must be a finite number'],
      ['setLayout', [null], 'The first argument (options) must be an object'],
      ['setVisible', [], 'The first argument (visible) is required'],
    ]) {
      assert.throws(() => c[member](...args),
                    (error) => error instanceof TypeError &&
                               error.message.startsWith(message),
                    `${member}(${args})`);
    }
    // The children list is a copy, read-only on the view.
    p.children.length = 0;
    assert.strictEqual(list(p), 'c q');
    c.setBounds(rect(1, 2, -3, 4));
    assert.deepStrictEqual(c.getBounds(), rect(1, 2, 0, 4));
    c.setVisible(0);
    assert.strictEqual(c.getVisible(), false);
    c.setVisible('yes');
    assert.strictEqual(c.getVisible(), true);
  });

  await test('a flex layout from options places the children', kDeadline, async () => {
    const win = new Window({ show: false, width: 500, height: 400 });
    const content = win.contentView;
    const { width, height } = content.getBounds();
    assert.ok(width > 100 && height > 100, JSON.stringify(content.getBounds()));
    // Image views prefer their picture's size; 60 x 20 pixels at scale 2
    // are 30 x 10.
    const views = [picture(20, 10), picture(60, 20, 2), picture(40, 10)]
        .map(imageViewOf);
    content.setLayout({ orientation: 'VERTICAL', crossAxisAlignment: 'Start',
                        interiorMargin: { top: 5, left: 6, bottom: 0, right: 0 } });
    for (const view of views)
      content.addChildView(view);
    const last = views[2];
    await boundsSettle(last, () => last.getBounds().y === 25);
    assert.deepStrictEqual(views.map((v) => v.getBounds()),
                           [rect(6, 5, 20, 10), rect(6, 15, 30, 10), rect(6, 25, 40, 10)]);

    // A row at the end of the main axis, stretched across it.
    content.setLayout({ mainAxisAlignment: 'end', orientation: 'sideways' });
    await boundsSettle(last, () => last.getBounds().x === width - 40);
    assert.deepStrictEqual(views.map((v) => v.getBounds()), [
      rect(width - 90, 0, 20, height), rect(width - 70, 0, 30, height),
      rect(width - 40, 0, 40, height),
    ]);
    // A hidden child leaves its room to the others.
    views[2].setVisible(false);
    await boundsSettle(views[1], () => views[1].getBounds().x === width - 30);
    assert.deepStrictEqual(views[0].getBounds(), rect(width - 50, 0, 20, height));
    // A picture taken away leaves a view that prefers no size.
    views[0].setImage(null);
    content.setLayout({ mainAxisAlignment: 'center', crossAxisAlignment: 'end' });
    await boundsSettle(views[1], () => views[1].getBounds().x === (width - 30) / 2);
    assert.deepStrictEqual(views[1].getBounds(),
                           rect((width - 30) / 2, height - 10, 30, 10));
    win.destroy();
  });

  await test('a script layout places what it answers and drops strangers', kDeadline, async () => {
    const win = new Window({ show: false, width: 500, height: 400 });
    const content = new View();
    const [left, right, stranger] = [new View(), new View(), new View()];
    const calls = [];
    content.setLayout({
      calculateProposedLayout(bounds) {
        calls.push({ self: this, bounds });
        const half = Math.floor(bounds.width / 2);
        return {
          size: { width: bounds.width, height: bounds.height },
          childLayouts: [
            { view: left, bounds: rect(0, 0, half, bounds.height) },
            // Not a child: dropped, the others still placed.
            { view: stranger, bounds: rect(1, 1, 1, 1) },
            { view: right, bounds: rect(half, 0, half, 10), visible: bounds.width > 200 },
          ],
        };
      },
    });
    content.addChildView(left);
    content.addChildView(right);
    win.setContentView(content);
    const { width, height } = content.getBounds();
    await boundsSettle(right, () => right.getBounds().width > 0);
    const half = Math.floor(width / 2);
    assert.deepStrictEqual(left.getBounds(), rect(0, 0, half, height));
    assert.deepStrictEqual(right.getBounds(), rect(half, 0, half, 10));
    assert.deepStrictEqual(stranger.getBounds(), rect(0, 0, 0, 0));
    const call = calls.find((c) => c.bounds.width === width);
    assert.ok(call, JSON.stringify(calls.map((c) => c.bounds)));
    assert.strictEqual(call.self.name, 'calculateProposedLayout');
    assert.deepStrictEqual(Object.keys(call.bounds), ['width', 'height']);

    // A smaller window lays it out again, and the answer hides a child.
    win.setContentSize(180, 120);
    await boundsSettle(right, () => right.getBounds().x === 90);
    assert.deepStrictEqual(left.getBounds(), rect(0, 0, 90, 120));
    assert.strictEqual(right.getVisible(), false);

    // A child removed before a layout is not placed by it.
    content.removeChildView(right);
    right.setBounds(rect(3, 3, 3, 3));
    win.setContentSize(300, 200);
    await boundsSettle(left, () => left.getBounds().width === 150);
    assert.deepStrictEqual(right.getBounds(), rect(3, 3, 3, 3));
    win.destroy();
  });

  await test('image views show their pictures', kDeadline, async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vornelle-views-'));
    const file = path.join(dir, 'dot.png');
    fs.writeFileSync(file, picture(12, 8).toPng());
    const host = new View();
    host.setLayout({ crossAxisAlignment: 'start' });
    host.setBounds(rect(0, 0, 300, 100));
    const image = new ImageView();
    host.addChildView(image);
    // [picture, the view's size in the row after it]
    const steps = [
      [file, rect(0, 0, 12, 8)],
      [picture(50, 30), rect(0, 0, 50, 30)],
      [picture(50, 30, 2), rect(0, 0, 25, 15)],
      [null, rect(0, 0, 0, 0)],
      [file, rect(0, 0, 12, 8)],
    ];
    for (const [source, expected] of steps) {
      image.setImage(source);
      await boundsSettle(image, () => image.getBounds().width === expected.width);
      assert.deepStrictEqual(image.getBounds(), expected, String(source));
    }
    // A path that loads nothing, or no image at all, throws and keeps the
    // picture.
    for (const bad of [path.join(dir, 'missing.png'), 7, {}]) {
      assert.throws(() => image.setImage(bad),
                    /^TypeError: The first argument \(image\) must be a NativeImage/);
    }
    assert.deepStrictEqual(image.getBounds(), rect(0, 0, 12, 8));
    fs.rmSync(dir, { recursive: true, force: true });
  });

  await test('a window shows its content view', kDeadline, async () => {
    const win = new Window({ show: false, width: 400, height: 300 });
    const initial = win.getContentView();
    assert.ok(initial instanceof View);
    assert.strictEqual(win.contentView, initial);
    const [width, height] = win.getContentSize();
    assert.deepStrictEqual(initial.getBounds(), rect(0, 0, width, height));

    const next = new View();
    win.contentView = next;
    assert.strictEqual(win.getContentView(), next);
    assert.deepStrictEqual(next.getBounds(), rect(0, 0, width, height));
    const moved = once(next, 'bounds-changed');
    win.setContentSize(250, 150);
    await moved;
    assert.deepStrictEqual(next.getBounds(), rect(0, 0, 250, 150));

    for (const bad of [null, {}, 5, win]) {
      assert.throws(() => win.setContentView(bad),
                    /^TypeError: The first argument \(view\) must be a View$/);
    }
    assert.strictEqual(win.getContentView(), next);
    // A view inside another view moves to the window.
    const holder = new View();
    const image = new ImageView();
    holder.addChildView(image);
    win.setContentView(image);
    assert.deepStrictEqual(holder.children, []);
    assert.deepStrictEqual(image.getBounds(), rect(0, 0, 250, 150));
    win.destroy();
    assert.throws(() => win.getContentView(), /Object has been destroyed/);
    // The view outlives the window.
    holder.addChildView(image);
    assert.deepStrictEqual(holder.children, [image]);
  });

  await test('a listener may destroy the window its view is shown in', kDeadline, () => {
    const win = new Window({ show: false });
    const content = new View();
    let calls = 0;
    content.on('bounds-changed', () => {
      calls++;
      win.destroy();
    });
    win.setContentView(content);
    assert.strictEqual(calls, 1);
    assert.strictEqual(win.isDestroyed(), true);
  });
}

app.launchedPromise().then(async () => {
  await viewTests();
  app.lifecycleOperation(process.exitCode ?? 0);
});
