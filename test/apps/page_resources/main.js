// A page's icons and theme colour seen from a main script: the events of a
// loopback page's parsed document, of script changing and removing them, and
// of a new page without them; and a page showing its own object URL. Real renderers load every page; the tests run
// under node:test inside the main process.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const http = require('node:http');
const { once } = require('node:events');
const { app, BrowsingWindow } = require('vornelle');

const kDeadline = { timeout: 30000 };

const kPages = {
  '/icons': '<!doctype html><head>' +
      '<link rel=icon href=/b.png sizes=16x16>' +
      '<link rel="shortcut icon" href=/a.png>' +
      '<link rel=icon href=/b.png>' +
      '<link rel=apple-touch-icon href=/t.png>' +
      '<meta name=theme-color content="not a colour">' +
      '<meta id=theme name=theme-color content="#33669980">' +
      '</head><p>icons',
  '/plain': '<!doctype html><p>plain',
};

async function startServer() {
  const server = http.createServer((request, response) => {
    const page = kPages[request.url];
    response.writeHead(page ? 200 : 404, { 'Content-Type': 'text/html' });
    response.end(page ?? 'missing');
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

async function pageResourcesTests(server) {
  await test('icons and theme colour: parsed, changed by script, removed', kDeadline, async () => {
    const win = new BrowsingWindow({ show: false });
    const contents = win.contents;
    const icons = next(contents, 'page-favicon-updated');
    const colour = next(contents, 'did-change-theme-color');
    contents.loadUrl(`${server.base}/icons`, {});
    // Distinct icon URLs in sorted order, touch icons left out; the first
    // valid colour without its alpha.
    assert.deepStrictEqual(await icons,
                           [[`${server.base}/a.png`, `${server.base}/b.png`]]);
    assert.deepStrictEqual(await colour, ['#336699']);

    const changedIcons = next(contents, 'page-favicon-updated');
    const changedColour = next(contents, 'did-change-theme-color');
    await contents.mainFrame.executeJavaScript(
        "document.getElementById('theme').setAttribute('content', 'red');" +
        "const link = document.createElement('link');" +
        "link.rel = 'icon'; link.href = '/c.png'; document.head.append(link);");
    assert.deepStrictEqual(await changedIcons, [[
      `${server.base}/a.png`, `${server.base}/b.png`, `${server.base}/c.png`,
    ]]);
    assert.deepStrictEqual(await changedColour, ['#ff0000']);

    const removed = next(contents, 'did-change-theme-color');
    await contents.mainFrame.executeJavaScript(
        "document.querySelectorAll('meta').forEach((m) => m.remove());");
    assert.deepStrictEqual(await removed, [null]);

    // A page without icons: an empty list, and no colour event (none after
    // none).
    const colours = [];
    contents.on('did-change-theme-color', (event, color) => colours.push(color));
    const none = next(contents, 'page-favicon-updated');
    const loaded = once(contents, 'did-finish-load');
    contents.loadUrl(`${server.base}/plain`, {});
    assert.deepStrictEqual(await none, [[]]);
    await loaded;
    assert.deepStrictEqual(colours, []);
    const gone = once(contents, 'destroyed');
    win.destroy();
    await gone;
  });

  await test('an object URL as the page: shown at its URL; its reload is not found', kDeadline, async () => {
    const win = new BrowsingWindow({ show: false });
    const contents = win.contents;
    const first = once(contents, 'did-finish-load');
    contents.loadUrl(`${server.base}/plain`, {});
    await first;
    const navigated = next(contents, 'did-navigate');
    // The page goes with its own navigation: the script's answer may not come.
    contents.mainFrame.executeJavaScript(
        "location.href = URL.createObjectURL(new Blob(" +
        "    ['<title>made</title>'], {type: 'text/html'}));").catch(() => {});
    const [url] = await navigated;
    assert.ok(url.startsWith(`blob:${server.base}/`), url);
    assert.strictEqual(contents.getUrl(), url);
    // The page that made the URL is gone, and the URL with it.
    const failed = next(contents, 'did-fail-load');
    contents.reload();
    assert.deepStrictEqual((await failed).slice(0, 4),
                           [-6, 'ERR_FILE_NOT_FOUND', url, true]);
    const gone = once(contents, 'destroyed');
    win.destroy();
    await gone;
  });
}

app.launchedPromise().then(async () => {
  const server = await startServer();
  try {
    await pageResourcesTests(server);
  } finally {
    await server.close();
  }
  app.lifecycleOperation(process.exitCode ?? 0);
});
