'use strict';

// The zoom of pages seen from a main script and from the page, in real
// renderers: zoom by factor and level with "zoom-changed", host levels kept
// for the next page of the same host (and by another page of the same
// partition), the page's own temporary level through its frame object, what
// the page sees of the zoom (devicePixelRatio, innerWidth, "resize"), the
// `zoom` page option, and the values refused. Tested with node:test inside
// the main process of the application itself.

const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { once } = require('node:events');
const { app, BrowsingWindow } = require('vornelle');
const { closeWindow } = require('../support/windows');

const kDeadline = { timeout: 30000 };
let partitions = 0;

// A loopback server: /page/<n> answers a small page that counts its
// resize events.
async function startServer() {
  const server = http.createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/html' });
    response.end(`<title>${request.url}</title><p>page<script>
window.resizes = 0;
addEventListener('resize', () => { window.resizes++; });
</script>`);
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

// A hidden window with Node in its page, in a partition of its own unless
// `partition` is given (in memory: nothing is left for the next run).
function newPage(page = {}) {
  const partition = page.partition ?? `zoom-${++partitions}`;
  return new BrowsingWindow({
    show: false, page: { node: true, isolation: false, ...page, partition },
  });
}

async function load(contents, url) {
  const stopped = once(contents, 'did-stop-loading');
  contents.loadUrl(url, {});
  await stopped;
}

function run(contents, source) {
  return contents.mainFrame.executeJavaScript(source);
}

// What the page sees of its view.
function seen(contents) {
  return run(contents, '({ ratio: devicePixelRatio, width: innerWidth, ' +
                       'height: innerHeight, resizes: window.resizes })');
}

function near(actual, expected, what) {
  assert.ok(Math.abs(actual - expected) < 1e-6, `${what}: ${actual} is not ${expected}`);
}

async function zoomTests(server) {
  await test('zoom by factor and by level, with the events and what the page sees', kDeadline, async () => {
    const win = newPage();
    const contents = win.contents;
    await load(contents, `${server.base}/page/1`);
    assert.strictEqual(contents.getZoomLevel(), 0);
    assert.strictEqual(contents.getZoomFactor(), 1);
    const before = await seen(contents);

    const changed = once(contents, 'zoom-changed');
    contents.setZoomFactor(1.44);
    const [event, details] = await changed;
    assert.strictEqual(typeof event.preventDefault, 'function');
    near(details.newLevel, 2, 'newLevel');
    assert.deepStrictEqual({ ...details, newLevel: 0 },
                           { oldLevel: 0, newLevel: 0, temporary: false, mode: 'default' });
    near(contents.getZoomFactor(), 1.44, 'factor');
    near(contents.getZoomLevel(), 2, 'level');
    const zoomed = await seen(contents);
    near(zoomed.ratio, before.ratio * 1.44, 'devicePixelRatio');
    assert.strictEqual(zoomed.width, Math.round(before.width / 1.44));
    assert.strictEqual(zoomed.height, Math.round(before.height / 1.44));
    assert.ok(zoomed.resizes > before.resizes, 'the page heard a resize');

    // Back by level: the old level is the one the page had.
    const back = once(contents, 'zoom-changed');
    contents.setZoomLevel(0);
    const [, backDetails] = await back;
    near(backDetails.oldLevel, 2, 'oldLevel');
    assert.strictEqual(backDetails.newLevel, 0);
    assert.strictEqual(contents.getZoomFactor(), 1);
    assert.deepStrictEqual((await seen(contents)).width, before.width);
    await closeWindow(win);
  });

  await test('a host level stays with the host and its partition', kDeadline, async () => {
    const win = newPage();
    const contents = win.contents;
    await load(contents, `${server.base}/page/1`);
    const { ratio } = await seen(contents);
    const changed = once(contents, 'zoom-changed');
    contents.setZoomLevel(1);
    await changed;
    // The next page of the host starts at the level, and shows it.
    await load(contents, `${server.base}/page/2`);
    assert.strictEqual(contents.getZoomLevel(), 1);
    near((await seen(contents)).ratio, ratio * 1.2, 'devicePixelRatio');
    // Another page of the same partition and host has it too; another
    // partition does not.
    const sibling = new BrowsingWindow({ show: false, page: { partition: `zoom-${partitions}` } });
    await load(sibling.contents, `${server.base}/page/3`);
    assert.strictEqual(sibling.contents.getZoomLevel(), 1);
    // A change by one page of the host reaches the others, with their own
    // old level.
    const siblingChanged = once(sibling.contents, 'zoom-changed');
    contents.setZoomLevel(3);
    const [, siblingDetails] = await siblingChanged;
    assert.deepStrictEqual(siblingDetails, { oldLevel: 1, newLevel: 3, temporary: false, mode: 'default' });
    near((await seen(sibling.contents)).ratio, ratio * 1.2 ** 3, 'the sibling shows it');
    const stranger = newPage();
    await load(stranger.contents, `${server.base}/page/3`);
    assert.strictEqual(stranger.contents.getZoomLevel(), 0);
    // Another host of the same partition follows the default: the page's
    // level changes with the navigation.
    const left = once(contents, 'zoom-changed');
    await load(contents, 'data:text/html,<p>elsewhere');
    assert.strictEqual(contents.getZoomLevel(), 0);
    assert.deepStrictEqual((await left)[1], { oldLevel: 3, newLevel: 0, temporary: false, mode: 'default' });
    for (const w of [win, sibling, stranger])
      await closeWindow(w);
  });

  await test("the page's frame object reads and sets the zoom", kDeadline, async () => {
    const win = newPage();
    const contents = win.contents;
    await load(contents, `${server.base}/page/1`);
    const frame = "require('vornelle').frame";
    assert.strictEqual(await run(contents, `${frame}.readZoomLevel()`), 0);
    contents.setZoomLevel(2);
    await once(contents, 'zoom-changed');
    near(await run(contents, `${frame}.readZoomLevel()`), 2, 'read level');
    near(await run(contents, `${frame}.readZoomFactor()`), 1.44, 'read factor');

    // The page's own level becomes its main frame's temporary level.
    const changed = once(contents, 'zoom-changed');
    await run(contents, `${frame}.applyZoomLevel(-1)`);
    const [, details] = await changed;
    assert.deepStrictEqual(details, { oldLevel: details.oldLevel, newLevel: -1, temporary: true, mode: 'default' });
    near(details.oldLevel, 2, 'oldLevel');
    assert.strictEqual(contents.getZoomLevel(), -1);
    near((await seen(contents)).ratio * 1.2, 1, 'the page shows it');
    // It is the frame's alone: the host keeps its level.
    const sibling = new BrowsingWindow({ show: false, page: { partition: `zoom-${partitions}` } });
    await load(sibling.contents, `${server.base}/page/2`);
    assert.strictEqual(sibling.contents.getZoomLevel(), 2);
    await closeWindow(sibling);

    const outcome = await run(contents, `(() => {
      const frame = ${frame};
      const errors = [];
      const attempt = (f) => { try { f(); errors.push('none'); } catch (e) { errors.push(e.name + ': ' + e.message); } };
      frame.applyZoomFactor(1.5);
      const readBack = frame.readZoomFactor();
      frame.applyZoomFactor(0.25);
      const atMinimum = frame.readZoomFactor();
      attempt(() => frame.applyZoomFactor(0.2));
      attempt(() => frame.applyZoomFactor(NaN));
      attempt(() => frame.applyZoomLevel(Infinity));
      attempt(() => frame.applyZoomLevel('1'));
      attempt(() => frame.setPinchZoomRange(1, 3));
      attempt(() => frame.setPinchZoomRange(1));
      return { readBack, atMinimum, after: frame.readZoomFactor(), errors };
    })()`);
    near(outcome.readBack, 1.5, 'applyZoomFactor read back');
    near(outcome.atMinimum, 0.25, 'the minimum factor');
    near(outcome.after, 0.25, 'refused factors change nothing');
    assert.deepStrictEqual(outcome.errors, [
      'Error: The zoom factor must be at least 0.25',
      'Error: The zoom level and zoom factor must be finite numbers',
      'Error: The zoom level and zoom factor must be finite numbers',
      'TypeError: applyZoomLevel needs a number.',
      'none',
      'TypeError: setPinchZoomRange needs two numbers.',
    ]);
    // The main process follows the page's last level.
    await run(contents, '1');
    near(contents.getZoomFactor(), 0.25, 'main process level');
    await closeWindow(win);
  });

  await test('the zoom page option applies after the first navigation', kDeadline, async () => {
    const win = newPage({ zoom: 1.5 });
    await load(win.contents, `${server.base}/page/1`);
    near(win.contents.getZoomFactor(), 1.5, 'factor');
    near((await seen(win.contents)).ratio, 1.5, 'the page shows it');
    await closeWindow(win);
  });

  await test('values that are no zoom are refused and change nothing', kDeadline, async () => {
    const win = newPage();
    const contents = win.contents;
    await load(contents, `${server.base}/page/1`);
    let events = 0;
    contents.on('zoom-changed', () => { events++; });
    const cases = [
      ['setZoomFactor', [0.2499], /^Error: The zoom factor must be at least 0\.25$/],
      ['setZoomFactor', [0], /^Error: The zoom factor must be at least 0\.25$/],
      ['setZoomFactor', [NaN], /^Error: The zoom level and zoom factor must be finite numbers$/],
      ['setZoomFactor', [Infinity], /^Error: The zoom level and zoom factor must be finite numbers$/],
      ['setZoomLevel', [NaN], /^Error: The zoom level and zoom factor must be finite numbers$/],
      ['setZoomLevel', [-Infinity], /^Error: The zoom level and zoom factor must be finite numbers$/],
    ];
    for (const [member, args, expected] of cases)
      assert.throws(() => contents[member](...args), expected, `${member}(${args})`);
    contents.setZoomFactor(0.25);  // the minimum itself is a zoom
    await once(contents, 'zoom-changed');
    near(contents.getZoomFactor(), 0.25, 'factor');
    assert.strictEqual(events, 1);
    // Nothing refused reached the host's level: a sibling page shows it.
    const sibling = new BrowsingWindow({ show: false, page: { partition: `zoom-${partitions}` } });
    await load(sibling.contents, `${server.base}/page/2`);
    near(sibling.contents.getZoomFactor(), 0.25, 'stored factor');
    for (const w of [win, sibling])
      await closeWindow(w);
  });
}

// A host level of a persistent partition is in its preferences file: a
// second run of the application finds it.
async function restartTest() {
  await test('a persistent partition keeps host levels across a restart', kDeadline, async (t) => {
    const dataRoot = fs.mkdtempSync(path.join(os.tmpdir(), 'vornelle-zoom-'));
    t.after(() => fs.rmSync(dataRoot, { recursive: true, force: true }));
    const env = { ...process.env, XDG_CONFIG_HOME: dataRoot };
    delete env.VORNELLE_RUN_AS_NODE;
    const fixture = path.join(__dirname, 'restart', 'main.js');
    const runOnce = (mode) => {
      const result = spawnSync(process.execPath, [fixture, mode], { env, encoding: 'utf8', timeout: 60000 });
      assert.strictEqual(result.status, 0, `${mode}: ${result.stderr}`);
      return result.stdout;
    };
    assert.match(runOnce('store'), /^level 1\.5$/m);
    assert.match(runOnce('read'), /^level 1\.5$/m);
  });
}

app.launchedPromise().then(async () => {
  const server = await startServer();
  try {
    await zoomTests(server);
    await restartTest();
  } finally {
    await server.close();
  }
  app.lifecycleOperation(process.exitCode ?? 0);
});
