// Saving pages to disk from a main script: a loopback page with a style
// sheet, a script and images saved as its HTML alone, complete with its
// resources, and as one MHTML file; the argument rules; a page destroyed
// while its save fetches; and resource names from hostile URLs kept inside
// the resources directory. Real renderers load every page; the tests run
// under node:test inside the main process.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { once, EventEmitter } = require('node:events');
const { app, BrowsingWindow } = require('vornelle');

const kDeadline = { timeout: 30000 };

// Bytes no text encoding keeps as they are.
const kPng = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x00, 0xff, 0x0d, 0x0a, 0x2d, 0x2d]);
const kCss = 'body { color: red; }\n/* a = sign and a long line: ' + 'x'.repeat(100) + ' */\n';

const kPage = '<!DOCTYPE html><html><head><title>Saved</title>' +
    '<link rel="stylesheet" href="/style.css">' +
    '<script src="app.js"></script></head><body>' +
    '<img src="/img/a.png"><img src="img/a.png">' +
    '<img src="/missing.png">' +
    '<img src="/..%2F..%2Fescape.png">' +
    '<img src="/%0Actl%01name">' +
    '<p title="a&quot;b">x &amp; y</p></body></html>';

async function startServer() {
  const seen = new EventEmitter();
  const held = [];
  const server = http.createServer((request, response) => {
    seen.emit('request', request.url);
    const answer = (type, body) => {
      response.writeHead(200, { 'Content-Type': type });
      response.end(body);
    };
    switch (request.url) {
      case '/page': return answer('text/html', kPage);
      case '/slow-page':
        return answer('text/html', '<title>slow</title><img src="/slow.png">');
      case '/style.css': return answer('text/css', kCss);
      case '/app.js': return answer('text/javascript', 'window.ran = 1;');
      case '/img/a.png':
      case '/..%2F..%2Fescape.png':
      case '/%0Actl%01name':
        return answer('image/png', kPng);
      case '/slow.png': held.push(response); return;
      default:
        response.writeHead(404, { 'Content-Type': 'text/plain' });
        response.end('missing');
    }
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  return {
    base: `http://127.0.0.1:${server.address().port}`,
    seen,
    close: async () => {
      for (const response of held)
        response.destroy();
      server.close();
      await once(server, 'close');
    },
  };
}

async function openPage(url, until = 'did-stop-loading') {
  const win = new BrowsingWindow({ show: false });
  const loaded = once(win.contents, until);
  win.contents.loadUrl(url, {});
  await loaded;
  return win;
}

async function closeWindow(win) {
  if (win.isDestroyed())
    return;
  const gone = once(win.contents, 'destroyed');
  win.destroy();
  await gone;
}

function decodeQuotedPrintable(text) {
  return text.replace(/=\r\n/g, '').replace(/\r\n/g, '\n')
      .replace(/=([0-9A-F]{2})/g, (_, hex) => String.fromCharCode(parseInt(hex, 16)));
}

function newFolder() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'save-page-'));
}

async function savePageTests(server) {
  const win = await openPage(`${server.base}/page`);
  const contents = win.contents;
  const serialized = await contents.mainFrame.executeJavaScript(
      'document.documentElement.outerHTML');

  await test('htmlOnly writes the document as it is, links unchanged, and no resources', kDeadline, async () => {
    const folder = newFolder();
    // The format is compared lower-cased.
    for (const [name, format] of [['only.html', 'htmlOnly'], ['upper.html', 'HTMLONLY']]) {
      const file = path.join(folder, name);
      assert.strictEqual(await contents.savePage(file, format), undefined);
      const saved = fs.readFileSync(file, 'utf8');
      assert.strictEqual(saved, '<!DOCTYPE html>' + serialized);
      assert.ok(saved.includes('href="/style.css"') && saved.includes('title="a&quot;b"'), saved);
    }
    assert.deepStrictEqual(fs.readdirSync(folder).sort(), ['only.html', 'upper.html']);
  });

  await test('htmlComplete saves the resources beside the file and links them relatively', kDeadline, async () => {
    const folder = newFolder();
    // [path given, its resources directory]: named after the base name
    // without extension, also for a name without one.
    const cases = [
      [path.join(folder, 'complete.html'), path.join(folder, 'complete_files')],
      [path.join(folder, 'noext'), path.join(folder, 'noext_files')],
    ];
    for (const [file, dir] of cases) {
      await contents.savePage(file, 'htmlComplete');
      const files = fs.readdirSync(dir).sort();
      // One file per distinct resource that loaded; the hostile names are
      // plain names inside the directory.
      assert.deepStrictEqual(files, ['_.._escape.png', '_ctl_name.png', 'a.png', 'app.js', 'style.css']);
      assert.deepStrictEqual(fs.readFileSync(path.join(dir, 'a.png')), kPng);
      assert.deepStrictEqual(fs.readFileSync(path.join(dir, '_.._escape.png')), kPng);
      assert.strictEqual(fs.readFileSync(path.join(dir, 'style.css'), 'utf8'), kCss);
      const saved = fs.readFileSync(file, 'utf8');
      const rel = path.basename(dir);
      const expected = serialized
          .replace('href="/style.css"', `href="${rel}/style.css"`)
          .replace('src="app.js"', `src="${rel}/app.js"`)
          .replace('src="/img/a.png"', `src="${rel}/a.png"`)
          .replace('src="img/a.png"', `src="${rel}/a.png"`)
          .replace('src="/..%2F..%2Fescape.png"', `src="${rel}/_.._escape.png"`)
          .replace('src="/%0Actl%01name"', `src="${rel}/_ctl_name.png"`);
      // A resource that failed keeps its link.
      assert.ok(expected.includes('src="/missing.png"'));
      assert.strictEqual(saved, '<!DOCTYPE html>' + expected);
    }
    // Nothing was written outside the folder's own entries.
    assert.deepStrictEqual(fs.readdirSync(folder).sort(),
                           ['complete.html', 'complete_files', 'noext', 'noext_files']);
    assert.ok(!fs.existsSync(path.join(os.tmpdir(), 'escape.png')));
  });

  await test('mhtml writes one multipart file with a part per resource', kDeadline, async () => {
    const folder = newFolder();
    const file = path.join(folder, 'page.mhtml');
    await contents.savePage(file, 'mhtml');
    const saved = fs.readFileSync(file, 'latin1');
    const boundary = /boundary="([^"]+)"/.exec(saved)[1];
    assert.match(saved, /^From: .*\r\nSnapshot-Content-Location: http:\/\/127\.0\.0\.1:\d+\/page\r\n/);
    assert.ok(saved.includes('Content-Type: multipart/related;'), saved);
    assert.ok(saved.endsWith(`\r\n--${boundary}--\r\n`));
    const parts = saved.split(`--${boundary}\r\n`).slice(1).map((part) => {
      const [head, ...body] = part.split('\r\n\r\n');
      const headers = Object.fromEntries(head.split('\r\n').map((line) => line.split(': ')));
      return { headers, body: body.join('\r\n\r\n') };
    });
    const byLocation = Object.fromEntries(parts.map((part) => [part.headers['Content-Location'], part]));
    assert.deepStrictEqual(Object.keys(byLocation).sort(), [
      `${server.base}/%0Actl%01name`, `${server.base}/..%2F..%2Fescape.png`,
      `${server.base}/app.js`, `${server.base}/img/a.png`, `${server.base}/page`,
      `${server.base}/style.css`].sort());
    assert.strictEqual(parts[0].headers['Content-Location'], `${server.base}/page`);
    const png = byLocation[`${server.base}/img/a.png`];
    assert.strictEqual(png.headers['Content-Transfer-Encoding'], 'base64');
    assert.deepStrictEqual(Buffer.from(png.body.replace(/\s/g, ''), 'base64'), kPng);
    const css = byLocation[`${server.base}/style.css`];
    assert.strictEqual(css.headers['Content-Transfer-Encoding'], 'quoted-printable');
    // The part's text ends with the CRLF before the next boundary.
    assert.strictEqual(decodeQuotedPrintable(css.body), kCss + '\n');
    assert.ok(css.body.split('\r\n').every((line) => line.length <= 76));
    // The document keeps its own links, which the parts' locations answer.
    assert.strictEqual(parts[0].headers['Content-Transfer-Encoding'], 'quoted-printable');
    assert.strictEqual(decodeQuotedPrintable(parts[0].body),
                       '<!DOCTYPE html>' + serialized + '\n\n');
  });

  await test('the path must be absolute; two leading separators are', kDeadline, async () => {
    await assert.rejects(contents.savePage('relative/page.html', 'htmlOnly'),
                         { name: 'Error', message: 'The path to save the page to must be absolute' });
    const folder = newFolder();
    await contents.savePage('/' + path.join(folder, 'double.html'), 'htmlOnly');
    assert.ok(fs.existsSync(path.join(folder, 'double.html')));
  });

  await test('a save that cannot be written rejects', kDeadline, async () => {
    const folder = newFolder();
    await assert.rejects(contents.savePage(path.join(folder, 'no', 'such', 'dir.html'), 'htmlOnly'),
                         /The page was not saved/);
  });

  await closeWindow(win);

  await test('a page destroyed while its save fetches rejects the save', kDeadline, async () => {
    const slow = await openPage(`${server.base}/slow-page`, 'dom-ready');
    let asked = 0;
    // The page's own image request, then the save's.
    const fetching = new Promise((resolve) => {
      const onRequest = (url) => {
        if (url === '/slow.png' && ++asked === 2) {
          server.seen.off('request', onRequest);
          resolve();
        }
      };
      server.seen.on('request', onRequest);
    });
    const folder = newFolder();
    const saved = slow.contents.savePage(path.join(folder, 'slow.html'), 'htmlComplete');
    await fetching;
    await closeWindow(slow);
    await assert.rejects(saved, /The page was not saved/);
    assert.ok(!fs.existsSync(path.join(folder, 'slow.html')));
  });
}

app.launchedPromise().then(async () => {
  const server = await startServer();
  try {
    await savePageTests(server);
  } finally {
    await server.close();
  }
  app.lifecycleOperation(process.exitCode ?? 0);
});
