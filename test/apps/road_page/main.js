'use strict';

// The page side of require('vornelle') (`messages`, `bridge`, `frame`,
// `pageUtils`) in real renderers, in the three page modes: sandboxed with
// isolation, isolation with Node in the preload, Node in the page without
// isolation (and a sandboxed page without isolation). The main side answers with the web contents' native message
// events, as the runtime's own main-side library does: requests get one
// record, `{ value }` or `{ error: text }`. Tested with node:test inside the
// main process of the application itself; the preload path errors run the
// executable on preload_paths/main.js.

const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { execFile, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const { once } = require('node:events');
const { app, BrowsingWindow, PortEnd, createPortPair } = require('vornelle');
const { closeWindow } = require('../support/windows');

const kDeadline = { timeout: 30000 };
const kPreload = path.join(__dirname, 'preload.js');

// The page: with the preload's bridge it checks what was published and
// reports it through the published function; with Node it reports through
// its own require('vornelle').
const kPage = `data:text/html,${encodeURIComponent(`<title>road page</title><p>page</p><script>
if (typeof notes === 'object') {
  const checks = {
    frozen: Object.isFrozen(notes) && Object.isFrozen(notes.nested) &&
            Object.isFrozen(notes.nested.list),
    count: notes.count('abc'),
    requireInPage: typeof require,
  };
  notes.limit = 5;
  notes.nested.list.push = 1;
  window.notes = 'replaced';
  delete window.notes;
  checks.limit = notes.limit;
  checks.list = Array.from(notes.nested.list);
  checks.stillThere = typeof window.notes;
  notes.later('x').then((later) => notes.report({ ...checks, later }));
} else if (typeof require === 'function') {
  const { messages } = require('vornelle');
  messages.request('echo', 'from the page').then(
      (answer) => messages.post('page-report', { nodePage: answer }));
}
</script>`)}`;

// `pageReports`: whether the page's own scripts can report (through the
// bridge, or with Node).
const kModes = [
  ['sandboxed with isolation', {}, { isolated: true, pageReports: true }],
  ['isolation with Node in the preload', { sandbox: false }, { isolated: true, pageReports: true }],
  ['Node in the page without isolation', { node: true, isolation: false }, { isolated: false, pageReports: true }],
  ['sandboxed without isolation', { isolation: false }, { isolated: false, pageReports: false }],
];

const kCloneError = { name: 'Error', message: 'The value could not be cloned.' };
function typeError(pattern) {
  return (outcome) => outcome.error && outcome.error.name === 'TypeError' &&
                      pattern.test(outcome.error.message);
}

// What each preload case gives, by name: a value ({ value }), an error
// ({ error }), or a predicate over the outcome.
function expectedOutcomes({ isolated }, routingId) {
  return {
    'the same module for every require': { value: true },
    'the same frame object on every read': { value: true },
    'the module is frozen': { value: true },
    'post': { value: undefined },
    'post with no arguments': { value: undefined },
    'post: a channel that is not a string': typeError(/messages\.post: the first argument \(channel\) must be a string, not a number/),
    'post: a value that cannot be cloned': { error: kCloneError },
    'post: more arguments than the main process takes': { error: { name: 'RangeError', message: 'messages.post: at most 8192 arguments travel in one message, not 8193' } },
    'request: more arguments than the main process takes': { error: { name: 'RangeError', message: 'messages.request: at most 8192 arguments travel in one message, not 8193' } },
    'post: as many arguments as the main process takes': { value: undefined },
    'postToHost': { value: undefined },
    'postToHost: a channel that is not a string': typeError(/postToHost: the first argument \(channel\).*not null/),
    'requestSync': { value: ['a', [2]] },
    'requestSync: the main side fails': { error: { name: 'Error', message: 'the main side failed on purpose' } },
    'requestSync: a value that cannot be cloned': { error: kCloneError },
    'request: a channel that is not a string': typeError(/request: the first argument \(channel\).*not undefined$/),
    'request: a value that cannot be cloned': { error: kCloneError },
    'postWithPorts: a channel that is not a string': typeError(/postWithPorts: the first argument \(channel\).*not an object/),
    'postWithPorts: a list that is not of ports': typeError(/MessagePort/),
    'on: a channel that is not a string': typeError(/on: the first argument \(channel\)/),
    'on: a listener that is not a function': typeError(/on: the second argument \(listener\) must be a function, not a string/),
    'once: a listener that is not a function': typeError(/once: the second argument \(listener\).*not null/),
    'off: a channel that is not a string': typeError(/off: the first argument \(channel\).*not an array/),
    'on returns messages': { value: true },
    'bridge.publish: a key that is not a string': typeError(/bridge\.publish: the first argument \(key\) must be a string/),
    'bridge.publish': isolated ? { value: undefined } : (outcome) =>
      outcome.error && outcome.error.name === 'Error' &&
      /bridge\.publish\("notes"\): the page has no context isolation/.test(outcome.error.message),
    'frame.frameRoutingId': { value: routingId },
    'frame.parentFrame': { value: null },
    'frame.runScript: a source that is not a string': typeError(/runScript needs the source as a string/),
    // The page's main world, before its scripts ran; with isolation the
    // preload's own world is not the page's.
    'frame.runScript': { value: `${isolated ? 'object' : 'undefined'} object` },
    'pageUtils.pathForFile: a file made by script': { value: '' },
    'pageUtils.pathForFile: not a file': typeError(/not a File or Blob/),
    'createPageRuntime: not an object': typeError(/The first argument \(page\) must be an object/),
    'createPageRuntime: an object without its members': { error: { name: 'Error', message: "The page runtime's script failed" } },
    'request': { value: [new Date(0), new Uint8Array([1, 2]), new Set(['s'])] },
    'request: the main side fails': { error: { name: 'Error', message: 'the main side failed on purpose' } },
    'request: the main side gives no record': { error: { name: 'Error', message: 'The main process gave no answer on the channel "no-record"' } },
  };
}

// The main side's answers, by channel: a record, or a raw value.
function answerFor(channel, args) {
  if (channel === 'echo')
    return { value: args };
  if (channel === 'fail')
    return { error: 'the main side failed on purpose' };
  if (channel === 'no-record')
    return 'not a record';
  return { error: `No answerer for the channel "${channel}"` };
}

// A window on the page with the test preload; every application message the
// page sends is kept, and requests are answered.
function openRoad(options) {
  const win = new BrowsingWindow({ show: false, page: { preload: kPreload, ...options } });
  const contents = win.contents;
  const posts = [];
  const waiters = [];
  const keep = (kind, event, channel, args) => {
    posts.push({ kind, event, channel, args });
    for (const waiter of waiters.slice()) {
      if (waiter.kind === kind && waiter.channel === channel) {
        waiters.splice(waiters.indexOf(waiter), 1);
        waiter.resolve({ event, args });
      }
    }
  };
  contents.on('ipc-message', (event, internal, channel, args) => {
    if (!internal)
      keep('post', event, channel, args);
  });
  contents.on('ipc-message-host', (event, channel, args) => keep('host', event, channel, args));
  contents.on('ipc-message-ports', (event, internal, channel, message, ports) =>
    keep('ports', event, channel, { message, ports }));
  const answer = (event, internal, channel, args) => {
    keep(internal ? 'internal-request' : 'request', event, channel, args);
    event.replyChannel.sendReply(answerFor(channel, args));
  };
  contents.on('ipc-invoke', answer);
  contents.on('ipc-message-sync', answer);
  // The next message of `kind` on `channel` (one already kept counts).
  const next = (kind, channel) => {
    const kept = posts.find((post) => post.kind === kind && post.channel === channel && !post.taken);
    if (kept) {
      kept.taken = true;
      return Promise.resolve({ event: kept.event, args: kept.args });
    }
    return new Promise((resolve) => waiters.push({ kind, channel, resolve }));
  };
  const report = next('post', 'report');
  contents.loadUrl(kPage, {});
  return { win, contents, posts, next, report };
}

async function roadTests(mode, options, traits) {
  const road = openRoad(options);
  const { contents, next, posts } = road;

  await test(`${mode}: each member's main path and errors`, kDeadline, async () => {
    const { event, args: [results] } = await road.report;
    const expected = expectedOutcomes(traits, event.frameRoutingId);
    assert.deepStrictEqual(Object.keys(results).sort(), Object.keys(expected).sort());
    for (const [name, want] of Object.entries(expected)) {
      if (typeof want === 'function')
        assert.ok(want(results[name]), `${name}: ${JSON.stringify(results[name])}`);
      else
        assert.deepStrictEqual(results[name], want, name);
    }
    // What was sent arrived as the arguments' array; nothing was sent for a
    // refused call.
    const sent = (kind, channel) => posts.filter((post) => post.kind === kind && post.channel === channel)
                                         .map((post) => post.args);
    assert.deepStrictEqual(sent('post', 'posted'), [[1, 'two', new Map([['k', new Date(5)]])]]);
    assert.deepStrictEqual(sent('post', 'posted-empty'), [[]]);
    assert.deepStrictEqual(sent('post', 'posted-many').map((args) => args.length), [8192]);
    assert.deepStrictEqual(sent('host', 'to-host'), [['a', 2]]);
    assert.deepStrictEqual(sent('request', 'echo')[0], ['a', [2]]);
    assert.deepStrictEqual(posts.filter((post) => post.channel === 'never-sent'), []);
    assert.deepStrictEqual(posts.filter((post) => post.kind === 'internal-request'), []);
  });

  await test(`${mode}: the main process's messages reach the on and once listeners`, kDeadline, async () => {
    const frame = contents.mainFrame;
    const heard = next('post', 'heard');
    frame.send(true, 'greet', ['internal']);
    frame.send(false, 'greet', ['first', 1]);
    frame.send(false, 'greet', ['second', { n: 2 }]);
    frame.send(false, 'throws', []);
    frame.send(false, 'finish', []);
    const { args: [log] } = await heard;
    assert.deepStrictEqual(log, [
      ['on', 'greet', 0, 'first', 1],
      ['once', 'greet', 0, 'first', 1],
      ['on', 'greet', 0, 'second', { n: 2 }],
      ['after the throwing one', 'throws', 0],
    ]);
  });

  await test(`${mode}: ports both ways`, kDeadline, async () => {
    // The page's port, moved to the main process.
    const { args: { message, ports } } = await next('ports', 'port-up');
    assert.strictEqual(message, 'with a port');
    assert.strictEqual(ports.length, 1);
    assert.ok(ports[0] instanceof PortEnd);
    const replied = next('post', 'port-reply');
    ports[0].start();
    ports[0].postMessage('hello page');
    assert.deepStrictEqual((await replied).args, ['hello page']);
    // A main-process port, moved to the page's listener.
    const pair = createPortPair();
    const pong = once(pair.port1, 'message');
    pair.port1.start();
    contents.mainFrame.postMessage('port-down', 'take this', [pair.port2]);
    const [event] = await pong;
    assert.deepStrictEqual(event.data, ['pong', 'take this']);
  });

  if (traits.pageReports) {
    await test(`${mode}: what the page's own scripts see`, kDeadline, async () => {
      const { args: [report] } = await next('post', 'page-report');
      if (traits.isolated) {
        // Published plain data is a frozen copy; functions and promises cross.
        assert.deepStrictEqual(report, {
          frozen: true, count: 3, requireInPage: 'undefined', limit: 100, list: [1, 2], stillThere: 'object', later: 'x!',
        });
      } else {
        assert.deepStrictEqual(report, { nodePage: ['from the page'] });
      }
    });
  }

  await closeWindow(road.win);
}

// Runs the executable on the preload-path fixture; resolves with its
// status and output.
function runPreloadPaths(mode, preloads) {
  const fixture = path.join(__dirname, 'preload_paths', 'main.js');
  return new Promise((resolve) => {
    execFile(process.execPath, [fixture, '--mode', mode, '--preload', ...preloads], {
      env: { ...process.env, VORNELLE_ENABLE_LOGGING: 'stderr' },
      timeout: 60000,
    }, (error, stdout, stderr) => resolve({ status: error ? error.code : 0, stdout, stderr }));
  });
}

async function preloadPathTests() {
  const missing = path.join(__dirname, 'no-such-preload.js');
  for (const mode of ['sandboxed', 'node-preload', 'node-page']) {
    await test(`${mode}: a relative and a missing preload each log one error line; the pages load`, kDeadline, async () => {
      const run = await runPreloadPaths(mode, ['relative/preload.js', missing]);
      const describe = JSON.stringify(run, null, 1);
      assert.strictEqual(run.status, 0, describe);
      const relativeLines = run.stderr.split('\n').filter((line) => line.includes('relative/preload.js'));
      assert.strictEqual(relativeLines.length, 1, describe);
      assert.match(relativeLines[0], /ERROR.*The preload option must be an absolute path: relative\/preload\.js$/);
      const consoleLines = run.stdout.split('\n').filter((line) => line.startsWith('console '));
      assert.deepStrictEqual(consoleLines, [
        `console error Unable to load preload script: ${missing}: the file cannot be read`,
      ], describe);
      assert.match(run.stdout, /^loaded$/m, describe);
    });
  }
  // A packed application's preload lies inside its archive, beside its main
  // script: it is read from the archive in every mode.
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'road-page-archive-'));
  try {
    fs.mkdirSync(path.join(folder, 'app'));
    fs.writeFileSync(path.join(folder, 'app', 'preload.js'),
                     "console.log('the archived preload ran in', typeof require);\n");
    const archive = path.join(folder, 'app.vpak');
    execFileSync(process.env.VORNELLE_VPAK_TOOL, ['pack', path.join(folder, 'app'), archive]);
    for (const mode of ['sandboxed', 'node-preload', 'node-page']) {
      await test(`${mode}: a preload inside an archive runs`, kDeadline, async () => {
        const run = await runPreloadPaths(mode, [path.join(archive, 'preload.js')]);
        const describe = JSON.stringify(run, null, 1);
        assert.strictEqual(run.status, 0, describe);
        const consoleLines = run.stdout.split('\n').filter((line) => line.startsWith('console '));
        assert.deepStrictEqual(consoleLines, ['console info the archived preload ran in function'],
                               describe);
        assert.match(run.stdout, /^loaded$/m, describe);
      });
    }
  } finally {
    // The main process's fs reads an archive as a folder, so a recursive
    // removal would stop at it: it goes first, as the file it is.
    fs.rmSync(path.join(folder, 'app'), { recursive: true, force: true });
    if (fs.readdirSync(folder).includes('app.vpak'))
      fs.unlinkSync(path.join(folder, 'app.vpak'));
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

app.launchedPromise().then(async () => {
  for (const [mode, options, traits] of kModes)
    await roadTests(mode, options, traits);
  await preloadPathTests();
  app.lifecycleOperation(process.exitCode ?? 0);
});
