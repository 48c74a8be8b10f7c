'use strict';

// A page's permission requests seen from a main script: its
// Notification.requestPermission and fullscreen, and the media requests its
// renderer would send (fired through the test controls; pages have no
// capture API), answered by default and by the stand-ins of the
// application's request, check and display-capture handlers, including a
// handler that drops its answer. Real renderers load every page; the
// executable runs with --engine-test-control. The tests run under node:test
// inside the main process.

require('node:v8').setFlagsFromString('--expose-gc');
const collectGarbage = require('node:vm').runInNewContext('gc');
const test = require('node:test');
const assert = require('node:assert');
const http = require('node:http');
const { once } = require('node:events');
const { app, BrowsingWindow } = require('vornelle');

const testing = process._linkedBinding('vornelle_web_contents');
const kDeadline = { timeout: 30000 };
const { closeWindow } = require('../support/windows');

// Media stream types.
const kDeviceAudio = 1;
const kDeviceVideo = 2;
const kTabVideo = 4;
const kDesktopVideo = 5;
const kDisplayVideo = 7;
// Media request results.
const kOk = 0;
const kDenied = 1;
const kInvalidState = 3;
const kNoHardware = 4;
const kNotSupported = 12;

async function startServer() {
  const server = http.createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/html' });
    if (request.url === '/main')
      response.end('<div id="m">main</div><iframe src="/child"></iframe>');
    else
      response.end('<div id="c">child</div>');
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  return { base: `http://127.0.0.1:${server.address().port}`, server };
}

async function openPage(base) {
  const win = new BrowsingWindow({ show: false });
  const finished = once(win.contents, 'did-finish-load');
  win.contents.loadUrl(`${base}/main`, {});
  await finished;
  return win;
}

function requestNotifications(frame) {
  return frame.executeJavaScript(
      'Notification.requestPermission().then((p) => [p, Notification.permission])');
}

function requestFullscreen(frame, id) {
  return frame.executeJavaScript(
      `document.getElementById('${id}').requestFullscreen()
           .then(() => document.fullscreenElement.id, (e) => e.name)`,
      true);
}

// Settles `promise` while collecting garbage, so that a callback nobody
// holds any more is collected on the way.
async function settleCollecting(promise) {
  let settled = false;
  const result = promise.finally(() => { settled = true; });
  while (!settled) {
    collectGarbage();
    await new Promise(setImmediate);
  }
  return result;
}

function resetHandlers() {
  testing.setPermissionRequestHandlerForTest('', null);
  testing.setPermissionCheckHandlerForTest('', null);
  testing.setDisplayMediaRequestHandlerForTest('', null);
}

async function pageRequestTests(base) {
  await test('notifications and fullscreen are granted without a handler', kDeadline, async () => {
    const win = await openPage(base);
    const main = win.contents.mainFrame;
    assert.deepStrictEqual(await requestNotifications(main), ['granted', 'granted']);
    assert.deepStrictEqual(await requestNotifications(main.frames[0]), ['granted', 'granted']);
    assert.strictEqual(await requestFullscreen(main, 'm'), 'm');
    const left = once(win.contents, 'leave-html-full-screen');
    await main.executeJavaScript('document.exitFullscreen()');
    await left;
    await closeWindow(win);
  });

  await test('the request handler answers, later too, with the page and its details', kDeadline, async () => {
    const win = await openPage(base);
    const contents = win.contents;
    const [main, child] = [contents.mainFrame, contents.mainFrame.frames[0]];
    const asked = [];
    let pending = null;
    testing.setPermissionRequestHandlerForTest('', (page, permission, callback, details) => {
      asked.push([page === contents, permission, details]);
      if (permission === 'fullscreen')
        pending = callback;  // answered later
      else
        callback(false);
    });
    try {
      assert.deepStrictEqual(await requestNotifications(child), ['denied', 'denied']);
      const entered = requestFullscreen(main, 'm');
      while (!pending)
        await new Promise(setImmediate);
      pending(true);
      assert.strictEqual(await entered, 'm');
      assert.deepStrictEqual(asked, [
        [true, 'notifications', { requestingUrl: `${base}/child`, isMainFrame: false }],
        [true, 'fullscreen', { requestingUrl: `${base}/main`, isMainFrame: true }],
      ]);
      // A second call of the one-time callback throws.
      assert.throws(() => pending(false), TypeError);
      const left = once(contents, 'leave-html-full-screen');
      await main.executeJavaScript('document.exitFullscreen()');
      await left;
    } finally {
      resetHandlers();
    }
    await closeWindow(win);
  });

  await test('a request whose answer the handler drops is denied', kDeadline, async () => {
    const win = await openPage(base);
    const main = win.contents.mainFrame;
    let asked = 0;
    testing.setPermissionRequestHandlerForTest('', () => { asked += 1; });
    try {
      assert.deepStrictEqual(await settleCollecting(requestNotifications(main)),
                             ['denied', 'denied']);
      assert.strictEqual(await settleCollecting(requestFullscreen(main, 'm')), 'TypeError');
      assert.strictEqual(asked, 2);
      assert.strictEqual(win.isFullScreen(), false);
    } finally {
      resetHandlers();
    }
    await closeWindow(win);
  });

  await test('opening a URL outside the runtime is asked with the URL', kDeadline, async () => {
    const win = await openPage(base);
    const child = win.contents.mainFrame.frames[0];
    assert.strictEqual(await testing.requestOpenExternalForTest(child, 'mailto:someone@example.test'), true);
    const asked = [];
    testing.setPermissionRequestHandlerForTest('', (page, permission, callback, details) => {
      asked.push([permission, details]);
      callback(false);
    });
    try {
      assert.strictEqual(await testing.requestOpenExternalForTest(child, 'mailto:someone@example.test'), false);
      assert.deepStrictEqual(asked, [['open-external', {
        externalUrl: 'mailto:someone@example.test', requestingUrl: `${base}/child`, isMainFrame: false,
      }]]);
    } finally {
      resetHandlers();
    }
    assert.throws(() => testing.requestOpenExternalForTest({}, 'mailto:x'), TypeError);
    await closeWindow(win);
  });

  await test('a page navigating to a scheme the runtime does not load asks to open it outside', kDeadline, async () => {
    testing.recordExternalOpensForTest();
    const win = await openPage(base);
    const child = win.contents.mainFrame.frames[0];
    // Allowed when nothing answers otherwise: the opener gets the URL as its one argument.
    child.executeJavaScript("location.href = 'mailto:someone@example.test'");
    assert.deepStrictEqual(await testing.nextExternalOpenForTest(),
                           ['xdg-open', 'mailto:someone@example.test']);
    const asked = [];
    let askedRefused;
    const refusedAsked = new Promise((resolve) => { askedRefused = resolve; });
    testing.setPermissionRequestHandlerForTest('', (page, permission, callback, details) => {
      asked.push([permission, details.externalUrl]);
      const refused = details.externalUrl.startsWith('vornelle-refused:');
      callback(!refused);
      if (refused) askedRefused();
    });
    try {
      // javascript: runs in the page and never takes this road; the refused URL opens nothing,
      // so the next launch is the granted one's.
      await child.executeJavaScript("location.href = 'javascript:void 0'");
      child.executeJavaScript("location.href = 'vornelle-refused:x'");
      await refusedAsked;
      child.executeJavaScript("location.href = 'vornelle-granted:y'");
      assert.deepStrictEqual(await testing.nextExternalOpenForTest(), ['xdg-open', 'vornelle-granted:y']);
      assert.deepStrictEqual(asked, [['open-external', 'vornelle-refused:x'],
                                     ['open-external', 'vornelle-granted:y']]);
      // The page that navigated stays.
      assert.strictEqual(await child.executeJavaScript("document.getElementById('c').textContent"), 'child');
    } finally {
      resetHandlers();
    }
    await closeWindow(win);
  });

  await test('bad arguments to the handler controls are TypeErrors', () => {
    for (const name of ['setPermissionRequestHandlerForTest', 'setPermissionCheckHandlerForTest',
                        'setDisplayMediaRequestHandlerForTest']) {
      for (const args of [[], [''], ['', 7], [3, null]])
        assert.throws(() => testing[name](...args), TypeError, name);
    }
  });
}

async function mediaTests(base) {
  await test('media requests are answered by default and by the handlers', kDeadline, async () => {
    const win = await openPage(base);
    const main = win.contents.mainFrame;
    const fire = (request, activation = false) =>
      testing.fireMediaRequestForTest(main, request, activation);
    const screen = { type: kDesktopVideo, id: 'screen:-1:0', name: 'Screen' };
    // Without handlers: granted; the machine has no capture devices and the
    // session no display-capture handler.
    assert.deepStrictEqual(await fire({ videoType: kDesktopVideo }), { result: kOk, devices: [screen] });
    assert.deepStrictEqual(await fire({ videoType: kDesktopVideo, videoDeviceIds: ['window:3:9'] }), {
      result: kOk, devices: [{ type: kDesktopVideo, id: 'window:3:9', name: 'Screen' }],
    });
    assert.deepStrictEqual(await fire({ videoType: kDesktopVideo, videoDeviceIds: ['nonsense'] }),
                           { result: kInvalidState, devices: [] });
    assert.deepStrictEqual(await fire({ videoType: kTabVideo }),
                           { result: kOk, devices: [{ type: kTabVideo, id: '', name: '' }] });
    assert.deepStrictEqual(await fire({ audioType: kDeviceAudio }), { result: kNoHardware, devices: [] });
    assert.deepStrictEqual(await fire({ videoType: kDisplayVideo }), { result: kNotSupported, devices: [] });

    const asked = [];
    testing.setPermissionRequestHandlerForTest('', (page, permission, callback, details) => {
      asked.push([permission, details]);
      callback(details.mediaTypes.length === 0);
    });
    const displays = [];
    testing.setDisplayMediaRequestHandlerForTest('', (request, answer) => {
      displays.push(request);
      answer(kOk);
    });
    try {
      assert.deepStrictEqual(await fire({ audioType: kDeviceAudio, videoType: kDeviceVideo }, true),
                             { result: kDenied, devices: [] });
      assert.deepStrictEqual(await fire({ videoType: kDisplayVideo }), {
        result: kOk, devices: [{ type: kDisplayVideo, id: 'screen:0:0', name: 'Screen' }],
      });
      assert.deepStrictEqual(asked, [
        ['media', { mediaTypes: ['audio', 'video'], securityOrigin: `${base}/`,
                    requestingUrl: `${base}/main`, isMainFrame: true }],
        ['media', { mediaTypes: [], securityOrigin: `${base}/`,
                    requestingUrl: `${base}/main`, isMainFrame: true }],
      ]);
      assert.deepStrictEqual(displays, [{ audioType: 0, videoType: kDisplayVideo }]);
      // A display-capture handler that drops its answer: invalid state.
      testing.setDisplayMediaRequestHandlerForTest('', () => {});
      assert.deepStrictEqual(await settleCollecting(fire({ videoType: kDisplayVideo })),
                             { result: kInvalidState, devices: [] });
      // A request handler that drops its answer: denied.
      testing.setPermissionRequestHandlerForTest('', () => {});
      assert.deepStrictEqual(await settleCollecting(fire({ videoType: kDesktopVideo })),
                             { result: kDenied, devices: [] });
    } finally {
      resetHandlers();
    }
    for (const args of [[main, { videoType: 99 }, false], [{}, { videoType: 2 }, false],
                        [main, { videoType: 2 }], [main, { audioDeviceIds: [1] }, false]]) {
      assert.throws(() => testing.fireMediaRequestForTest(...args), TypeError);
    }
    await closeWindow(win);
  });

  await test('a media request answered after its frame went is refused', kDeadline, async () => {
    const win = await openPage(base);
    const main = win.contents.mainFrame;
    const child = main.frames[0];
    let answer = null;
    testing.setPermissionRequestHandlerForTest('', (page, permission, callback) => { answer = callback; });
    let displayAsked = false;
    testing.setDisplayMediaRequestHandlerForTest('', (request, reply) => { displayAsked = true; reply(0); });
    try {
      const fired = testing.fireMediaRequestForTest(child, { videoType: kDisplayVideo }, false)
          .then(() => 'answered', (error) => error.message);
      while (!answer)
        await new Promise(setImmediate);
      await main.executeJavaScript('document.querySelector("iframe").remove()');
      answer(true);
      assert.match(await fired, /The frame went/);
      assert.strictEqual(displayAsked, false);
      // The page's main frame is still answered.
      answer = null;
      const again = testing.fireMediaRequestForTest(main, { videoType: kDisplayVideo }, false);
      while (!answer)
        await new Promise(setImmediate);
      answer(true);
      assert.deepStrictEqual((await again).result, kOk);
      assert.strictEqual(displayAsked, true);
    } finally {
      resetHandlers();
    }
    await closeWindow(win);
  });

  await test('media checks go to the check handler with the stream type', kDeadline, async () => {
    const win = await openPage(base);
    const contents = win.contents;
    const origin = `${base}/`;
    assert.strictEqual(testing.checkMediaAccessForTest(contents, origin, kDeviceAudio), true);
    const asked = [];
    testing.setPermissionCheckHandlerForTest('', (page, permission, requestingUrl, details) => {
      asked.push([page === contents, permission, requestingUrl, details]);
      return details.mediaStreamType === 'audio';
    });
    try {
      assert.strictEqual(testing.checkMediaAccessForTest(contents, origin, kDeviceAudio), true);
      assert.strictEqual(testing.checkMediaAccessForTest(contents, origin, kTabVideo), false);
      const common = { securityOrigin: origin, requestingUrl: `${base}/main`, isMainFrame: true };
      assert.deepStrictEqual(asked, [
        [true, 'media', `${base}/main`, { ...common, mediaStreamType: 'audio', mediaType: 'audio' }],
        [true, 'media', `${base}/main`, { ...common, mediaStreamType: 'unknown', mediaType: 'video' }],
      ]);
      // A throwing check handler denies.
      testing.setPermissionCheckHandlerForTest('', () => { throw new Error('no'); });
      assert.strictEqual(testing.checkMediaAccessForTest(contents, origin, kDeviceAudio), false);
    } finally {
      resetHandlers();
    }
    assert.throws(() => testing.checkMediaAccessForTest({}, origin, 1), TypeError);
    await closeWindow(win);
  });
}

app.launchedPromise().then(async () => {
  const { base, server } = await startServer();
  try {
    await pageRequestTests(base);
    await mediaTests(base);
  } finally {
    server.close();
  }
  app.lifecycleOperation(process.exitCode ?? 0);
});
