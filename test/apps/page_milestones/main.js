// A page's milestones as its web contents reports them to a main script: the
// history's commits (with their same-document and replacement flags) in
// their place among the navigation events, the main document's first
// content, sub-frames going, the main frame replaced after its renderer
// ended, and the loading state of a load that replaces another. Real
// renderers load every page from a loopback server. The tests run under node:test inside the main process.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const http = require('node:http');
const { once } = require('node:events');
const { app, BrowsingWindow } = require('vornelle');

const kDeadline = { timeout: 30000 };

// /page/<n> answers a small page; /html?<text> answers the text as the page.
async function startServer() {
  const server = http.createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/html' });
    const query = request.url.indexOf('?');
    if (request.url.startsWith('/html?'))
      response.end(decodeURIComponent(request.url.slice(query + 1)));
    else
      response.end(`<title>${request.url}</title><p>${request.url}`);
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  const port = server.address().port;
  return {
    base: `http://127.0.0.1:${port}`,
    // The same server as another site (another renderer).
    otherSite: `http://localhost:${port}`,
    html: (text) => new URL(`http://127.0.0.1:${port}/html?${encodeURIComponent(text)}`).href,
    close: async () => {
      server.close();
      await once(server, 'close');
    },
  };
}

// The events of `contents` named in `names`, each as [name, ...args].
function recordEvents(contents, names) {
  const log = [];
  for (const name of names)
    contents.on(name, (event, ...args) => log.push([name, ...args]));
  return log;
}

// Resolves once `contents` emits `name` with arguments `matches` accepts.
function eventWhere(contents, name, matches = () => true) {
  return new Promise((resolve) => {
    const listener = (event, ...args) => {
      if (!matches(...args))
        return;
      contents.off(name, listener);
      resolve(args);
    };
    contents.on(name, listener);
  });
}

async function load(contents, url) {
  const stopped = once(contents, 'did-stop-loading');
  contents.loadUrl(url, {});
  await stopped;
}

async function closeWindow(win) {
  const gone = once(win.contents, 'destroyed');
  win.destroy();
  await gone;
}

async function milestoneTests(server) {
  await test('history commits: flags and their place among the navigation events', kDeadline, async () => {
    const win = new BrowsingWindow({ show: false });
    const contents = win.contents;
    const log = recordEvents(contents, ['navigation-entry-committed', 'did-navigate', 'did-navigate-in-page']);
    const ids = () => [contents.getProcessId(), contents.mainFrame.routingId];
    const inPlace = (url, replaced) => [
      ['navigation-entry-committed', url, true, replaced],
      ['did-navigate-in-page', url, true, ...ids()],
    ];
    // [what the page does once loaded (in a page at `url`), the commits
    // after the load's own]
    const cases = [
      ['', () => []],
      ["history.pushState({}, '', '/pushed')", () => inPlace(`${server.base}/pushed`, false)],
      ["location.hash = 'part'", (url) => inPlace(`${url}#part`, false)],
      ["history.replaceState({}, '', '/replaced')", () => inPlace(`${server.base}/replaced`, true)],
      ["location.replace('/page/9')", () => [
        ['navigation-entry-committed', `${server.base}/page/9`, false, true],
        ['did-navigate', `${server.base}/page/9`, 200, 'OK'],
      ]],
    ];
    for (const [code, commitsAfter] of cases) {
      await load(contents, `${server.base}/page/1`);
      log.length = 0;
      const url = server.html(`<p>x<script>${code}</script>`);
      const after = commitsAfter(url);
      const done = after.length === 0 ? null
        : eventWhere(contents, after.at(-1)[0], (at) => at === after.at(-1)[1]);
      await load(contents, url);
      await done;
      assert.deepStrictEqual(log, [
        ['navigation-entry-committed', url, false, false],
        ['did-navigate', url, 200, 'OK'],
        ...after,
      ], code || 'a plain load');
      assert.strictEqual(contents.getUrl(), after.length ? after.at(-1)[1] : url);
    }
    // Back to an entry: an existing one, neither in place nor replacing.
    const back = eventWhere(contents, 'did-navigate');
    log.length = 0;
    contents.goBack();
    const [backUrl] = await back;
    assert.deepStrictEqual(log[0], ['navigation-entry-committed', backUrl, false, false]);
    await closeWindow(win);
  });

  await test('a load started from a listener replaces the navigation that raised the event', kDeadline, async () => {
    const win = new BrowsingWindow({ show: false });
    const contents = win.contents;
    // [event, the page to be on first, the load that raises it]
    const cases = [
      ['navigation-entry-committed', `${server.base}/page/1`, `${server.base}/page/2`],
      ['frame-deleted', server.html('<iframe></iframe><iframe></iframe>'), `${server.base}/page/3`],
    ];
    for (const [name, first, url] of cases) {
      await load(contents, first);
      const target = `${server.base}/page/after-${name}`;
      contents.once(name, () => contents.loadUrl(target, {}));
      const arrived = eventWhere(contents, 'did-navigate', (at) => at === target);
      contents.loadUrl(url, {});
      await arrived;
      if (contents.isLoading())
        await once(contents, 'did-stop-loading');
      assert.strictEqual(contents.getUrl(), target, name);
      assert.strictEqual(contents.getTitle(), `/page/after-${name}`, name);
    }
    await closeWindow(win);
  });

  await test('a load that replaces a pending one keeps the page loading until it ends', kDeadline, async () => {
    const win = new BrowsingWindow({ show: false });
    const contents = win.contents;
    await load(contents, `${server.base}/page/1`);
    const log = [];
    for (const name of ['did-start-loading', 'did-stop-loading', 'did-navigate'])
      contents.on(name, (event, url) => log.push([name, url ?? null, contents.isLoading()]));
    const first = `${server.base}/page/2`;
    const second = `${server.base}/page/3`;
    // [how the second load starts]
    const cases = [
      ['at once', () => {
        contents.loadUrl(first, {});
        contents.loadUrl(second, {});
      }],
      // (A load asked for while a navigation starts is refused.)
      ['in the task after the first one started', () => {
        contents.once('did-start-navigation', () => setImmediate(() => contents.loadUrl(second, {})));
        contents.loadUrl(first, {});
      }],
    ];
    for (const [how, start] of cases) {
      await load(contents, `${server.base}/page/1`);
      log.length = 0;
      const stopped = once(contents, 'did-stop-loading');
      start();
      await stopped;
      assert.deepStrictEqual(log, [
        ['did-start-loading', null, true],
        ['did-navigate', second, true],
        ['did-stop-loading', null, false],
      ], how);
      assert.strictEqual(contents.getTitle(), '/page/3', how);
    }
    await closeWindow(win);
  });

  await test('the first content of the main document', kDeadline, async () => {
    const win = new BrowsingWindow({ show: false });
    const contents = win.contents;
    const log = recordEvents(contents, ['dom-ready', 'first-visible-content', 'did-finish-load']);
    // [page, whether its main document shows something once parsed]
    const cases = [
      ['<p>text', true],
      ['<input>', true],
      ['<img src="/none.png">', true],
      ['<iframe srcdoc="<p>in the frame"></iframe>', true],
      ['<p>text</p><iframe srcdoc="<p>in the frame"></iframe>', true],
      ['', false],
      ['<body> \n </body>', false],
      ['<script>1</script><style>p {}</style>', false],
      // Content added after parsing is not looked for.
      ["<script>addEventListener('load', () => document.body.append('late'))</script>", false],
    ];
    for (const [html, shown] of cases) {
      log.length = 0;
      const loaded = once(contents, 'did-finish-load');
      contents.loadUrl(server.html(html), {});
      await loaded;
      if (contents.isLoading())
        await once(contents, 'did-stop-loading');
      assert.deepStrictEqual(log.map(([name]) => name),
                             shown ? ['dom-ready', 'first-visible-content', 'did-finish-load']
                                   : ['dom-ready', 'did-finish-load'], html);
    }
    await closeWindow(win);
  });

  await test('sub-frames going: removed by the page, or with their document', kDeadline, async () => {
    const win = new BrowsingWindow({ show: false });
    const contents = win.contents;
    const deleted = [];
    contents.on('frame-deleted', (event, processId) => deleted.push(processId));
    // [page, what goes next ('load': a load of another page), frames gone]
    const cases = [
      ["<iframe></iframe><iframe></iframe><script>setTimeout(() => document.querySelector('iframe').remove(), 0)</script>", null, 1],
      ['<iframe></iframe><iframe srcdoc="<iframe></iframe>"></iframe>', 'load', 3],
      ['<p>no frames', 'load', 0],
    ];
    for (const [html, next, gone] of cases) {
      await load(contents, `${server.base}/page/1`);
      deleted.length = 0;
      const frames = gone && !next ? eventWhere(contents, 'frame-deleted') : null;
      await load(contents, server.html(html));
      const processId = contents.getProcessId();
      await frames;
      if (next === 'load')
        await load(contents, `${server.base}/page/2`);
      assert.deepStrictEqual(deleted, Array(gone).fill(processId), html);
    }
    await closeWindow(win);
  });

  await test('the main frame replaced: by a reload after its renderer ended, not by a load', kDeadline, async () => {
    // The page can end its own renderer.
    const win = new BrowsingWindow({ show: false, page: { node: true, isolation: false } });
    const contents = win.contents;
    const endRenderer = server.html(
      "<p>x<script>addEventListener('load', () => process.kill(process.pid, 'SIGKILL'))</script>");
    const log = recordEvents(contents, ['render-process-gone', 'main-frame-replaced', 'navigation-entry-committed', 'did-navigate']);
    const reloadAfterEnd = async () => {
      const gone = once(contents, 'render-process-gone');
      contents.loadUrl(endRenderer, {});
      await gone;
      log.length = 0;
      await load(contents, `${server.base}/page/3`);
    };
    // [what happens, whether the main frame is replaced, where it ends]
    const cases = [
      [() => load(contents, `${server.otherSite}/page/2`), false, `${server.otherSite}/page/2`],
      [reloadAfterEnd, true, `${server.base}/page/3`],
    ];
    await load(contents, `${server.base}/page/1`);
    for (const [happen, replaced, url] of cases) {
      log.length = 0;
      await happen();
      const expected = [['navigation-entry-committed', url, false, false], ['did-navigate', url, 200, 'OK']];
      if (replaced)
        expected.unshift(['main-frame-replaced', contents.getProcessId()]);
      assert.deepStrictEqual(log, expected, url);
    }
    await closeWindow(win);
  });
}

app.launchedPromise().then(async () => {
  const server = await startServer();
  try {
    await milestoneTests(server);
  } finally {
    await server.close();
  }
  app.lifecycleOperation(process.exitCode ?? 0);
});
