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
const { keptPage } = require('../support/kept_pages.js');

// A loopback server that remembers every request: /page/<n> answers a small
// page, /open/<n> opens /page/<n> in a new window, /links clicks links that open elsewhere, /echo answers a page whose title is the request's method, User-Agent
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
      else if (kind === 'links')
        response.end(`<a id=blank href="/page/41" target="_blank">blank</a>
          <a id=named href="/page/42" target="elsewhere">named</a><a id=plain href="/page/43#x">plain</a>
          <script>
            const link = (id) => document.getElementById(id);
            link('blank').click();
            link('named').click();
            for (const key of ['ctrlKey', 'shiftKey', 'metaKey'])
              link('plain').dispatchEvent(new MouseEvent('click', { [key]: true, bubbles: true, cancelable: true }));
          </script>`);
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
    for (const bad of [undefined, 'text', [1]]) {
      assert.throws(() => opener.setChildPageOptions(bad),
                    /^TypeError: The first argument \(options\) must be an object$/);
    }
    // The next window the page opens gets these options (once); a second
    // call replaces the first.
    opener.setChildPageOptions({ preload: '/nowhere.js' });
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

  await test('links to other windows ask to open their URL; in place it loads here', kDeadline, async () => {
    const win = new BrowsingWindow({ show: false });
    const contents = win.contents;
    const asked = [];
    const allAsked = new Promise((resolve) => {
      contents.on('open-url-requested', (event, url, frameName, disposition, features, referrer, postBody) => {
        asked.push([url, frameName, disposition, features, referrer.url, postBody]);
        if (asked.length === 5)
          resolve();
      });
    });
    await load(contents, `${server.base}/links#top`);
    await allAsked;
    const referrer = `${server.base}/links`;
    assert.deepStrictEqual(asked, [
      [`${server.base}/page/41`, '', 'new-foreground-page', '', referrer, null],
      [`${server.base}/page/42`, '', 'new-foreground-page', '', referrer, null],
      [`${server.base}/page/43#x`, '', 'new-background-page', '', referrer, null],
      [`${server.base}/page/43#x`, '', 'new-window', '', referrer, null],
      [`${server.base}/page/43#x`, '', 'new-background-page', '', referrer, null],
    ]);
    // Nothing opened by itself, and the page stayed.
    assert.strictEqual(contents.getUrl(), `${server.base}/links#top`);
    assert.ok(!server.requests.some((request) => request.url === '/page/41'));
    // Asked to open in the current page, the contents loads it itself.
    const navigated = once(contents, 'did-navigate');
    controls.openUrlForTest(contents, `${server.base}/page/44`, 1);
    assert.strictEqual((await navigated)[1], `${server.base}/page/44`);
    await closeWindow(win);
  });

  await test('keys: before the page, prevented, and unhandled', kDeadline, async () => {
    const win = new BrowsingWindow({ show: false });
    const contents = win.contents;
    // The page lists the keys it sees in its title; "b" it handles itself.
    await load(contents, pageWith(`
      document.title = '';
      addEventListener('keydown', (e) => {
        document.title += 'down:' + e.key + '|';
        if (e.key === 'b') e.preventDefault();
      });
      addEventListener('keyup', (e) => { document.title += 'up:' + e.key + '|'; });`));
    const before = [];
    const unhandled = [];
    contents.on('before-keyboard-event', (event, input) => {
      before.push(input);
      // Shift+A never reaches the page.
      if (input.key === 'A')
        event.preventDefault();
    });
    contents.on('unhandled-keyboard-event', (event, input) => unhandled.push(`${input.type}:${input.key}`));
    const titled = (text) => new Promise((resolve) => {
      const listener = (event, title) => {
        if (title.includes(text)) {
          contents.off('page-title-updated', listener);
          resolve();
        }
      };
      contents.on('page-title-updated', listener);
    });
    // [type, keyCode, modifiers]
    const keys = [
      ['rawKeyDown', 'A', ['shift']],
      ['rawKeyDown', 'a', ['isAutoRepeat']],
      ['keyUp', 'a', []],
      ['rawKeyDown', 'b', []],
    ];
    const seen = titled('down:b');
    for (const [type, keyCode, modifiers] of keys)
      assert.strictEqual(controls.sendKeyForTest(contents, { type, keyCode, modifiers }), true);
    await seen;
    // The page saw everything but the prevented Shift+A.
    assert.strictEqual(contents.getTitle(), 'down:a|up:a|down:b|');
    assert.deepStrictEqual(before.map((input) => [input.type, input.key, input.code, input.shift, input.isAutoRepeat]), [
      ['keyDown', 'A', 'KeyA', true, false],
      ['keyDown', 'a', 'KeyA', false, true],
      ['keyUp', 'a', 'KeyA', false, false],
      ['keyDown', 'b', 'KeyB', false, false],
    ]);
    assert.deepStrictEqual(before[0].modifiers, ['shift']);
    assert.deepStrictEqual(before[1].modifiers, ['isautorepeat']);
    // The page left "a" unhandled (pressed and released); "b" it handled.
    // The acks come in order, so the last one is there once "b"'s is.
    assert.deepStrictEqual(unhandled, ['rawKeyDown:a', 'keyUp:a']);
    assert.throws(() => controls.sendKeyForTest(contents, { type: 'mouseDown', keyCode: 'a' }), TypeError);
    await closeWindow(win);
  });

  await test("a page's user agent: the server's header for its loads and fetches, and navigator.userAgent", kDeadline, async () => {
    const win = new BrowsingWindow({ show: false });
    const contents = win.contents;
    // A page starts with its session's user agent.
    const initial = contents.getUserAgent();
    assert.ok(initial.length > 0);
    // [how it is set, the agent the server and the page see]
    const cases = [
      [() => contents.setUserAgent('Agent/1.0'), {}, 'Agent/1.0'],
      [() => {}, { userAgent: 'Agent/2.0 (loadUrl)' }, 'Agent/2.0 (loadUrl)'],
      // It stays for later loads.
      [() => {}, {}, 'Agent/2.0 (loadUrl)'],
    ];
    let n = 10;
    for (const [set, options, agent] of cases) {
      set();
      const url = `${server.base}/page/${n++}`;
      await load(contents, url, options);
      assert.strictEqual(contents.getUserAgent(), agent);
      assert.strictEqual(server.requests.find((request) => request.url === new URL(url).pathname).userAgent, agent);
      // The page's own requests carry it too.
      const fetched = `/page/${n + 100}`;
      assert.strictEqual(await contents.mainFrame.executeJavaScript(`fetch('${fetched}').then((r) => r.status)`), 200);
      assert.strictEqual(server.requests.find((request) => request.url === fetched).userAgent, agent);
      const answer = once(contents, 'page-title-updated');
      await load(contents, pageWith('document.title = navigator.userAgent'));
      assert.strictEqual((await answer)[1], agent);
    }
    // A page's own navigation sends it too.
    const followed = once(contents, 'did-navigate');
    await load(contents, pageWith(`location.href = ${JSON.stringify(`${server.base}/page/20`)}`));
    await followed;
    assert.strictEqual(server.requests.find((request) => request.url === '/page/20').userAgent,
                       'Agent/2.0 (loadUrl)');
    assert.throws(() => contents.setUserAgent(5), TypeError);
    await closeWindow(win);
  });

  await test('loadUrl with postData and extraHeaders', kDeadline, async () => {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'contents-events-'));
    const file = path.join(folder, 'part.txt');
    fs.writeFileSync(file, 'from-a-file');
    const win = new BrowsingWindow({ show: false });
    const contents = win.contents;
    // [postData, the body the server gets]
    const cases = [
      [[{ type: 'rawData', bytes: Buffer.from('a=1&b=2') }], 'a=1&b=2'],
      [[{ type: 'rawData', bytes: Buffer.from('x;') }, { type: 'file', filePath: file }], 'x;from-a-file'],
      [[{ type: 'file', filePath: file, offset: 5, length: 1 }], 'a'],
    ];
    for (const [postData, body] of cases) {
      const before = server.requests.length;
      await load(contents, `${server.base}/echo`, {
        postData, extraHeaders: 'Content-Type: application/x-www-form-urlencoded\r\nX-Bad Header: no',
      });
      const request = server.requests[before];
      assert.deepStrictEqual([request.method, request.body, request.contentType],
                             ['POST', body, 'application/x-www-form-urlencoded'], body);
      assert.strictEqual(contents.getTitle(), `POST ${body}`);
    }
    // postData that is not a list of upload records is no body.
    const before = server.requests.length;
    await load(contents, `${server.base}/echo`, { postData: 'text' });
    assert.strictEqual(server.requests[before].method, 'GET');
    await closeWindow(win);
    fs.rmSync(folder, { recursive: true, force: true });
  });

  await test("a page's window.close and its window moves", kDeadline, async () => {
    const win = new BrowsingWindow({ show: false });
    const opener = win.contents;
    await load(opener, `${server.base}/page/30`);
    const bounds = [];
    const order = [];
    let child;
    const destroyed = new Promise((resolve) => {
      opener.once('new-window-requested', (event, contents) => {
        child = contents;
        child.on('bounds-requested', (event, rect) => bounds.push(rect));
        // The page closes its own window: "close", then the page goes.
        child.once('close', () => order.push('close'));
        child.once('destroyed', () => {
          order.push('destroyed');
          resolve();
        });
      });
    });
    await load(opener, pageWith(`window.open(${JSON.stringify(pageWith(`
        window.moveTo(40, 50);
        window.resizeTo(320, 240);
        setTimeout(() => window.close(), 0);`))}, '', 'noopener')`));
    await destroyed;
    assert.deepStrictEqual(order, ['close', 'destroyed']);
    assert.strictEqual(child.isDestroyed(), true);
    assert.ok(bounds.length >= 2);
    assert.deepStrictEqual([bounds[0].x, bounds[0].y], [40, 50]);
    assert.deepStrictEqual([bounds.at(-1).width, bounds.at(-1).height], [320, 240]);

    // A window a page opened, shown in a browsing window, moves as its page
    // asks, unless a listener prevents it; the application's own window
    // stays where it is.
    const popupMade = once(opener, 'new-window-requested');
    await load(opener, pageWith(`window.open(${JSON.stringify(pageWith(''))}, '', 'noopener')`));
    const [, popup] = await popupMade;
    if (popup.isLoading() || popup.getUrl() === '')
      await once(popup, 'did-stop-loading');
    const shown = new BrowsingWindow({ show: false, contents: popup, x: 5, y: 6, width: 400, height: 300 });
    const asked = once(popup, 'bounds-requested');
    await load(popup, pageWith('window.moveTo(70, 80)'));
    await asked;
    assert.deepStrictEqual([shown.getBounds().x, shown.getBounds().y], [70, 80]);
    const prevented = new Promise((resolve) => {
      popup.once('bounds-requested', (event) => {
        event.preventDefault();
        resolve();
      });
    });
    await load(popup, pageWith('window.moveTo(90, 100)'));
    await prevented;
    assert.deepStrictEqual([shown.getBounds().x, shown.getBounds().y], [70, 80]);
    const own = once(opener, 'bounds-requested');
    await load(opener, pageWith('window.moveTo(90, 100)'));
    await own;
    assert.notDeepStrictEqual([win.getBounds().x, win.getBounds().y], [90, 100]);
    await closeWindow(shown);
    await closeWindow(win);
  });

  await test('frame-created names the new frame', kDeadline, async () => {
    const win = new BrowsingWindow({ show: false });
    const contents = win.contents;
    const frames = [];
    contents.on('frame-created', (event, details) => frames.push(details.frame));
    await load(contents, 'data:text/html,<iframe src="about:blank"></iframe><iframe></iframe>');
    // Read while the frames live: each is its sub-frame's WebFrame.
    assert.strictEqual(frames.length, 2);
    const main = contents.mainFrame;
    for (const frame of frames) {
      assert.ok(frame && frame !== main);
      assert.strictEqual(frame.top, main);
      assert.strictEqual(frame.processId, main.processId);
    }
    assert.notStrictEqual(frames[0].routingId, frames[1].routingId);
    await closeWindow(win);
  });

  await test('a title a page sets from a timer is reported', kDeadline, async () => {
    const contents = keptPage({ visible: false });
    const titles = [];
    const done = new Promise((resolve) => {
      contents.on('page-title-updated', (event, title) => {
        titles.push(title);
        if (title === 'second')
          resolve();
      });
    });
    contents.loadUrl(pageWith(`
      document.title = 'loaded';
      setTimeout(() => { document.title = 'first'; setTimeout(() => { document.title = 'second'; }, 0); }, 0);`), {});
    await done;
    assert.deepStrictEqual(titles, ['loaded', 'first', 'second']);
    const gone = once(contents, 'destroyed');
    contents.destroy();
    await gone;
  });

  await test('background throttling: on by default, off lets a hidden page run', kDeadline, async () => {
    const contents = keptPage({ visible: false });
    assert.strictEqual(contents.getBackgroundThrottling(), true);
    contents.setBackgroundThrottling(false);
    assert.strictEqual(contents.getBackgroundThrottling(), false);
    // Hidden and throttled, 100 chained timers take over a minute and a half;
    // unthrottled they are done at once.
    const done = new Promise((resolve) => {
      contents.on('console-message', (event, { message }) => {
        if (message === 'done')
          resolve();
      });
    });
    contents.loadUrl(pageWith(`
      let left = 100;
      const step = () => { if (--left) setTimeout(step, 1); else console.log('done'); };
      setTimeout(step, 1);`), {});
    await done;
    const gone = once(contents, 'destroyed');
    contents.destroy();
    await gone;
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
