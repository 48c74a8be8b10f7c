'use strict';

// Node in the dedicated workers of pages that ask for it (nodeInWorkers),
// in real renderers: require, timers and the worker's own loop, messages,
// process.exit, terminate() while Node work is pending, pages whose workers
// get no Node, and many workers started and ended. Tested with node:test
// inside the main process of the application itself; each page runs a small
// helper that starts workers and hands each one code to run.

const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { once } = require('node:events');
const { pathToFileURL } = require('node:url');
const { app, BrowsingWindow } = require('vornelle');
const { closeWindow } = require('../support/windows');

const kDeadline = { timeout: 30000 };
const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'worker-node-'));

// The worker runs what the page posts (an expression, awaited) and answers
// {value} or {error}.
fs.writeFileSync(path.join(folder, 'runner.js'), `
onmessage = async (event) => {
  try {
    postMessage({ value: await (0, eval)(event.data) });
  } catch (error) {
    postMessage({ error: String(error && error.message || error) });
  }
};
`);
const helper = path.join(folder, 'helper.js');
fs.writeFileSync(helper, `
exports.twice = (n) => n * 2;
exports.file = __filename;
`);
const dataFile = path.join(folder, 'data.txt');
fs.writeFileSync(dataFile, 'read from a file');

// A worker that exits while its script first runs.
fs.writeFileSync(path.join(folder, 'exit_at_start.js'), `
postMessage({ value: 'started' });
process.exit(7);
postMessage({ value: 'a statement after the exit' });
`);

// The page's side: spawn(type, file) starts a runner (or `file`) and gives its id; ask(id,
// code) posts code and resolves with the worker's next word: {data} for a
// message, {error} for an "error" at the Worker; next(id) waits for the
// next word alone; end(id) terminates.
fs.writeFileSync(path.join(folder, 'page.html'), `<!doctype html>
<title>workers</title>
<script>
const workers = new Map();
let lastId = 0;
function deliver(state, word) {
  const waiter = state.waiters.shift();
  if (waiter)
    waiter(word);
  else
    state.words.push(word);
}
function spawn(type = 'classic', file = 'runner.js') {
  const id = ++lastId;
  const worker = new Worker(file, { type });
  const state = { worker, words: [], waiters: [] };
  worker.onmessage = (event) => deliver(state, { data: event.data });
  worker.onerror = (event) => {
    event.preventDefault();
    deliver(state, { error: event.message });
  };
  workers.set(id, state);
  return id;
}
function next(id) {
  const state = workers.get(id);
  return new Promise((resolve) => {
    if (state.words.length)
      resolve(state.words.shift());
    else
      state.waiters.push(resolve);
  });
}
function ask(id, code) {
  workers.get(id).worker.postMessage(code);
  return next(id);
}
function end(id) {
  workers.get(id).worker.terminate();
  workers.delete(id);
}
</script>`);
const pageUrl = pathToFileURL(path.join(folder, 'page.html')).href;

async function load(win) {
  const loaded = once(win.contents, 'did-finish-load');
  win.contents.loadUrl(pageUrl, {});
  await loaded;
}

async function openPage(options) {
  const win = new BrowsingWindow({ show: false, page: options });
  await load(win);
  return win;
}

function run(win, code) {
  return win.contents.mainFrame.executeJavaScript(code);
}

// The worker's answer to `code`: its value, or a failure naming its error.
async function ask(win, id, code) {
  const word = await run(win, `ask(${id}, ${JSON.stringify(code)})`);
  assert.ok(word.data, `the worker answered ${JSON.stringify(word)}`);
  assert.strictEqual(word.data.error, undefined, word.data.error);
  return word.data.value;
}

const kNodeInWorkers = { nodeInWorkers: true };

app.launchedPromise().then(async () => {
  await test('a worker requires builtins and files, and keeps the globals Node hides', kDeadline, async () => {
    // With Node in the page too, the page's environment and the worker's
    // each run on their own thread and loop.
    for (const [pageNode, options] of [[false, kNodeInWorkers], [true, { ...kNodeInWorkers, node: true, isolation: false }]])
      await requireCases(pageNode, options);
  });

  async function requireCases(pageNode, options) {
    const win = await openPage(options);
    for (const type of ['classic', 'module']) {
      const id = await run(win, `spawn('${type}')`);
      const seen = await ask(win, id, `(() => {
        const helper = require(${JSON.stringify(helper)});
        let frameModule = 'bound';
        try {
          process._linkedBinding('vornelle_renderer_ipc');
        } catch {
          frameModule = 'absent';
        }
        return {
          type: process.type,
          joined: require('path').join('a', 'b'),
          twice: helper.twice(21),
          file: helper.file,
          keptFetch: typeof blinkfetch,
          keptResponse: typeof blinkResponse,
          frameModule,
          // The runtime's process members, made in the worker's isolate.
          members: [process.getHeapStatistics().totalHeapSize > 0,
                    typeof process.getCPUUsage().percentCPUUsage,
                    typeof process.versions.vornelle],
        };
      })()`);
      assert.deepStrictEqual(seen, {
        type: 'worker',
        joined: path.join('a', 'b'),
        twice: 42,
        file: helper,
        keptFetch: 'function',
        keptResponse: 'function',
        // The frames' modules are not a worker's: they serve the renderer's
        // main thread.
        frameModule: 'absent',
        members: [true, 'number', 'string'],
      }, type);
    }
    // The option is about the page's workers: the page has Node only with
    // its own option.
    assert.strictEqual(await run(win, 'typeof require'), pageNode ? 'function' : 'undefined');
    await closeWindow(win);
  }

  await test('timers, ticks, immediates and fs callbacks run on the worker\'s own loop', kDeadline, async () => {
    const win = await openPage(kNodeInWorkers);
    const id = await run(win, 'spawn()');
    const seen = await ask(win, id, `new Promise((resolve) => {
      const seen = [];
      const done = (what) => {
        seen.push(what);
        if (seen.length === 6)
          resolve(seen);
      };
      setTimeout(() => done('timeout'), 1);
      require('timers').setTimeout(() => done('node timeout'), 1);
      setImmediate(() => done('immediate'));
      process.nextTick(() => done('tick'));
      const interval = setInterval(() => {
        clearInterval(interval);
        done('interval');
      }, 2);
      require('fs').readFile(${JSON.stringify(dataFile)}, 'utf8',
                             (error, text) => done(error ? String(error) : text));
    })`);
    assert.strictEqual(seen[0], 'tick');
    assert.deepStrictEqual([...seen].sort(),
                           ['immediate', 'interval', 'node timeout', 'read from a file', 'tick', 'timeout']);
    // The loop goes on after the first round: a promise of Node's fs, and a
    // timer set from a message of the page.
    assert.strictEqual(
        await ask(win, id, `require('fs').promises.readFile(${JSON.stringify(dataFile)}, 'utf8')`),
        'read from a file');
    assert.strictEqual(
        await ask(win, id, 'new Promise((resolve) => setTimeout(() => resolve(\'later\'), 10))'),
        'later');
    // Messages go both ways around Node's work, in order.
    const words = await run(win, `(async () => {
      const worker = workers.get(${id}).worker;
      worker.postMessage("setImmediate(() => postMessage({ value: 'second' })); 'first'");
      return [await next(${id}), await next(${id})];
    })()`);
    assert.deepStrictEqual(words, [{ data: { value: 'first' } }, { data: { value: 'second' } }]);
    await closeWindow(win);
  });

  await test('process.exit ends that worker alone; the page and its other workers go on', kDeadline, async () => {
    const win = await openPage(kNodeInWorkers);
    const [exiting, other] = [await run(win, 'spawn()'), await run(win, 'spawn()')];
    assert.deepStrictEqual(await ask(win, other, '1 + 1'), 2);
    const first = await run(win, `ask(${exiting}, ${JSON.stringify(`
      process.on('exit', (code) => postMessage({ value: 'exiting with ' + code }));
      setTimeout(() => postMessage({ value: 'a timer after the exit' }), 0);
      process.exit(3);
      postMessage({ value: 'a statement after the exit' });
    `)})`);
    assert.deepStrictEqual(first, { data: { value: 'exiting with 3' } });
    // The error comes once the worker's thread has ended: nothing after the
    // exit ran.
    const last = await run(win, `next(${exiting})`);
    assert.match(last.error, /exited with code 3/);
    assert.strictEqual(await ask(win, other, 'process.type'), 'worker');
    // The same while the worker's script first runs.
    const early = await run(win, "spawn('classic', 'exit_at_start.js')");
    assert.deepStrictEqual(await run(win, `(async () => [await next(${early}), await next(${early})])()`),
                           [{ data: { value: 'started' } }, { error: "Uncaught exit: the worker's script exited with code 7." }]);
    // Code 0 says nothing went wrong: no error, the worker just ends.
    const calm = await run(win, 'spawn()');
    const word = await run(win, `ask(${calm}, ${JSON.stringify(`
      process.on('exit', (code) => postMessage({ value: 'exiting with ' + code }));
      process.exit();
    `)})`);
    assert.deepStrictEqual(word, { data: { value: 'exiting with 0' } });
    assert.strictEqual(await ask(win, other, 'require("os").EOL'), os.EOL);
    assert.strictEqual(await run(win, 'document.title'), 'workers');
    await closeWindow(win);
  });

  await test('a worker that closes itself emits "exit" before its Node goes', kDeadline, async () => {
    const win = await openPage(kNodeInWorkers);
    const mark = path.join(folder, 'closed.txt');
    const id = await run(win, 'spawn()');
    assert.strictEqual(await ask(win, id, `
      process.on('exit', () => require('fs').writeFileSync(${JSON.stringify(mark)}, 'exit heard'));
      postMessage({ value: 'closing' });
      close();`), 'closing');
    // The next document joins the threads of the last one's workers.
    await load(win);
    assert.strictEqual(fs.readFileSync(mark, 'utf8'), 'exit heard');
    await closeWindow(win);
  });

  await test('terminate() and the next document end workers whose Node work is pending', kDeadline, async () => {
    const win = await openPage(kNodeInWorkers);
    // Each worker leaves work behind: handles, requests, a spinning timer.
    const kPending = [
      `setInterval(() => {}, 1); setImmediate(function again() { setImmediate(again); }); 'busy'`,
      `require('net').createServer().listen(0, '127.0.0.1'); 'listening'`,
      `for (let i = 0; i < 8; ++i) require('fs').readFile(${JSON.stringify(dataFile)}, () => {}); 'reading'`,
      `setTimeout(() => { for (;;) {} }, 0); 'spinning'`,
      `new Promise((resolve) => setTimeout(resolve, 60000)); process.nextTick(() => {}); 'waiting'`,
    ];
    const ids = [];
    for (const code of kPending) {
      const id = await run(win, 'spawn()');
      await ask(win, id, code);
      ids.push(id);
    }
    for (const id of ids.slice(0, 3))
      await run(win, `end(${id})`);
    // A new worker still gets Node.
    const fresh = await run(win, 'spawn()');
    assert.strictEqual(await ask(win, fresh, 'typeof require("fs").readFile'), 'function');
    // The rest end with their document.
    await load(win);
    const id = await run(win, 'spawn()');
    assert.strictEqual(await ask(win, id, 'process.type'), 'worker');
    await closeWindow(win);
  });

  await test('workers of pages without the option, or sandboxed, get no Node', kDeadline, async () => {
    const kPages = [
      ['no option', {}],
      ['Node in the page only', { node: true }],
      ['sandboxed with the option', { nodeInWorkers: true, sandbox: true }],
    ];
    for (const [kind, options] of kPages) {
      const win = await openPage(options);
      const id = await run(win, 'spawn()');
      assert.deepStrictEqual(
          await ask(win, id, '[typeof require, typeof process, typeof blinkfetch, typeof fetch]'),
          ['undefined', 'undefined', 'undefined', 'function'], kind);
      await closeWindow(win);
    }
  });

  await test('many workers with Node start and end', kDeadline, async () => {
    const win = await openPage(kNodeInWorkers);
    for (let round = 0; round < 4; ++round) {
      const ids = [];
      for (let i = 0; i < 8; ++i)
        ids.push(await run(win, 'spawn()'));
      const answers = await Promise.all(ids.map(
          (id) => ask(win, id, `new Promise((resolve) => setImmediate(() => resolve(process.type)))`)));
      assert.deepStrictEqual(answers, Array(8).fill('worker'));
      for (const id of ids) {
        // Half of them close themselves first, racing the terminate.
        if (id % 2 === 0)
          await run(win, `workers.get(${id}).worker.postMessage('close()')`);
        await run(win, `end(${id})`);
      }
    }
    await closeWindow(win);
  });

  fs.rmSync(folder, { recursive: true, force: true });
  app.lifecycleOperation(process.exitCode ?? 0);
});
