// Pages asking things of their web contents, seen from a main script: the
// windows a page opens (the request, the new page's object, a prevented one
// leaving nothing), keys before and after the page, the page's own close
// and window moves, new frames, the page's user agent as the server and the
// page see it, POSTed loads and background throttling. Real renderers load
// every page; keys go through the engine's input road (the test controls).
// The tests run under node:test inside the main process.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { once } = require('node:events');
const { pathToFileURL } = require('node:url');
const { app, BrowsingWindow, WebContents } = require('vornelle');

const controls = process._linkedBinding('vornelle_web_contents');
const kDeadline = { timeout: 30000 };

// US keyboard codes.
const kKeyA = 0x41;
const kKeyB = 0x42;
const kShiftModifier = 1 << 0;
const kAutoRepeatModifier = 1 << 5;

// A loopback server that remembers every request: /page/<n> answers a small
// page, /open/<n> opens /page/<n> in a new window, /echo answers a page whose title is the request's method, User-Agent
// and body.
async function startServer() {
  const requests = [];
  const server = http.createServer((request, response) => {
    const chunks = [];
    request.on('data', (chunk) => chunks.push(chunk));
    request.on('end', () => {
      const body = Buffer.concat(chunks).toString('latin1');
      requests.push({
        url: request.url, method: request.method,
        userAgent: request.headers['user-agent'],
        contentType: request.headers['content-type'], body,
      });
      const [, kind, n] = request.url.split('/');
      response.writeHead(200, { 'Content-Type': 'text/html' });
      if (kind === 'echo')
        response.end(`<title>${request.method} ${body}</title>`);
      else if (kind === 'open')
        response.end(`<script>window.open('/page/${n}')</script>`);
      else
        response.end(`<title>page ${n}</title><p>${n}`);
    });
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  return {
    base: `http://127.0.0.1:${server.address().port}`,
    requests,
    close: async () => {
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

async function closeWindow(win) {
  if (win.isDestroyed())
    return;
  const contents = win.contents;
  const gone = contents ? once(contents, 'destroyed') : null;
  win.destroy();
  await gone;
}

// Runs `code` in the page: a page whose title is set by a script added from
// the main process (the page's own code; there is no script call from
// here).
function pageWith(code) {
  return 'data:text/html,' + encodeURIComponent(`<script>${code}</script>`);
}

async function eventTests(server) {
  await test('window.open: the request, the new page and its options', kDeadline, async () => {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'contents-events-'));
    const preload = path.join(folder, 'preload.js');
    fs.writeFileSync(preload, `
      addEventListener('DOMContentLoaded', () => { document.title = 'preloaded'; });`);
    const win = new BrowsingWindow({ show: false });
    const opener = win.contents;
    await load(opener, `${server.base}/page/1`);
    // The next window the page opens gets these options (once).
    opener.setChildPageOptions({ preload });
    const requested = once(opener, 'window-open-requested');
    const made = once(opener, 'new-window-requested');
    await load(opener, pageWith(
      `window.open(${JSON.stringify(`${server.base}/page/2`)}, 'named', 'noopener,left=10,top=20,width=300,height=200')`));
    const [, url, frameName, features, disposition, referrer, postBody] = await requested;
    assert.deepStrictEqual([url, frameName, features, disposition, postBody],
                           [`${server.base}/page/2`, 'named',
                            'noopener,left=10,top=20,width=300,height=200', 'new-popup', null]);
    // A noopener window is opened without a referrer.
    assert.strictEqual(referrer.url, '');
    const [event, child, childDisposition, userGesture, x, y, width, height,
           childUrl, childName, , childFeatures, childBody] = await made;
    assert.strictEqual(event.defaultPrevented, false);
    assert.ok(child instanceof WebContents);
    assert.notStrictEqual(child.id, opener.id);
    assert.deepStrictEqual(
      [childDisposition, userGesture, x, y, width, height, childUrl, childName, childFeatures, childBody],
      ['new-popup', false, 10, 20, 300, 200, `${server.base}/page/2`, 'named',
       'noopener,left=10,top=20,width=300,height=200', null]);
    assert.ok(WebContents.getAllWebContents().includes(child));
    // The child loads its URL with the options set aside for it.
    if (child.isLoading() || child.getUrl() === '')
      await once(child, 'did-stop-loading');
    assert.strictEqual(child.getUrl(), `${server.base}/page/2`);
    assert.strictEqual(child.getTitle(), 'preloaded');

    // Used once: the next window has the default options. A window with
    // script access and no features opens as a foreground page.
    const second = once(opener, 'new-window-requested');
    await load(opener, `${server.base}/page/3`);
    const secondRequest = once(opener, 'window-open-requested');
    await load(opener, pageWith(`window.open(${JSON.stringify(`${server.base}/page/4`)})`));
    const [, , , , openDisposition, openReferrer] = await secondRequest;
    assert.strictEqual(openDisposition, 'new-foreground-page');
    assert.deepStrictEqual(openReferrer, { url: '', policy: openReferrer.policy });
    const [, other] = await second;
    if (other.getUrl() !== `${server.base}/page/4`)
      await once(other, 'did-finish-load');
    assert.strictEqual(other.getTitle(), 'page 4');
    for (const page of [child, other]) {
      const gone = once(page, 'destroyed');
      page.destroy();
      await gone;
    }
    await closeWindow(win);
    fs.rmSync(folder, { recursive: true, force: true });
  });

  await test('a referrer names the opener; a prevented new window leaves no page', kDeadline, async () => {
    const win = new BrowsingWindow({ show: false });
    const opener = win.contents;
    const before = WebContents.getAllWebContents().length;
    const requested = once(opener, 'window-open-requested');
    let childId = 0;
    let destroyed;
    opener.once('new-window-requested', (event, child) => {
      childId = child.id;
      destroyed = once(child, 'destroyed');
      event.preventDefault();
    });
    // The http page opens the window itself: the referrer is its URL
    // without the fragment.
    await load(opener, `${server.base}/open/7#part`);
    const [, url, , , , referrer] = await requested;
    assert.strictEqual(url, `${server.base}/page/7`);
    assert.strictEqual(referrer.url, `${server.base}/open/7`);
    await destroyed;
    assert.ok(childId > 0);
    assert.strictEqual(WebContents.fromId(childId), null);
    assert.strictEqual(WebContents.getAllWebContents().length, before);
    await closeWindow(win);
  });
}

app.launchedPromise().then(async () => {
  const server = await startServer();
  try {
    await eventTests(server);
  } finally {
    await server.close();
  }
  app.lifecycleOperation(process.exitCode ?? 0);
});
