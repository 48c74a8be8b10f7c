'use strict';

// The further page hooks seen from a main script: the cursor over the page
// (plain and custom), the input events of the page's main widget, a frame's
// protocol handler request answered through its reply function (yes, no,
// and dropped), a persistent storage request answered by preventing its
// event, the badge and the preferred size. Real renderers load every page;
// the test controls (the executable runs with --engine-test-control) fire
// the records a renderer would send for requests no page API makes here,
// and send the user's keys and mouse. The tests run under node:test inside
// the main process.

require('node:v8').setFlagsFromString('--expose-gc');
const collectGarbage = require('node:vm').runInNewContext('gc');
const test = require('node:test');
const assert = require('node:assert');
const http = require('node:http');
const { once } = require('node:events');
const { app, BrowsingWindow } = require('vornelle');

const testing = process._linkedBinding('vornelle_web_contents');
const kDeadline = { timeout: 30000 };

async function startServer() {
  const server = http.createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/html' });
    response.end('<title>hooks</title><input id="field"><iframe src="/child"></iframe>');
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  return {
    base: `http://127.0.0.1:${server.address().port}`,
    close: async () => {
      server.close();
      await once(server, 'close');
    },
  };
}

// The next emission of `name` on `contents`: its arguments after the event.
function next(contents, name) {
  return once(contents, name).then(([, ...args]) => args);
}

async function openPage(base) {
  const win = new BrowsingWindow({ show: false });
  const finished = once(win.contents, 'did-finish-load');
  win.contents.loadUrl(`${base}/`, {});
  await finished;
  return win;
}

async function closePage(win) {
  const gone = once(win.contents, 'destroyed');
  win.destroy();
  await gone;
}

async function hooksTests(base) {
  await test('cursor changes: a type by its name, a custom cursor with its image, size and hotspot', kDeadline, async () => {
    const win = await openPage(base);
    const contents = win.contents;
    const frame = contents.mainFrame;
    const cases = [
      [{ type: 2 }, ['pointer']],
      [{ type: 27 }, ['text']],
      [{ type: -1 }, ['null']],
      // Outside the engine's types: the default name.
      [{ type: 99 }, ['default']],
      [{ type: -7 }, ['default']],
    ];
    for (const [details, expected] of cases) {
      const changed = next(contents, 'cursor-changed');
      testing.firePageHookForTest(frame, 'cursor', details);
      assert.deepStrictEqual(await changed, expected, JSON.stringify(details));
    }

    // From a sub-frame too; a custom cursor at scale 2.
    const changed = next(contents, 'cursor-changed');
    testing.firePageHookForTest(frame.frames[0], 'cursor', {
      type: 45, width: 4, height: 2, scale: 2, hotspotX: 3, hotspotY: 1,
    });
    const [name, image, scale, size, hotspot] = await changed;
    assert.strictEqual(name, 'custom');
    assert.strictEqual(image.isEmpty(), false);
    assert.deepStrictEqual(image.getScaleFactors(), [2]);
    // Its 4 by 2 pixels at scale 2.
    assert.deepStrictEqual(image.getSize(), { width: 2, height: 1 });
    assert.strictEqual(scale, 2);
    assert.deepStrictEqual(size, { width: 4, height: 2 });
    assert.deepStrictEqual(hotspot, { x: 3, y: 1 });

    // A custom cursor without pixels, its sides given as negative: 0 by 0
    // and an empty image.
    const empty = next(contents, 'cursor-changed');
    testing.firePageHookForTest(frame, 'cursor', { type: 45, width: -5, height: -3 });
    const [, emptyImage, , emptySize] = await empty;
    assert.strictEqual(emptyImage.isEmpty(), true);
    assert.deepStrictEqual(emptySize, { width: 0, height: 0 });
    await closePage(win);
  });

  await test('a record out of bounds ends the renderer that sent it, with no event', kDeadline, async () => {
    const cases = [
      // Two bytes short of its 4 by 4 pixels.
      ['cursor', { type: 45, width: 4, height: 4, pixelBytes: 62 }],
      ['cursor', { type: 45, width: 1025, height: 1 }],
      ['cursor', { type: 45, width: 2, height: 2, hotspotX: 2 }],
      ['cursor', { type: 45, width: 1, height: 1, scale: 0 }],
      // A bitmap on a plain cursor.
      ['cursor', { type: 2, pixelBytes: 4 }],
      ['preferred-size', { width: -1, height: 5 }],
      ['badge', { count: -2 }],
      ['protocol-handler', { kind: 2, scheme: 'a'.repeat(65), url: 'https://a.test/%s' }],
      ['protocol-handler', { kind: 2, scheme: 'web+a', url: `https://a.test/${'x'.repeat(2048)}` }],
    ];
    for (const [hook, details] of cases) {
      const win = await openPage(base);
      const contents = win.contents;
      const heard = [];
      for (const name of ['cursor-changed', 'preferred-size-changed', 'page-badge-changed',
                          'protocol-handler-requested'])
        contents.on(name, () => heard.push(name));
      const gone = next(contents, 'render-process-gone');
      const answer = testing.firePageHookForTest(contents.mainFrame, hook, details);
      // A request gets no answer.
      const refused = answer && assert.rejects(answer, /The frame went before the main process answered/);
      const [{ reason }] = await gone;
      assert.strictEqual(reason, 'killed', `${hook} ${JSON.stringify(details)}`);
      await refused;
      assert.deepStrictEqual(heard, []);
      await closePage(win);
    }
  });

  await test('input-event reports the keys and mouse events the page is sent', kDeadline, async () => {
    const win = await openPage(base);
    const contents = win.contents;
    const types = [];
    contents.on('input-event', (event, input) => types.push(input.type));
    const keyUp = new Promise((resolve) => {
      contents.on('input-event', (event, input) => {
        if (input.type === 'keyUp')
          resolve(input);
      });
    });
    testing.pressKeyForTest(contents, 0x41);
    await keyUp;
    assert.strictEqual(testing.sendMouseForTest(contents, { type: 'mouseDown', x: 5, y: 6 }), true);
    assert.strictEqual(testing.sendMouseForTest(contents, { type: 'mouseUp', x: 5, y: 6 }), true);
    assert.deepStrictEqual(types, ['rawKeyDown', 'keyUp', 'mouseDown', 'mouseUp']);

    // After the renderer ended and the reload made a new main frame, the
    // new frame's widget is the one heard.
    const gone = once(contents, 'render-process-gone');
    testing.firePageHookForTest(contents.mainFrame, 'badge', { count: -1 });
    await gone;
    const replaced = once(contents, 'main-frame-replaced');
    const reloaded = once(contents, 'did-finish-load');
    contents.reload();
    await Promise.all([replaced, reloaded]);
    types.length = 0;
    assert.strictEqual(testing.sendMouseForTest(contents, { type: 'mouseMove', x: 1, y: 1 }), true);
    assert.deepStrictEqual(types, ['mouseMove']);
    await closePage(win);
  });

  await test('a protocol handler request: the reply allows or refuses it once', kDeadline, async () => {
    const win = await openPage(base);
    const contents = win.contents;
    const frame = contents.mainFrame;
    const cases = [
      { kind: 2, answer: true, requestKind: 'register' },
      { kind: 1, answer: false, requestKind: 'unregister' },
      { kind: 7, answer: true, requestKind: 'unknown' },
    ];
    for (const { kind, answer, requestKind } of cases) {
      const asked = next(contents, 'protocol-handler-requested');
      const allowed = testing.firePageHookForTest(frame, 'protocol-handler', {
        kind, scheme: 'web+notes', url: `${base}/open?u=%s`,
      });
      const [details, reply] = await asked;
      assert.deepStrictEqual(Object.keys(details), ['frame', 'requestKind', 'scheme', 'url']);
      assert.strictEqual(details.frame, frame);
      assert.strictEqual(details.requestKind, requestKind);
      assert.strictEqual(details.scheme, 'web+notes');
      assert.strictEqual(details.url, `${base}/open?u=%s`);
      // Not a boolean: refused without answering.
      assert.throws(() => reply('yes'), {
        name: 'TypeError', message: 'The first argument (answer) must be a boolean',
      });
      reply(answer);
      // Later answers change nothing.
      reply(!answer);
      assert.deepStrictEqual(await allowed, { allowed: answer, text: '' });
    }
    await closePage(win);
  });

  await test('a protocol handler request nobody answers is refused once its reply is collected', kDeadline, async () => {
    const win = await openPage(base);
    const contents = win.contents;
    const frame = contents.mainFrame;
    let heard = 0;
    contents.on('protocol-handler-requested', () => { heard += 1; });
    const allowed = testing.firePageHookForTest(frame, 'protocol-handler', {
      kind: 2, scheme: 'web+notes', url: `${base}/open?u=%s`,
    });
    let settled = false;
    allowed.finally(() => { settled = true; });
    while (heard === 0 || !settled) {
      collectGarbage();
      await new Promise((resolve) => setImmediate(resolve));
    }
    assert.deepStrictEqual(await allowed, { allowed: false, text: '' });
    await closePage(win);
  });

  await test('a persistent storage request is granted only when its event is prevented', kDeadline, async () => {
    const win = await openPage(base);
    const contents = win.contents;
    const frame = contents.mainFrame;
    // No listener: refused.
    assert.deepStrictEqual(await testing.firePageHookForTest(frame, 'persistent-storage', {}),
                           { allowed: false, text: '' });
    const listener = (event) => event.preventDefault();
    contents.on('persistent-storage-requested', listener);
    assert.deepStrictEqual(await testing.firePageHookForTest(frame, 'persistent-storage', {}),
                           { allowed: true, text: '' });
    contents.off('persistent-storage-requested', listener);
    // A listener that lets it be.
    const heard = next(contents, 'persistent-storage-requested');
    assert.deepStrictEqual(await testing.firePageHookForTest(frame, 'persistent-storage', {}),
                           { allowed: false, text: '' });
    assert.deepStrictEqual(await heard, []);
    await closePage(win);
  });

  await test('the preferred size and the badge of the main frame', kDeadline, async () => {
    const win = await openPage(base);
    const contents = win.contents;
    const frame = contents.mainFrame;
    const reports = [];
    contents.on('preferred-size-changed', (event, size) => reports.push(['size', size]));
    contents.on('page-badge-changed', (event, badge) => reports.push(['badge', badge]));
    // A sub-frame's are not the page's: nothing reported.
    testing.firePageHookForTest(frame.frames[0], 'preferred-size', { width: 10, height: 10 });
    testing.firePageHookForTest(frame.frames[0], 'badge', { count: 9 });
    testing.firePageHookForTest(frame, 'preferred-size', { width: 320, height: 0 });
    testing.firePageHookForTest(frame, 'badge', { count: 3 });
    const cleared = new Promise((resolve) => {
      contents.on('page-badge-changed', (event, badge) => {
        if (badge.count === 0)
          resolve();
      });
    });
    testing.firePageHookForTest(frame, 'badge', { count: 0 });
    await cleared;
    assert.deepStrictEqual(reports, [
      ['size', { width: 320, height: 0 }],
      ['badge', { count: 3 }],
      ['badge', { count: 0 }],
    ]);
    await closePage(win);
  });
}

app.launchedPromise().then(async () => {
  const server = await startServer();
  try {
    await hooksTests(server.base);
  } finally {
    await server.close();
  }
  app.lifecycleOperation(process.exitCode ?? 0);
});
