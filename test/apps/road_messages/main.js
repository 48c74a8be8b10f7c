'use strict';

// The application's messages between the main script and its pages, tested
// with node:test inside the main process of the application itself: the
// main side (`messages`, contents.post, frame.post) over real pages whose
// preload sends the way the page side of the library does (its arguments as
// one array, through the runtime's page message module).

const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { once } = require('node:events');
const { runApp, describe } = require('../support/run_app.js');
const {
  app, BrowsingWindow, WebContents, WebContentsView, WebFrame, messages, PortEnd,
} = require('vornelle');

const kDeadline = { timeout: 30000 };
const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'road-messages-'));

// The preload runs in the page's main world (no isolation) and gives the
// page `pageIpc` to send with; every frame reports what the main process
// posts to it as an 'echo' post carrying the frame's place and the spread
// arguments.
const preload = path.join(folder, 'preload.js');
fs.writeFileSync(preload, `
const ipc = process._linkedBinding('vornelle_renderer_ipc').createForFrame();
const delivery = process._linkedBinding('vornelle_v8_util')
    .getHiddenValue(globalThis, 'messageDelivery');
const where = window === top ? 'main' : 'sub';
window.pageIpc = ipc;
delivery.listeners.add((internal, channel, ports, args) => {
  if (channel !== 'echo-me')
    ipc.post(false, 'echo', [where, internal, channel, ...args]);
});
`);

function page(body) {
  return `data:text/html,${encodeURIComponent(body)}`;
}

const kChild = page('<p>child</p>');
// A file page, which any page may open.
const childFile = path.join(folder, 'child.html');
fs.writeFileSync(childFile, '<p>opened</p>');
const childUrl = require('node:url').pathToFileURL(childFile).href;
const { closeWindow } = require('../support/windows');
const kParent = page(`<p>parent</p><iframe src="${kChild}"></iframe>`);

async function openPage(options = {}, url = page('<p>main</p>')) {
  const win = new BrowsingWindow({
    show: false,
    page: { preload, sandbox: false, isolation: false, ...options },
  });
  const loaded = once(win.contents, 'did-finish-load');
  win.contents.loadUrl(url);
  await loaded;
  return win;
}

// Runs `code` in the page's main world; resolves with its (awaited) value.
function inPage(win, code) {
  return win.contents.mainFrame.executeJavaScript(code);
}

// Resolves with [event, ...args] of the next post on `channel`.
function nextPost(channel) {
  return new Promise((resolve) => {
    messages.once(channel, (event, ...args) => resolve([event, ...args]));
  });
}

// Values that travel as structured clones, as source text run on both sides.
const kValues = [
  ['typed array', 'new Float64Array([1.5, -2, 3])'],
  ['Map', "new Map([['a', 1], [2, { b: [3] }]])"],
  ['Set', "new Set(['x', 7, null])"],
  ['Date', 'new Date(86400000)'],
  ['Error', "new RangeError('out of range')"],
  ['nested', "({ list: [1, 'two', { three: new Uint8Array([3]) }], empty: {}, none: undefined })"],
  ['no arguments at all', ''],
];

const evaluate = (source) => (source === '' ? [] : [new Function(`return ${source};`)()]);

async function postTests() {
  await test('posts carry structured clones both ways and spread their arguments', kDeadline, async () => {
    const win = await openPage();
    try {
      for (const [name, source] of kValues) {
        const expected = evaluate(source);
        // Page to main: one array of arguments, spread into the listener.
        const heard = nextPost('values');
        await inPage(win, `pageIpc.post(false, 'values', [${source}${source ? ', ' : ''}'last'])`);
        const [event, ...args] = await heard;
        assert.deepStrictEqual(args, [...expected, 'last'], name);
        assert.strictEqual(event.contents, win.contents, name);
        assert.strictEqual(event.frame, win.contents.mainFrame, name);
        assert.strictEqual(event.processId, win.contents.mainFrame.processId, name);
        assert.strictEqual(event.frameRoutingId, win.contents.mainFrame.routingId, name);
        assert.deepStrictEqual(event.transferred, [], name);
        // Main to page: contents.post sends the arguments the same way.
        const echoed = nextPost('echo');
        win.contents.post('back', ...expected, 'last');
        const [, ...echo] = await echoed;
        assert.deepStrictEqual(echo, ['main', false, 'back', ...expected, 'last'], name);
      }
    } finally {
      await closeWindow(win);
    }
  });

  await test('on, once and off', kDeadline, async () => {
    const win = await openPage();
    try {
      const calls = [];
      const always = (event, n) => calls.push(['always', n]);
      const onlyOnce = (event, n) => calls.push(['once', n]);
      const removed = (event, n) => calls.push(['removed', n]);
      assert.strictEqual(messages.on('counted', always), messages);
      messages.once('counted', onlyOnce);
      messages.on('counted', removed);
      assert.strictEqual(messages.off('counted', removed), messages);
      // Removing a listener that is not there changes nothing.
      messages.off('counted', () => {});
      messages.off('never-used', always);
      const second = new Promise((resolve) => {
        messages.on('counted', (event, n) => { if (n === 2) resolve(); });
      });
      await inPage(win, "pageIpc.post(false, 'counted', [1]); pageIpc.post(false, 'counted', [2])");
      await second;
      messages.off('counted', always);
      assert.deepStrictEqual(calls, [['always', 1], ['once', 1], ['always', 2]]);
    } finally {
      await closeWindow(win);
    }
  });

  await test('bad arguments of the main side throw TypeError', () => {
    const frameless = Object.create(WebFrame.prototype);
    const cases = [
      [() => messages.on(1, () => {}), /^TypeError: The first argument \(channel\) must be a string$/],
      [() => messages.once('a', 'listener'), /^TypeError: The second argument \(listener\) must be a function$/],
      [() => messages.off(null, () => {}), /^TypeError: The first argument \(channel\) must be a string$/],
      [() => messages.answer(Symbol('a'), () => {}), /^TypeError: The first argument \(channel\) must be a string$/],
      [() => messages.answer('a'), /^TypeError: The second argument \(answerer\) must be a function$/],
      [() => messages.stopAnswering({}), /^TypeError: The first argument \(channel\) must be a string$/],
      [() => WebContents.prototype.post.call({}, 'a'), /^TypeError: Illegal invocation/],
      [() => WebFrame.prototype.post.call({}, 'a'), /^TypeError: Illegal invocation/],
      [() => frameless.post(3), /^TypeError: The first argument \(channel\) must be a string$/],
    ];
    for (const [call, error] of cases)
      assert.throws(call, error);
  });

  await test('posts that cannot be made throw and send nothing', kDeadline, async () => {
    const win = await openPage();
    const contents = win.contents;
    try {
      const frame = win.contents.mainFrame;
      const cases = [
        [() => win.contents.post(7, 'x'), /^TypeError: The first argument \(channel\) must be a string$/],
        [() => frame.post(undefined), /^TypeError: The first argument \(channel\) must be a string$/],
        [() => win.contents.post('back', () => {}), /^Error: The value could not be cloned\.$/],
        [() => frame.post('back', { nested: Symbol('s') }), /^Error: The value could not be cloned\.$/],
      ];
      for (const [call, error] of cases)
        assert.throws(call, error);
      // Nothing of the refused posts arrived: the next echo is the good one.
      const echoed = nextPost('echo');
      win.contents.post('back', 'fine');
      const [, ...echo] = await echoed;
      assert.deepStrictEqual(echo, ['main', false, 'back', 'fine']);
    } finally {
      await closeWindow(win);
    }
    // A destroyed page refuses as its other members do.
    assert.throws(() => contents.post('back'), /^TypeError: Object has been destroyed$/);
  });

  await test('contents.post reaches the main frame, frame.post the sub-frame alone', kDeadline, async () => {
    const win = await openPage({ nodeInSubframes: true }, kParent);
    try {
      const child = win.contents.mainFrame.frames[0];
      assert.ok(child instanceof WebFrame);
      const echoed = nextPost('echo');
      child.post('to-child', new Map([[1, 2]]));
      const [event, ...echo] = await echoed;
      assert.deepStrictEqual(echo, ['sub', false, 'to-child', new Map([[1, 2]])]);
      assert.strictEqual(event.frame, child);
      const fromMain = nextPost('echo');
      win.contents.post('to-main', 1);
      const [mainEvent, ...mainEcho] = await fromMain;
      assert.deepStrictEqual(mainEcho, ['main', false, 'to-main', 1]);
      assert.strictEqual(mainEvent.frame, win.contents.mainFrame);
    } finally {
      await closeWindow(win);
    }
  });

  await test('internal messages and malformed posts never reach the application', kDeadline, async () => {
    const win = await openPage();
    try {
      const seen = [];
      const listener = (event, ...args) => seen.push(args);
      messages.on('guarded', listener);
      win.contents.on('message', (event, channel, ...args) => seen.push([channel, ...args]));
      const raw = [];
      win.contents.on('ipc-message', (event, internal, channel, value) => raw.push([internal, channel]));
      const after = nextPost('after');
      await inPage(win, `
        pageIpc.post(true, 'guarded', ['internal']);
        pageIpc.post(false, 'guarded', 'not an array');
        pageIpc.post(false, 'guarded', new Array(1e6).fill(0));
        pageIpc.post(false, 'after', new Array(8192).fill(0))`);
      await after;
      messages.off('guarded', listener);
      // The most arguments a post may carry arrive.
      assert.deepStrictEqual(seen, [['after', ...new Array(8192).fill(0)]]);
      // The runtime's own listeners still see every one of them.
      assert.deepStrictEqual(raw, [[true, 'guarded'], [false, 'guarded'], [false, 'guarded'], [false, 'after']]);
    } finally {
      await closeWindow(win);
    }
  });

  await test('every web contents emits the posts of its own pages', kDeadline, async () => {
    const wins = [await openPage(), await openPage()];
    try {
      const heard = wins.map(() => []);
      wins.forEach((win, i) => {
        win.contents.on('message', (event, channel, ...args) => {
          assert.strictEqual(event.contents, win.contents);
          heard[i].push([channel, ...args]);
        });
      });
      const last = nextPost('last');
      await inPage(wins[0], "pageIpc.post(false, 'hello', ['from 0', 0])");
      await inPage(wins[1], "pageIpc.post(false, 'hello', ['from 1'])");
      await inPage(wins[1], "pageIpc.post(false, 'last', [])");
      await last;
      assert.deepStrictEqual(heard, [
        [['hello', 'from 0', 0]],
        [['hello', 'from 1'], ['last']],
      ]);
    } finally {
      await Promise.all(wins.map(closeWindow));
    }
  });

  await test('pages reach messages however their WebContents was made', kDeadline, async () => {
    const pageOptions = { preload, sandbox: false, isolation: false };
    const opener = await openPage({}, childUrl);
    const held = [];
    const views = [];
    const load = async (contents) => {
      held.push(contents);
      const loaded = once(contents, 'did-finish-load');
      contents.loadUrl(childUrl);
      await loaded;
      return contents;
    };
    const ways = [
      ['a window', async () => opener.contents],
      // A view nothing holds is collected with its page: the test holds it.
      ['a view', () => {
        const view = new WebContentsView({ page: pageOptions });
        views.push(view);
        return load(view.contents);
      }],
      ['new WebContents', () => load(new WebContents({ ...pageOptions, visible: false }))],
      ['a page that opened a window', async () => {
        opener.contents.setChildPageOptions(pageOptions);
        const made = once(opener.contents, 'new-window-requested');
        await inPage(opener, `window.open(${JSON.stringify(childUrl)}); 'opened'`);
        const [, contents] = await made;
        held.push(contents);
        if (contents.isLoading() || contents.getUrl() === '')
          await once(contents, 'did-stop-loading');
        return contents;
      }],
    ];
    try {
      for (const [way, make] of ways) {
        const contents = await make();
        const heard = nextPost('made');
        await contents.mainFrame.executeJavaScript("pageIpc.post(false, 'made', [location.href])");
        const [event, url] = await heard;
        assert.strictEqual(event.contents, contents, way);
        assert.strictEqual(url, childUrl, way);
      }
    } finally {
      for (const contents of held) {
        if (!contents.isDestroyed()) {
          const gone = once(contents, 'destroyed');
          contents.destroy();
          await gone;
        }
      }
      await closeWindow(opener);
      views.length = 0;
    }
  });

  await test('ports arrive as PortEnds on event.transferred', kDeadline, async () => {
    const win = await openPage();
    try {
      const heard = nextPost('with-ports');
      const perContents = once(win.contents, 'message');
      await inPage(win, `{
        const channel = new MessageChannel();
        channel.port1.onmessage = (event) => pageIpc.post(false, 'port-said', [event.data]);
        pageIpc.postWithPorts('with-ports', { hello: 'port' }, [channel.port2]);
      }`);
      const [event, ...args] = await heard;
      assert.deepStrictEqual(args, [{ hello: 'port' }]);
      const [contentsEvent, channel] = await perContents;
      assert.strictEqual(channel, 'with-ports');
      assert.strictEqual(contentsEvent, event);
      assert.strictEqual(event.transferred.length, 1);
      const [port] = event.transferred;
      assert.ok(port instanceof PortEnd);
      const said = nextPost('port-said');
      port.start();
      port.postMessage(new Set([1]));
      const [, data] = await said;
      assert.deepStrictEqual(data, new Set([1]));
      port.close();
    } finally {
      await closeWindow(win);
    }
  });
}

// A request from the page as its reply record ({ value } or { error }).
function request(win, channel, args, sync = false) {
  return inPage(win, `pageIpc.${sync ? 'requestSync' : 'request'}(false, ${JSON.stringify(channel)}, ${args})`);
}

async function requestTests() {
  await test('answerers answer requests and synchronous requests', kDeadline, async () => {
    const win = await openPage();
    messages.answer('sum', (event, ...numbers) => {
      assert.strictEqual(event.contents, win.contents);
      assert.strictEqual(event.frame, win.contents.mainFrame);
      return numbers.reduce((a, b) => a + b, 0);
    });
    messages.answer('later', async (event, value) => ({ got: value, at: new Date(0) }));
    messages.answer('nothing', () => {});
    messages.answer('throws', () => { throw new TypeError('bad sum'); });
    messages.answer('rejects', async () => { throw new Error('no such note'); });
    messages.answer('rejects-text', () => Promise.reject('plain text'));
    messages.answer('uncloneable', () => ({ run() {} }));
    const cases = [
      // [channel, arguments (page source), answer record]
      ['sum', '[1, 2, 3]', { value: 6 }],
      ['later', '[new Map([[1, 1]])]', { value: { got: new Map([[1, 1]]), at: new Date(0) } }],
      ['nothing', '[]', { value: undefined }],
      ['throws', '[]', { error: 'bad sum' }],
      ['rejects', '[]', { error: 'no such note' }],
      ['rejects-text', '[]', { error: 'plain text' }],
      ['uncloneable', '[]',
       { error: 'The answer on the channel "uncloneable" could not be cloned: The value could not be cloned.' }],
      ['unanswered', '[1]', { error: 'No answerer for the channel "unanswered"' }],
      ['sum', "'not an array'",
       { error: 'The request on the channel "sum" did not carry its arguments as an array of at most 8192' }],
      // Spread into the answerer's call, more would overflow the stack.
      ['sum', 'new Array(8192).fill(1)', { value: 8192 }],
      ['sum', 'new Array(1e6).fill(1)',
       { error: 'The request on the channel "sum" did not carry its arguments as an array of at most 8192' }],
    ];
    try {
      for (const sync of [false, true]) {
        for (const [channel, args, expected] of cases)
          assert.deepStrictEqual(await request(win, channel, args, sync), expected, `${channel} ${args} sync ${sync}`);
      }
    } finally {
      for (const channel of ['sum', 'later', 'nothing', 'throws', 'rejects', 'rejects-text', 'uncloneable'])
        messages.stopAnswering(channel);
      await closeWindow(win);
    }
  });

  await test('one answerer per channel; stopAnswering removes it', kDeadline, async () => {
    const win = await openPage();
    try {
      messages.answer('single', () => 'first');
      assert.throws(() => messages.answer('single', () => 'second'),
                    /^Error: The channel "single" already has an answerer$/);
      assert.deepStrictEqual(await request(win, 'single', '[]'), { value: 'first' });
      assert.strictEqual(messages.stopAnswering('single'), true);
      assert.strictEqual(messages.stopAnswering('single'), false);
      assert.deepStrictEqual(await request(win, 'single', '[]'),
                             { error: 'No answerer for the channel "single"' });
      messages.answer('single', () => 'again');
      assert.deepStrictEqual(await request(win, 'single', '[]'), { value: 'again' });
      messages.stopAnswering('single');
    } finally {
      await closeWindow(win);
    }
  });

  await test('internal requests are not the answerers\' and a contents listener answers its own', kDeadline, async () => {
    const win = await openPage();
    try {
      messages.answer('shared', () => 'application');
      win.contents.on('ipc-invoke', (event, internal, channel) => {
        if (internal && channel === 'shared')
          event.replyChannel.sendReply('runtime');
        if (channel === 'own')
          event.replyChannel.sendReply('contents listener');
      });
      assert.deepStrictEqual(await request(win, 'shared', '[]'), { value: 'application' });
      assert.strictEqual(await inPage(win, "pageIpc.request(true, 'shared', [])"), 'runtime');
      // No answerer: the contents' own listener answered, not the error.
      assert.strictEqual(await request(win, 'own', '[]'), 'contents listener');
    } finally {
      messages.stopAnswering('shared');
      await closeWindow(win);
    }
  });

  // The page goes while its request waits: the answer that comes later is
  // dropped without an error.
  const kLateAnswers = [
    ['an answerer that settles after the window closed', (settle) => settle.resolve('late')],
    ['an answerer that rejects after the window closed', (settle) => settle.reject(new Error('late'))],
    ['an answerer whose late answer cannot be cloned', (settle) => settle.resolve(() => {})],
  ];
  for (const [name, finish] of kLateAnswers) {
    for (const sync of [false, true]) {
      await test(`${name} (${sync ? 'synchronous' : 'promised'} request)`, kDeadline, async () => {
        const failures = [];
        const onFailure = (reason) => failures.push(reason);
        process.on('unhandledRejection', onFailure);
        process.on('uncaughtException', onFailure);
        const win = await openPage();
        const asked = new Promise((resolve) => {
          messages.answer('slow', () => new Promise((resolveAnswer, rejectAnswer) => {
            resolve({ resolve: resolveAnswer, reject: rejectAnswer });
          }));
        });
        try {
          // The page's promise stays pending: the page script returns at once.
          await inPage(win, `${sync ? 'setTimeout(() => ' : ''}pageIpc.${sync ? 'requestSync' : 'request'}(false, 'slow', [])${sync ? ')' : ''}; 'sent'`);
          const settle = await asked;
          await closeWindow(win);
          finish(settle);
        } finally {
          messages.stopAnswering('slow');
          await closeWindow(win);
        }
        // The dropped answer leaves nothing behind: the next request of
        // another page is answered as usual, and nothing failed meanwhile.
        const next = await openPage();
        try {
          messages.answer('after', () => 'fine');
          assert.deepStrictEqual(await request(next, 'after', '[]'), { value: 'fine' });
          assert.deepStrictEqual(failures, []);
        } finally {
          process.off('unhandledRejection', onFailure);
          process.off('uncaughtException', onFailure);
          messages.stopAnswering('after');
          await closeWindow(next);
        }
      });
    }
  }
}

async function roadTests() {
  await test('loadUrl without options and launchedPromise as a property', kDeadline, async () => {
    assert.strictEqual(await app.launchedPromise, undefined);
    assert.ok(app.launchedPromise() instanceof Promise);
    await app.launchedPromise.then(() => {});
    const win = new BrowsingWindow({ show: false });
    try {
      const loaded = once(win.contents, 'did-finish-load');
      win.contents.loadUrl(page('<title>no options</title>'));
      await loaded;
      assert.strictEqual(win.contents.getTitle(), 'no options');
      assert.throws(() => win.contents.loadUrl(page(''), 'options'),
                    /^TypeError: The second argument \(options\) must be an object$/);
    } finally {
      await closeWindow(win);
    }
  });

  await test('the application road: a window, a preload request, the last window closed, quit with 0', kDeadline, (t) => {
    const result = runApp(process.execPath, [path.join(__dirname, 'fixtures', 'road')], t);
    assert.strictEqual(result.status, 0, describe(result));
    assert.strictEqual(result.stdout,
                       'answered notes:save with 5\nall windows closed\n', describe(result));
  });
}

app.launchedPromise().then(async () => {
  await postTests();
  await requestTests();
  await roadTests();
  fs.rmSync(folder, { recursive: true, force: true });
  app.lifecycleOperation(process.exitCode ?? 0);
});
