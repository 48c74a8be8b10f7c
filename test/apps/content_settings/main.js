'use strict';

// What a page's frames may use, seen from a main script in real renderers:
// with the `contentPermissionChecks` page option the application's
// permission check decides, frame by frame, whether a frame runs its
// scripts, loads its images and uses its storage (a main frame allowed and
// its sub-frame refused, and the reverse); without it nothing is asked. And
// the frame object's preference and editing members. Tested with node:test
// inside the main process of the application itself.

const test = require('node:test');
const assert = require('node:assert');
const http = require('node:http');
const { once } = require('node:events');
const { app, BrowsingWindow } = require('vornelle');
const { closeWindow } = require('../support/windows');

const testing = process._linkedBinding('vornelle_web_contents');
const kDeadline = { timeout: 30000 };
// A 1x1 PNG.
const kPixel = Buffer.from(
    'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==',
    'base64');
const kSheet = 'p { color: red }';
// Each frame's page: a script, an image and (read by the test) storage.
const kFramePage = '<p>frame<script>window.ran = true;</script><img id=pixel src=/pixel.png>';

async function startServer() {
  const server = http.createServer((request, response) => {
    if (request.url === '/sheet.css') {
      response.writeHead(200, { 'Content-Type': 'text/css' });
      response.end(kSheet);
      return;
    }
    if (request.url.startsWith('/pixel.png')) {
      response.writeHead(200, { 'Content-Type': 'image/png' });
      response.end(kPixel);
      return;
    }
    response.writeHead(200, { 'Content-Type': 'text/html' });
    if (request.url === '/main')
      response.end(`${kFramePage}<iframe src="/child"></iframe>`);
    else if (request.url === '/form')
      response.end('<input id=field><script>window.inputs = [];' +
                   "document.getElementById('field').addEventListener('input', " +
                   '(e) => inputs.push([e.inputType, e.data, e.isTrusted]));</script>');
    else
      response.end(kFramePage);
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

let partitions = 0;
function newPage(page = {}) {
  return new BrowsingWindow({
    show: false,
    page: { node: true, isolation: false, partition: `settings-${++partitions}`, ...page },
  });
}

// The stand-in of the application's permission check for the partition of
// the next newPage() (null: none).
function setCheckHandler(handler) {
  testing.setPermissionCheckHandlerForTest(`settings-${partitions + 1}`, handler);
}

async function load(contents, url) {
  const finished = once(contents, 'did-finish-load');
  contents.loadUrl(url, {});
  await finished;
}

// What a frame could do: whether its script ran, whether its image loaded,
// what its storage and cookie gave.
function uses(frame) {
  return frame.executeJavaScript(`(() => {
    let storage;
    try { localStorage.setItem('k', 'v'); storage = localStorage.getItem('k'); }
    catch (error) { storage = error.name; }
    document.cookie = 'c=1';
    return { ran: window.ran === true, image: document.getElementById('pixel').naturalWidth,
             storage, cookie: document.cookie };
  })()`);
}

const kAllowed = { ran: true, image: 1, storage: 'v', cookie: 'c=1' };
const kRefused = { ran: false, image: 0, storage: 'SecurityError', cookie: '' };

async function contentTests(base) {
  await test('without the option every frame may use everything and nothing is asked', kDeadline, async () => {
    const asked = [];
    setCheckHandler((page, permission) => {
      asked.push(permission);
      return false;
    });
    try {
      const win = newPage();
      await load(win.contents, `${base}/main`);
      const main = win.contents.mainFrame;
      assert.deepStrictEqual(await uses(main), kAllowed);
      assert.deepStrictEqual(await uses(main.frames[0]), kAllowed);
      assert.deepStrictEqual(asked, []);
      await closeWindow(win);
    } finally {
      testing.setPermissionCheckHandlerForTest(`settings-${partitions}`, null);
    }
  });

  // Which frames the check handler allows, and what each frame then may do.
  const kCases = [
    { name: 'a main frame allowed and its sub-frame refused',
      allow: (details) => details.isMainFrame, main: kAllowed, child: kRefused },
    { name: 'a main frame refused and its sub-frame allowed',
      allow: (details) => !details.isMainFrame, main: kRefused, child: kAllowed },
    { name: 'a handler that throws refuses', allow: () => { throw new Error('no'); },
      main: kRefused, child: kRefused },
  ];
  for (const c of kCases) {
    await test(`with the option, the permission check decides: ${c.name}`, kDeadline, async () => {
      const permissions = new Set();
      setCheckHandler((page, permission, requestingUrl, details) => {
        permissions.add(permission);
        return c.allow(details);
      });
      try {
        const win = newPage({ contentPermissionChecks: true });
        await load(win.contents, `${base}/main`);
        const main = win.contents.mainFrame;
        assert.deepStrictEqual(await uses(main), c.main);
        assert.deepStrictEqual(await uses(main.frames[0]), c.child);
        assert.deepStrictEqual([...permissions], ['automatic-fullscreen']);
        await closeWindow(win);
      } finally {
        testing.setPermissionCheckHandlerForTest(`settings-${partitions}`, null);
      }
    });
  }
}

async function frameMemberTests(base) {
  const frame = "require('vornelle').frame";
  await test("the frame object reads the page's preferences by key", kDeadline, async () => {
    const win = newPage();
    await load(win.contents, `${base}/form`);
    const read = await win.contents.mainFrame.executeJavaScript(`(() => {
      const frame = ${frame};
      const keys = ['isWebView', 'hiddenPage', 'extraPageFlag', 'guestViewTag', 'iswebview', ''];
      const values = keys.map((key) => frame.readPagePreference(key));
      let error;
      try { frame.readPagePreference(1); } catch (e) { error = e.name + ': ' + e.message; }
      return { values, error };
    })()`);
    assert.deepStrictEqual(read, {
      values: [false, false, true, false, null, null],
      error: 'TypeError: readPagePreference needs a key string.',
    });
    await closeWindow(win);
  });

  await test('typeText types into the focused field as trusted input', kDeadline, async () => {
    const win = newPage();
    await load(win.contents, `${base}/form`);
    const outcome = await win.contents.mainFrame.executeJavaScript(`(() => {
      const frame = ${frame};
      const field = document.getElementById('field');
      frame.typeText('ignored: nothing has focus');
      field.focus();
      frame.typeText('hé');
      frame.typeText('!');
      return { value: field.value, inputs };
    })()`);
    assert.deepStrictEqual(outcome, {
      value: 'hé!',
      inputs: [['insertText', 'hé', true], ['insertText', '!', true]],
    });
    await closeWindow(win);
  });

  await test('injectStyleText gives each sheet a key and retractStyleText takes it', kDeadline, async () => {
    const win = newPage();
    await load(win.contents, `${base}/form`);
    const outcome = await win.contents.mainFrame.executeJavaScript(`(() => {
      const frame = ${frame};
      const keys = [
        frame.injectStyleText('p { color: red }'),
        frame.injectStyleText('p { color: blue }', { cssOrigin: 'user' }),
        frame.injectStyleText('p { color: green }', { cssOrigin: 'USER' }),
        frame.injectStyleText('p {}', 'not options'),
      ];
      const errors = [];
      for (const f of [() => frame.injectStyleText(), () => frame.retractStyleText(3),
                       () => frame.injectStyleText('p{}', { get cssOrigin() { throw new Error('getter'); } })]) {
        try { f(); errors.push('none'); } catch (e) { errors.push(e.message); }
      }
      for (const key of keys) frame.retractStyleText(key);
      frame.retractStyleText('no such key');
      return { keys, errors };
    })()`);
    assert.strictEqual(new Set(outcome.keys).size, 4);
    for (const key of outcome.keys)
      assert.ok(typeof key === 'string' && key.length > 0, key);
    assert.deepStrictEqual(outcome.errors, [
      'injectStyleText needs the style text.',
      'retractStyleText needs a key string.',
      'getter',
    ]);
    await closeWindow(win);
  });

  await test('the members of a frame that went throw the frame-gone error', kDeadline, async () => {
    const win = newPage();
    await load(win.contents, `${base}/main`);
    const errors = await win.contents.mainFrame.executeJavaScript(`(() => {
      const child = ${frame}.firstChildFrame;
      document.querySelector('iframe').remove();
      const errors = [];
      for (const f of [() => child.readPagePreference('hiddenPage'), () => child.typeText('x'),
                       () => child.injectStyleText('p{}'), () => child.retractStyleText('k')]) {
        try { errors.push(String(f())); } catch (e) { errors.push(e.message); }
      }
      return errors;
    })()`);
    assert.deepStrictEqual(errors, ['readPagePreference', 'typeText', 'injectStyleText', 'retractStyleText']
        .map((name) => `Cannot use ${name}: the frame of this object has gone.`));
    await closeWindow(win);
  });
}

async function memoryCacheTests(base) {
  await test("the renderer's memory cache counts what loaded until it is purged", kDeadline, async () => {
    const win = newPage();
    await load(win.contents, `${base}/main`);
    const outcome = await win.contents.mainFrame.executeJavaScript(`(async () => {
      const frame = require('vornelle').frame;
      const child = frame.firstChildFrame;
      frame.purgeMemoryCache();
      const empty = frame.memoryCacheStats();
      const image = document.createElement('img');
      image.src = '/pixel.png?fresh';
      await new Promise((resolve) => { image.onload = resolve; });
      const sheet = document.createElement('link');
      sheet.rel = 'stylesheet';
      sheet.href = '/sheet.css';
      document.head.append(sheet);
      await new Promise((resolve) => { sheet.onload = resolve; });
      const loaded = frame.memoryCacheStats();
      // A URL loaded again keeps one entry.
      const again = document.createElement('img');
      again.src = '/pixel.png?fresh';
      await new Promise((resolve) => { again.onload = resolve; });
      const reloaded = frame.memoryCacheStats().images.count;
      document.querySelector('iframe').remove();
      const ofGoneFrame = child.memoryCacheStats();
      child.purgeMemoryCache();
      return { empty, loaded, reloaded, ofGoneFrame, purged: frame.memoryCacheStats() };
    })()`);
    const zero = { count: 0, size: 0, decodedSize: 0 };
    const none = { images: zero, cssStyleSheets: zero, scripts: zero, xslStyleSheets: zero, fonts: zero, other: zero };
    assert.deepStrictEqual(outcome.empty, none);
    assert.deepStrictEqual(outcome.loaded, {
      ...none,
      images: { count: 1, size: kPixel.length, decodedSize: 4 },
      cssStyleSheets: { count: 1, size: kSheet.length, decodedSize: kSheet.length },
    });
    assert.strictEqual(outcome.reloaded, 1);
    assert.deepStrictEqual(outcome.ofGoneFrame, outcome.loaded);
    assert.deepStrictEqual(outcome.purged, none);
    await closeWindow(win);
  });
}

app.launchedPromise().then(async () => {
  const server = await startServer();
  try {
    await contentTests(server.base);
    await frameMemberTests(server.base);
    await memoryCacheTests(server.base);
  } finally {
    await server.close();
  }
  app.lifecycleOperation(process.exitCode ?? 0);
});
