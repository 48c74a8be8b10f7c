// Pages in windows seen from a main script: WebContents loading file, data
// and loopback http pages with their events in order, the application's say
// over navigations and redirects, failed loads, the history members, the
// browsing window's close road through the page's beforeunload, and pages
// destroyed while they load. Real renderers load every page. The tests run
// under node:test inside the main process.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { once } = require('node:events');
const { pathToFileURL } = require('node:url');
const { app, BrowsingWindow, Window, WebContents, WebContentsView } = require('vornelle');

const kDeadline = { timeout: 30000 };
const { keptPage } = require('../support/kept_pages.js');
const kMemberRules = require('./member_rules.js');

// The events of one load, in the order a listener hears them.
const kLoadEvents = [
  'did-start-loading', 'did-start-navigation', 'did-redirect-navigation',
  'did-fail-navigation', 'did-frame-navigate', 'did-navigate',
  'did-navigate-in-page', 'page-title-updated', 'dom-ready',
  'did-frame-finish-load', 'did-finish-load', 'did-fail-load',
  'did-stop-loading',
];

function record(contents) {
  const seen = [];
  for (const name of kLoadEvents)
    contents.on(name, (event, ...args) => seen.push([name, ...args]));
  return seen;
}

function names(seen) {
  return seen.map(([name]) => name);
}

// A loopback server: /page/<n> answers a small page, /redirect/<n> sends
// the browser on to /page/<n>, /navigate makes the page go to /page/2 by
// itself, /slow never answers.
async function startServer() {
  const held = [];
  const server = http.createServer((request, response) => {
    const [, kind, n] = request.url.split('/');
    if (kind === 'page') {
      response.writeHead(200, { 'Content-Type': 'text/html' });
      response.end(`<title>page ${n}</title><p>${n}`);
    } else if (kind === 'redirect') {
      response.writeHead(302, { Location: `/page/${n}` });
      response.end();
    } else if (kind === 'navigate') {
      response.writeHead(200, { 'Content-Type': 'text/html' });
      response.end('<title>start</title><script>location.href = "/page/2";</script>');
    } else if (kind === 'slow') {
      held.push(response);
    } else {
      response.writeHead(404, { 'Content-Type': 'text/html' });
      response.end('<title>missing</title>');
    }
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  const base = `http://127.0.0.1:${server.address().port}`;
  return {
    base,
    close: async () => {
      for (const response of held)
        response.destroy();
      server.close();
      await once(server, 'close');
    },
  };
}

async function load(contents, url, options = {}) {
  const stopped = once(contents, 'did-stop-loading');
  contents.loadUrl(url, options);
  await stopped;
}

function newPage() {
  return new BrowsingWindow({ show: false });
}

// Destroys the window and waits for its page to go with it.
async function closeWindow(win) {
  if (win.isDestroyed())
    return;
  const contents = win.contents;
  const gone = contents ? once(contents, 'destroyed') : null;
  win.destroy();
  await gone;
}

async function contentsTests(server) {
  await test("a page's options decide its renderer: the preload's world, Node and the sandbox", kDeadline, async () => {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'contents-'));
    const preload = path.join(folder, 'preload.js');
    // The preload tells what it runs with; the page tells whether it sees the
    // preload's global (it does only without isolation).
    fs.writeFileSync(preload, `
      let kind = 'sandboxed';
      try { require('path').join('a', 'b'); kind = 'node'; } catch {}
      window.fromPreload = kind;
      addEventListener('DOMContentLoaded', () => {
        document.title = kind + ' ' + document.body.dataset.seen;
      });`);
    const page = path.join(folder, 'index.html');
    fs.writeFileSync(page,
      '<body><script>document.body.dataset.seen = typeof fromPreload;</script>');
    // [page options, the title the page ends with]
    const cases = [
      [{ preload }, 'sandboxed undefined'],
      [{ preload, isolation: false }, 'sandboxed string'],
      [{ preload, node: true }, 'node undefined'],
      [{ preload, node: true, isolation: false }, 'node string'],
      [{ preload, node: true, sandbox: true }, 'sandboxed undefined'],
    ];
    for (const [options, title] of cases) {
      const win = new BrowsingWindow({ show: false, page: options });
      await load(win.contents, pathToFileURL(page).href);
      assert.strictEqual(win.contents.getTitle(), title, JSON.stringify(options));
      await closeWindow(win);
    }
    fs.rmSync(folder, { recursive: true, force: true });
  });

  await test('data, file and http pages load with their events in order', kDeadline, async () => {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'contents-'));
    const file = path.join(folder, 'index.html');
    fs.writeFileSync(file, '<title>from a file</title><p>file');
    const win = newPage();
    const contents = win.contents;
    assert.ok(contents instanceof WebContents);
    // [url, title, explicitSet, the navigated response code and status]
    const cases = [
      ['data:text/html,<title>from data</title><p>data', 'from data', true, 200, 'OK'],
      [pathToFileURL(file).href, 'from a file', true, 200, 'OK'],
      [`${server.base}/page/1`, 'page 1', true, 200, 'OK'],
    ];
    for (const [url, title, explicitSet, code, status] of cases) {
      const seen = record(contents);
      await load(contents, url);
      contents.removeAllListeners();
      assert.deepStrictEqual(names(seen), [
        'did-start-loading', 'did-start-navigation', 'did-frame-navigate',
        'did-navigate', 'page-title-updated', 'dom-ready',
        'did-frame-finish-load', 'did-finish-load', 'did-stop-loading',
      ], url);
      const start = seen.find(([name]) => name === 'did-start-navigation');
      assert.deepStrictEqual(start.slice(1, 4), [url, false, true]);
      assert.ok(Number.isInteger(start[4]) && start[4] > 0);
      assert.deepStrictEqual(seen.find(([name]) => name === 'did-navigate'),
                             ['did-navigate', url, code, status]);
      assert.deepStrictEqual(seen.find(([name]) => name === 'page-title-updated'),
                             ['page-title-updated', title, explicitSet]);
      assert.strictEqual(contents.getUrl(), url);
      assert.strictEqual(contents.getTitle(), explicitSet ? title : '');
      assert.strictEqual(contents.isLoading(), false);
      // The window takes the page's title.
      assert.strictEqual(win.getTitle(), title);
    }
    assert.strictEqual(contents.getProcessId() > 0, true);
    assert.strictEqual(contents.getOsProcessId() > 0, true);
    assert.strictEqual(WebContents.fromId(contents.id), contents);
    assert.ok(WebContents.getAllWebContents().includes(contents));
    assert.strictEqual(contents.equals(contents), true);
    await closeWindow(win);
    fs.rmSync(folder, { recursive: true, force: true });
  });

  await test('a prevented page-title-updated keeps the window title', kDeadline, async () => {
    const win = new BrowsingWindow({ show: false, title: 'mine' });
    win.on('page-title-updated', (event, title, explicitSet) => {
      assert.strictEqual(title, 'page 3');
      assert.strictEqual(explicitSet, true);
      event.preventDefault();
    });
    await load(win.contents, `${server.base}/page/3`);
    assert.strictEqual(win.getTitle(), 'mine');
    await closeWindow(win);
  });

  await test('will-navigate and will-redirect: prevented and allowed', kDeadline, async () => {
    const win = newPage();
    const contents = win.contents;
    // A page that navigates by itself: allowed, it ends at /page/2.
    let frameEvent;
    contents.once('will-frame-navigate', (event, url, isSameDocument, isMainFrame) => {
      frameEvent = { url, isSameDocument, isMainFrame, eventUrl: event.url };
    });
    const willNavigate = once(contents, 'will-navigate');
    const navigated = new Promise((resolve) => {
      contents.on('did-navigate', (event, url) => {
        if (url.endsWith('/page/2'))
          resolve();
      });
    });
    contents.loadUrl(`${server.base}/navigate`, {});
    const [event, url] = await willNavigate;
    assert.strictEqual(url, `${server.base}/page/2`);
    assert.strictEqual(event.url, url);
    assert.strictEqual(event.isMainFrame, true);
    assert.deepStrictEqual(frameEvent, {
      url, isSameDocument: false, isMainFrame: true, eventUrl: url,
    });
    await navigated;
    contents.removeAllListeners();

    // Prevented: the page stays where it is.
    const prevented = new Promise((resolve) => {
      contents.once('will-navigate', (event) => {
        event.preventDefault();
        resolve();
      });
    });
    await load(contents, `${server.base}/navigate`);
    await prevented;
    // The cancelled navigation leaves the page on its own document.
    await new Promise((resolve) => setImmediate(resolve));
    assert.strictEqual(contents.getUrl(), `${server.base}/navigate`);
    assert.strictEqual(contents.getTitle(), 'start');

    // A redirect, allowed: the page ends at its target.
    const redirect = once(contents, 'will-redirect');
    await load(contents, `${server.base}/redirect/4`);
    const [, redirectUrl, , isMainFrame] = await redirect;
    assert.strictEqual(redirectUrl, `${server.base}/page/4`);
    assert.strictEqual(isMainFrame, true);
    assert.strictEqual(contents.getUrl(), `${server.base}/page/4`);

    // Prevented: the navigation is cancelled, the page stays.
    contents.once('will-redirect', (event) => event.preventDefault());
    const seen = record(contents);
    await load(contents, `${server.base}/redirect/5`);
    assert.ok(!names(seen).includes('did-navigate'));
    assert.strictEqual(contents.getUrl(), `${server.base}/page/4`);
    await closeWindow(win);
  });

  await test('failed loads report their code and description', kDeadline, async () => {
    const win = newPage();
    const contents = win.contents;
    // [url, code, codeName]
    const cases = [
      [pathToFileURL(path.join(os.tmpdir(), 'no-such-file-here.html')).href, -6, 'ERR_FILE_NOT_FOUND'],
      ['vornelle-no-such-scheme://x/', -302, 'ERR_UNKNOWN_URL_SCHEME'],
    ];
    for (const [url, code, codeName] of cases) {
      const failed = once(contents, 'did-fail-load');
      contents.loadUrl(url, {});
      const [, failedCode, description, failedUrl, isMainFrame] = await failed;
      assert.deepStrictEqual([failedCode, description, failedUrl, isMainFrame],
                             [code, codeName, url, true], url);
    }
    // A URL that is not one fails at once, and nothing loads.
    for (const bad of ['', 'not a url', `http://x/${'a'.repeat(2 * 1024 * 1024)}`]) {
      const events = [];
      contents.once('did-fail-load', (event, ...args) => events.push(args));
      contents.on('did-start-loading', () => events.push('started'));
      contents.loadUrl(bad, {});
      contents.removeAllListeners('did-start-loading');
      assert.deepStrictEqual(events, [[-300, 'ERR_INVALID_URL', bad, true]]);
    }
    await closeWindow(win);
  });

  await test('history members walk and edit the page history', kDeadline, async () => {
    const fresh = keptPage({ visible: false });
    assert.strictEqual(fresh.getHistoryLength(), 1);
    assert.deepStrictEqual(fresh.getAllHistoryEntries(), []);
    // An empty restore changes nothing and throws nothing.
    fresh.restoreHistory(0, []);
    assert.throws(() => fresh.restoreHistory(0, [{ url: 'data:,x' }]),
                  /^Error: A history entry must be an object with a url and a title: index 0\.$/);
    fresh.destroy();

    const win = newPage();
    const contents = win.contents;
    for (const n of [1, 2, 3])
      await load(contents, `${server.base}/page/${n}`);
    const url = (n) => `${server.base}/page/${n}`;
    // [member, arguments, result]
    const cases = [
      ['getHistoryLength', [], 3],
      ['getActiveHistoryIndex', [], 2],
      ['canGoBack', [], true],
      ['canGoForward', [], false],
      ['canGoToOffset', [-2], true],
      ['canGoToOffset', [-3], false],
      ['canGoToOffset', [1], false],
      ['hasHistoryIndex', [0], true],
      ['hasHistoryIndex', [-1], false],
      ['hasHistoryIndex', [3], false],
      ['getHistoryEntryAt', [0], { url: url(1), title: 'page 1' }],
      ['getHistoryEntryAt', [3], null],
      ['getHistoryEntryAt', [-1], null],
      ['removeHistoryEntryAt', [2], false],
      ['removeHistoryEntryAt', [3], false],
    ];
    for (const [member, args, result] of cases) {
      let value = contents[member](...args);
      if (value && typeof value === 'object')
        value = { url: value.url, title: value.title };
      assert.deepStrictEqual(value, result, `${member}(${args})`);
    }
    assert.deepStrictEqual(contents.getAllHistoryEntries().map((entry) => entry.title),
                           ['page 1', 'page 2', 'page 3']);
    // Out-of-range moves do nothing.
    contents.goToIndex(3);
    contents.goToIndex(-1);
    contents.goToOffset(5);
    assert.strictEqual(contents.isLoading(), false);
    assert.strictEqual(contents.getActiveHistoryIndex(), 2);

    const back = once(contents, 'did-navigate');
    contents.goBack();
    assert.strictEqual((await back)[1], url(2));
    await once(contents, 'did-stop-loading');
    assert.strictEqual(contents.canGoForward(), true);
    const index = once(contents, 'did-navigate');
    contents.goToIndex(0);
    assert.strictEqual((await index)[1], url(1));
    await once(contents, 'did-stop-loading');
    assert.strictEqual(contents.removeHistoryEntryAt(2), true);
    assert.strictEqual(contents.getHistoryLength(), 2);
    contents.clearHistory();
    assert.strictEqual(contents.getHistoryLength(), 1);
    assert.strictEqual(contents.getHistoryEntryAt(0).url, url(1));
    assert.throws(() => contents.restoreHistory(0, [{ url: url(1), title: 'x' }]),
                  /^Error: The history can only be restored/);
    await closeWindow(win);
  });

  await test('restoreHistory loads the restored current entry', kDeadline, async () => {
    const contents = keptPage({ visible: false });
    const stopped = once(contents, 'did-stop-loading');
    contents.restoreHistory(1, [
      { url: `${server.base}/page/1`, title: 'one' },
      { url: `${server.base}/page/2`, title: 'two', pageState: '%%% not base64' },
    ]);
    await stopped;
    assert.strictEqual(contents.getUrl(), `${server.base}/page/2`);
    assert.strictEqual(contents.getHistoryLength(), 2);
    assert.strictEqual(contents.canGoBack(), true);
    contents.destroy();
  });

  await test('members check their receiver and arguments', kDeadline, async () => {
    const contents = keptPage({ visible: false });
    const id = contents.id;
    // Options may be left out, but not be of another type.
    for (const [member, args, expected] of kMemberRules) {
      assert.throws(() => contents[member](...args), expected, `${member}(${args.map(String)})`);
      assert.throws(() => WebContents.prototype[member].call({}, ...args), TypeError, member);
    }
    assert.throws(() => WebContents.prototype.getUrl.call({}), TypeError);
    assert.throws(() => contents.downloadUrl('http://x/', { requestHeaders: { a: 1 } }),
                  /^TypeError: The requestHeaders option must be an object of string values$/);
    contents.downloadUrl('http://127.0.0.1/file', { requestHeaders: { b: '2', a: '1' } });
    assert.strictEqual(contents.isDestroyed(), false);
    const destroyed = once(contents, 'destroyed');
    contents.destroy();
    contents.destroy();
    await destroyed;
    assert.strictEqual(contents.isDestroyed(), true);
    assert.throws(() => contents.getUrl(), /^TypeError: Object has been destroyed$/);
    assert.strictEqual(WebContents.fromId(id), null);
    assert.throws(() => contents.id, /^TypeError: Object has been destroyed$/);
  });

  await test('a getter in the options may destroy the page', kDeadline, async () => {
    const contents = keptPage({ visible: false });
    const destroyed = once(contents, 'destroyed');
    const options = {
      get referrer() {
        contents.destroy();
        return 'http://example.test/';
      },
    };
    contents.loadUrl(`${server.base}/page/1`, options);
    await destroyed;
    // A getter that destroys the page while the page closes.
    const other = keptPage({ visible: false });
    const gone = once(other, 'destroyed');
    other.close({ get waitForBeforeUnload() { other.destroy(); return true; } });
    await gone;
  });

  await test('a page destroyed while it loads goes quietly', kDeadline, async () => {
    const win = newPage();
    const contents = win.contents;
    const started = once(contents, 'did-start-navigation');
    contents.loadUrl(`${server.base}/slow`, {});
    await started;
    assert.strictEqual(contents.isLoading(), true);
    assert.strictEqual(contents.isAwaitingMainResponse(), true);
    const destroyed = once(contents, 'destroyed');
    const closed = once(win, 'closed');
    contents.destroy();
    await destroyed;
    // The window goes with its page.
    await closed;
    assert.strictEqual(win.isDestroyed(), true);
    // So does a plain contents whose load is stopped first.
    const plain = keptPage({ visible: false });
    const navigation = once(plain, 'did-start-navigation');
    plain.loadUrl(`${server.base}/slow`, {});
    await navigation;
    plain.stopLoading();
    assert.strictEqual(plain.isAwaitingMainResponse(), false);
    const plainGone = once(plain, 'destroyed');
    plain.destroy();
    await plainGone;
  });

  await test('a page destroyed from script is heard once, by a window and by a view', kDeadline, async () => {
    const url = `${server.base}/page/1`;
    // Counts every "destroyed" of `contents`; the promise is the first.
    const heardGoing = (contents) => {
      const heard = { count: 0 };
      heard.first = new Promise((resolve) => {
        contents.on('destroyed', () => {
          heard.count += 1;
          resolve();
        });
      });
      return heard;
    };
    // Tasks posted around the first "destroyed" have run once a live page
    // has answered a script after it.
    const witness = newPage();
    await load(witness.contents, url);
    const settle = () => witness.contents.mainFrame.executeJavaScript('1');

    // A browsing window's page: the window closes with it.
    const win = newPage();
    await load(win.contents, url);
    assert.strictEqual(await win.contents.mainFrame.executeJavaScript('document.title'), 'page 1');
    const winContents = win.contents;
    const winHeard = heardGoing(winContents);
    const closed = once(win, 'closed');
    winContents.destroy();
    await winHeard.first;
    await closed;
    await settle();
    assert.strictEqual(winHeard.count, 1);
    assert.strictEqual(winContents.isDestroyed(), true);
    assert.strictEqual(win.isDestroyed(), true);

    // A view's page, the view held: the view stays, without a page.
    const view = new WebContentsView({ page: { visible: false } });
    const viewContents = view.contents;
    await load(viewContents, url);
    assert.strictEqual(await viewContents.mainFrame.executeJavaScript('document.title'), 'page 1');
    const viewHeard = heardGoing(viewContents);
    viewContents.destroy();
    await viewHeard.first;
    await settle();
    assert.strictEqual(viewHeard.count, 1);
    assert.strictEqual(viewContents.isDestroyed(), true);
    assert.strictEqual(view.contents, null);
    view.setBounds({ x: 1, y: 2, width: 30, height: 40 });
    assert.deepStrictEqual(view.getBounds(), { x: 1, y: 2, width: 30, height: 40 });
    // Destroying it again is harmless and heard no more.
    viewContents.destroy();
    await settle();
    assert.strictEqual(viewHeard.count, 1);
    await closeWindow(witness);
  });

  await test('the close road goes through the page\'s beforeunload', kDeadline, async () => {
    // Allowed: a page without a handler lets its window close.
    const plain = newPage();
    await load(plain.contents, `${server.base}/page/1`);
    const plainContents = plain.contents;
    const closed = once(plain, 'closed');
    plain.close();
    await closed;
    assert.strictEqual(plainContents.isDestroyed(), true);

    // Prevented: the page asks to stay and the window stays open; an
    // application that prevents will-prevent-unload lets it go anyway.
    const staying = newPage();
    await load(staying.contents,
               'data:text/html,<script>addEventListener("beforeunload", (e) => e.preventDefault())</script>');
    const asked = once(staying.contents, 'will-prevent-unload');
    staying.close();
    await asked;
    assert.strictEqual(staying.isDestroyed(), false);
    staying.contents.once('will-prevent-unload', (event) => event.preventDefault());
    const stayingClosed = once(staying, 'closed');
    staying.close();
    await stayingClosed;

    // A page whose handler never answers goes after the timeout.
    const stuck = newPage();
    await load(stuck.contents,
               'data:text/html,<script>addEventListener("beforeunload", () => { for (;;) {} })</script>');
    const stuckClosed = once(stuck, 'closed');
    stuck.close();
    await stuckClosed;
  });

  await test('a browsing window whose view cannot be made leaves nothing', kDeadline, async () => {
    const before = Window.getAllWindows().length;
    assert.throws(() => new BrowsingWindow({ show: false, contents: {} }),
                  /^TypeError: The contents option must be a WebContents$/);
    const shown = newPage();
    assert.throws(() => new BrowsingWindow({ show: false, contents: shown.contents }),
                  /^Error: The contents option names a WebContents already shown in a window$/);
    assert.strictEqual(Window.getAllWindows().length, before + 1);
    // A contents made apart shows in a window.
    const apart = keptPage({ visible: false });
    const win = new BrowsingWindow({ show: false, contents: apart });
    assert.strictEqual(win.contents, apart);
    assert.ok(win.contentView instanceof WebContentsView);
    assert.strictEqual(win.contentView.contents, apart);
    await closeWindow(win);
    await closeWindow(shown);
  });
}

app.launchedPromise().then(async () => {
  const server = await startServer();
  try {
    await contentsTests(server);
  } finally {
    await server.close();
  }
  // Quitting closes a browsing window that is still open through its page's
  // close road (the application would not end otherwise).
  const open = newPage();
  await load(open.contents, 'data:text/html,<title>left open</title>');
  app.lifecycleOperation(process.exitCode ?? 0);
});
