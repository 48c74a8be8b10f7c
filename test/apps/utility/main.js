// Message ports and utility processes seen from a main script: the tests run
// under node:test inside the main process, and the application exits
// non-zero when one fails.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { once } = require('node:events');
const { EventEmitter } = require('node:events');
const { app, createPortPair, PortEnd } = require('vornelle');

// The next `message` event of `port` (started here).
function nextMessage(port) {
  const message = once(port, 'message');
  port.start();
  return message.then(([event]) => event);
}

async function portTests() {
  await test('a pair made in the main process talks both ways', async () => {
    const { port1, port2 } = createPortPair();
    assert.ok(port1 instanceof PortEnd && port1 instanceof EventEmitter);
    port1.postMessage({ text: 'there', list: new Set([1, 2]) });
    const there = await nextMessage(port2);
    assert.deepStrictEqual(there.data, { text: 'there', list: new Set([1, 2]) });
    assert.deepStrictEqual(there.ports, []);
    port2.postMessage('back');
    assert.strictEqual((await nextMessage(port1)).data, 'back');
    const closed = once(port1, 'close');
    port2.close();
    await closed;
  });

  await test('a port sent in a message keeps what waited on it', async () => {
    const carrier = createPortPair();
    const sent = createPortPair();
    sent.port1.postMessage('waited');
    carrier.port1.postMessage('take this', [sent.port2]);
    const event = await nextMessage(carrier.port2);
    assert.strictEqual(event.data, 'take this');
    assert.strictEqual(event.ports.length, 1);
    assert.strictEqual((await nextMessage(event.ports[0])).data, 'waited');
    // The end that was sent away is inert.
    sent.port2.postMessage('ignored');
    sent.port2.start();
  });

  await test('bad transfer lists throw', () => {
    const { port1 } = createPortPair();
    assert.throws(() => port1.postMessage(1, 'x'), TypeError);
    assert.throws(() => port1.postMessage(1, [{}]), TypeError);
    assert.throws(() => port1.postMessage(1, [port1]),
                  (error) => !(error instanceof TypeError) &&
                             /is the PortEnd the message is posted on/.test(error.message));
    assert.throws(() => port1.postMessage(() => 1), /could not be cloned/);
  });
}


const path = require('node:path');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const fixtures = path.join(__dirname, 'fixtures');
const { createUtilityProcess, UtilityProcess } = require('vornelle');

// Starts fixtures/`script` and waits for its first message (when `ready`).
async function start(script, options = {}, ready = true) {
  const child = createUtilityProcess({ scriptPath: path.resolve(fixtures, script),
                                       ...options });
  const exited = once(child, 'exit');
  const first = ready ? once(child, 'message').then(([event]) => event.data)
                      : undefined;
  const spawned = once(child, 'spawn').then(([pid]) => pid);
  return { child, exited, first, spawned };
}

// Whether `text` is the block streams.js writes with `prefix`.
function isBlock(text, prefix) {
  return text === `${prefix}:${'x'.repeat(100000)}:end\n`;
}

// Everything a readable stream gives until its end.
function readAll(stream) {
  return new Promise((resolve, reject) => {
    let text = '';
    stream.setEncoding('utf8');
    stream.on('data', (chunk) => { text += chunk; });
    stream.on('end', () => resolve(text));
    stream.on('error', reject);
  });
}

async function utilityTests() {
  await test('quitting ends a running child, which reports code 0', () => {
    // [child script, how it ends]: one that takes the request to shut down,
    // and one too busy to, killed once the grace period is over.
    const cases = [['echo.js', 'honours the shutdown'], ['busy.js', 'is killed']];
    for (const [script, how] of cases) {
      const env = { ...process.env, CHILD_SCRIPT: script };
      delete env.VORNELLE_RUN_AS_NODE;
      const result = spawnSync(process.execPath,
                               [path.join(fixtures, 'quit_with_child')],
                               { env, encoding: 'utf8', timeout: 60000 });
      const describe = `${how}: status ${result.status}\n${result.stdout}\n${result.stderr}`;
      assert.strictEqual(result.status, 0, describe);
      const match = /^child pid (\d+)\nchild exit 0 clean-exit\n$/.exec(result.stdout);
      assert.ok(match, describe);
      // The main process reaped the child before it finished: no zombie is
      // left for init.
      let state = 'gone';
      try {
        state = fs.readFileSync(`/proc/${match[1]}/stat`, 'utf8')
                    .replace(/^.*\) /s, '')[0];
      } catch {}
      assert.strictEqual(state, 'gone', `${how}: child state ${state}`);
    }
  });

  await test('a utility process starts with its arguments and settings', async () => {
    const { child, exited, first, spawned } = await start('echo.js', {
      args: ['one', '--two'],
      settings: { environment: { UTILITY_TEST_VALUE: 'set', PATH: process.env.PATH || '' },
                  workingDirectory: fixtures, serviceLabel: 'Echo' },
    });
    assert.ok(child instanceof UtilityProcess && child instanceof EventEmitter);
    assert.strictEqual(child.pid, undefined);
    const pid = await spawned;
    assert.ok(Number.isInteger(pid) && pid > 0);
    assert.strictEqual(child.pid, pid);
    assert.deepStrictEqual(await first, { ready: true, argv: ['one', '--two'],
                                          env: 'set', cwd: fixtures });
    assert.strictEqual(child.stdout, null);
    child.postMessage({ exit: 0 });
    assert.deepStrictEqual(await exited, [0, 'clean-exit']);
    assert.strictEqual(child.pid, undefined);
    assert.strictEqual(child.kill(), false);
  });

  await test('messages and ports go both ways', async () => {
    const { child, exited, first } = await start('echo.js');
    await first;
    const replies = [];
    child.on('message', (event) => replies.push(event));
    const nextReply = () => once(child, 'message').then(([event]) => event);
    child.postMessage(new Map([['k', [1, 2]]]));
    assert.deepStrictEqual((await nextReply()).data,
                           { echo: new Map([['k', [1, 2]]]), ports: 0, portsAreEnds: true });
    // A pair made here: one end goes to the child and comes back.
    const { port1, port2 } = createPortPair();
    port1.postMessage('queued before the trip');
    child.postMessage('with a port', [port2]);
    const back = await nextReply();
    assert.deepStrictEqual(back.data, { echo: 'with a port', ports: 1, portsAreEnds: true });
    assert.strictEqual(back.ports.length, 1);
    assert.strictEqual((await nextMessage(back.ports[0])).data, 'queued before the trip');
    // An end used in the child: messages both ways through it.
    const relay = createPortPair();
    child.postMessage('relay', [relay.port2]);
    relay.port1.postMessage('over the port');
    assert.strictEqual((await nextMessage(relay.port1)).data, 'child got over the port');
    // Passed on again: a port received from the child travels back to it.
    const again = createPortPair();
    child.postMessage('first trip', [again.port2]);
    const returned = (await nextReply()).ports[0];
    child.postMessage('relay', [returned]);
    again.port1.postMessage('twice travelled');
    assert.strictEqual((await nextMessage(again.port1)).data, 'child got twice travelled');
    child.postMessage({ exit: 0 });
    await exited;
    // After the end nothing is sent and nothing throws.
    child.postMessage('after the end');
  });

  await test('a listener\'s ticks, microtasks and errors come before the next message, on both sides', async () => {
    const { child, exited, first } = await start('listener_order.js');
    await first;
    const log = [];
    const expected = [];
    for (const text of ['listener 1', 'tick 1', 'microtask 1', 'caught boom',
                        'listener 2', 'tick 2', 'microtask 2'])
      expected.push(`got ${text}`, `after ${text}`);
    const done = new Promise((resolve) => {
      child.on('message', ({ data }) => {
        log.push(`got ${data}`);
        queueMicrotask(() => {
          log.push(`after ${data}`);
          if (log.length === expected.length)
            resolve();
        });
      });
    });
    // Sent at once, so that they can arrive together.
    child.postMessage(1);
    child.postMessage({ throw: 'boom' });
    child.postMessage(2);
    await done;
    assert.deepStrictEqual(log, expected);
    child.kill();
    await exited;
  });

  await test('piped output and error are read to their end', async () => {
    const { child, exited } = await start('streams.js', {
      settings: { standardStreams: ['ignore', 'pipe', 'pipe'] } }, false);
    const [out, err] = await Promise.all([readAll(child.stdout), readAll(child.stderr)]);
    assert.ok(isBlock(out, 'out'), `${out.length} characters`);
    assert.ok(isBlock(err, 'err'), `${err.length} characters`);
    assert.deepStrictEqual(await exited, [0, 'clean-exit']);
  });

  await test('a short stream list takes the defaults for the rest', async () => {
    const { child, exited } = await start('streams.js', {
      args: ['out-only'], settings: { standardStreams: ['pipe', 'pipe'] } }, false);
    assert.strictEqual(child.stderr, null);
    const text = await readAll(child.stdout);
    assert.ok(isBlock(text, 'out'), `${text.length} characters`);
    assert.deepStrictEqual(await exited, [0, 'clean-exit']);
    // One mode stands for both output streams.
    const single = await start('streams.js', { settings: { standardStreams: 'pipe' } }, false);
    const [out, err] = await Promise.all([readAll(single.child.stdout),
                                          readAll(single.child.stderr)]);
    assert.ok(isBlock(out, 'out'), `${out.length} characters`);
    assert.ok(isBlock(err, 'err'), `${err.length} characters`);
    await single.exited;
  });

  await test('exit codes reach the main process', async () => {
    const cases = [
      // [message that ends the child, exit code, status]
      [{ exit: 0 }, 0, 'clean-exit'],
      [{ exit: 7 }, 7, 'abnormal-exit'],
      // The code travels as 32 unsigned bits.
      [{ exit: -1 }, 4294967295, 'abnormal-exit'],
      [{ throw: 'uncaught in the child' }, 1, 'abnormal-exit'],
    ];
    for (const [message, code, status] of cases) {
      const { child, exited, first } = await start('echo.js');
      await first;
      child.postMessage(message);
      assert.deepStrictEqual(await exited, [code, status], JSON.stringify(message));
    }
    // process.exit() while the script loads; nothing after it runs.
    const early = await start('exit_at_once.js', {
      args: ['3'], settings: { standardStreams: ['ignore', 'pipe', 'inherit'] } }, false);
    const [out, exit] = await Promise.all([readAll(early.child.stdout), early.exited]);
    assert.deepStrictEqual(exit, [3, 'abnormal-exit']);
    assert.strictEqual(out, '');
  });

  await test('an entry that fails to load ends the child with code 1 and its error', async () => {
    const cases = [
      // [script, what its piped standard error must carry]
      ['throw_at_load.js', /Error: thrown while loading a CommonJS entry/],
      ['throw_at_load.mjs', /Error: thrown while loading an ES module entry/],
      ['syntax_error.js', /SyntaxError/],
      ['no_such_entry.js', /Cannot find module .*no_such_entry\.js/],
      ['throw_later.js', /Error: thrown from a later timer/],
    ];
    for (const [script, error] of cases) {
      const { child, exited } = await start(script, {
        settings: { standardStreams: ['ignore', 'ignore', 'pipe'] } }, false);
      const [text, exit] = await Promise.all([readAll(child.stderr), exited]);
      assert.deepStrictEqual(exit, [1, 'abnormal-exit'], script);
      assert.match(text, error, script);
    }
  });

  await test('an ES module entry runs as a module', async () => {
    const { child, exited, first } = await start('esm_entry.mjs');
    assert.deepStrictEqual(await first, { kind: 'string' });
    child.postMessage('done');
    assert.deepStrictEqual(await exited, [0, 'clean-exit']);
  });

  await test('a .js entry runs as the nearest package.json\'s "type" says, in archives too',
             async () => {
    const folder = path.join(fixtures, 'module_package');
    const scratch = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'utility-entry-'));
    const archive = path.join(scratch, 'package.vpak');
    require('node:child_process').execFileSync(process.env.VORNELLE_VPAK_TOOL,
                                               ['pack', folder, archive]);
    try {
      const cases = [
        // [entry below the package, whether it runs as an ES module]
        ['entry.js', true],
        ['entry.cjs', false],
        ['nested/entry.js', true],
        // A nearer package.json says "commonjs".
        ['commonjs/entry.js', false],
      ];
      for (const root of [folder, archive]) {
        for (const [entry, esModule] of cases) {
          const { child, exited, first } = await start(path.join(root, entry));
          assert.deepStrictEqual(await first, { esModule }, `${root} ${entry}`);
          child.postMessage('done');
          assert.deepStrictEqual(await exited, [0, 'clean-exit'], `${root} ${entry}`);
        }
      }
    } finally {
      // The main process's fs reads an archive as a folder: it goes first, as
      // the file it is.
      fs.unlinkSync(archive);
      fs.rmSync(scratch, { recursive: true, force: true });
    }
  });

  await test('kill and a crash end the child with their status', async () => {
    const killed = await start('echo.js');
    await killed.first;
    assert.strictEqual(killed.child.kill(), true);
    const [code, status] = await killed.exited;
    assert.strictEqual(code, 128 + 15);
    assert.strictEqual(status, 'abnormal-exit');
    const crashed = await start('echo.js');
    await crashed.first;
    crashed.child.postMessage('abort');
    assert.deepStrictEqual(await crashed.exited, [128 + 6, 'crashed']);
  });

  await test('a fatal script-engine error is reported before the child crashes', async () => {
    const { child, exited, first } = await start('echo.js');
    await first;
    const reports = [];
    child.on('fatal-error', (...args) => reports.push(args));
    child.postMessage('fatal');
    assert.deepStrictEqual(await exited, [128 + 6, 'crashed']);
    assert.strictEqual(reports.length, 1, 'one report, before the exit');
    const [label, location, report] = reports[0];
    assert.strictEqual(label, 'ScriptEngineFatalError');
    assert.strictEqual(typeof location, 'string');
    assert.notStrictEqual(location, '');
    // The child's diagnostic report, with the error as its trigger.
    const parsed = JSON.parse(report);
    assert.strictEqual(parsed.header.trigger, location);
    assert.strictEqual(typeof parsed.header.event, 'string');
    assert.notStrictEqual(parsed.header.processId, process.pid);
  });

  await test('the metrics list a running utility process, and its kill is reported', async () => {
    const before = Date.now();
    const { child, exited, first, spawned } = await start('echo.js', {
      settings: { serviceLabel: 'Metered' } });
    const pid = await spawned;
    await first;
    const metrics = app.processMetrics();
    assert.strictEqual(metrics[0].type, 'Browser');
    assert.strictEqual(metrics[0].processId, process.pid);
    const entry = metrics.find((item) => item.processId === pid);
    assert.ok(entry, JSON.stringify(metrics));
    assert.strictEqual(entry.type, 'Utility');
    // The label names the process; the service is the runtime's own.
    assert.strictEqual(entry.name, 'Metered');
    assert.strictEqual(entry.serviceLabel, 'embedder.utility');
    // A Node.js process holds megabytes; its start is read to the second.
    const memory = entry.memoryFootprint;
    assert.ok(memory.residentKb > 4096, JSON.stringify(entry));
    assert.ok(memory.peakResidentKb >= memory.residentKb, JSON.stringify(entry));
    assert.ok(memory.privateKb > 0 && memory.privateKb <= memory.peakResidentKb + 1024 * 1024,
              JSON.stringify(entry));
    assert.ok(entry.startedAt >= before - 2000 && entry.startedAt <= Date.now() + 2000,
              `${entry.startedAt} not near ${before}`);
    assert.ok(entry.cpuLoad.totalCpuSeconds > 0 && entry.cpuLoad.totalCpuSeconds < 600,
              JSON.stringify(entry));

    const ended = once(app, 'child-process-ended');
    process.kill(pid, 'SIGKILL');
    const [, details] = await ended;
    assert.deepStrictEqual(details, { type: 'Utility', endReason: 'killed',
                                      exitStatus: 128 + 9, serviceLabel: 'embedder.utility',
                                      name: 'Metered' });
    assert.deepStrictEqual(await exited, [128 + 9, 'killed']);
    assert.ok(!app.processMetrics().some((item) => item.processId === pid));
  });

  await test('a trace recorded while utility processes run holds their events', async () => {
    const os = require('node:os');
    const { tracing } = require('vornelle');
    const running = await start('echo.js');
    const runningPid = await running.spawned;
    await running.first;
    await tracing.beginRecording({ categoryFilter: 'vornelle', traceOptions: '' });
    // One that starts during the recording joins it.
    const joining = await start('echo.js');
    const joiningPid = await joining.spawned;
    await joining.first;
    // Each child answers from a turn of its event loop, which it traces.
    for (const { child } of [running, joining]) {
      const echoed = once(child, 'message');
      child.postMessage({ later: 'traced' });
      await echoed;
    }
    app.processMetrics();
    const directory = fs.mkdtempSync(path.join(os.tmpdir(), 'vornelle-trace-'));
    try {
      const file = await tracing.endRecording(path.join(directory, 'trace.json'));
      const trace = JSON.parse(fs.readFileSync(file, 'utf8'));
      const pids = new Set(trace.traceEvents.map((event) => event.pid));
      for (const pid of [process.pid, runningPid, joiningPid])
        assert.ok(pids.has(pid), `no events of ${pid} among ${[...pids]}`);
      assert.ok(trace.traceEvents.some((event) => event.pid === process.pid &&
                                       event.name === 'JsApp::GetProcessMetrics'));
      for (const event of trace.traceEvents) {
        assert.strictEqual(event.cat, 'vornelle', JSON.stringify(event));
        assert.strictEqual(typeof event.ts, 'number');
      }
    } finally {
      fs.rmSync(directory, { recursive: true, force: true });
    }
    for (const { child, exited } of [running, joining]) {
      child.postMessage({ exit: 0 });
      await exited;
    }
  });

  await test('an ES module of the child imports every export by name', async () => {
    const { child, exited, first } = await start('esm_import.js');
    assert.deepStrictEqual(await first, {
      differing: [], missing: [], extra: [], sameDefault: true,
    });
    child.postMessage('done');
    assert.deepStrictEqual(await exited, [0, 'clean-exit']);
  });

  await test('bad options throw a TypeError and start nothing', () => {
    const script = path.join(fixtures, 'echo.js');
    const cases = [
      [undefined, /first argument \(options\) must be an object/],
      ['echo.js', /first argument \(options\) must be an object/],
      [{}, /non-empty path string for scriptPath/],
      [{ scriptPath: 5 }, /scriptPath/],
      [{ scriptPath: script, args: 'one' }, /for args$/],
      [{ scriptPath: script, args: [1] }, /for args$/],
      [{ scriptPath: script, settings: { environment: { A: 1 } } }, / for env$/],
      [{ scriptPath: script, settings: { environment: 'A=1' } }, / for env$/],
      [{ scriptPath: script, settings: { nodeArguments: [{}] } }, /nodeArguments/],
    ];
    for (const [options, message] of cases)
      assert.throws(() => createUtilityProcess(options), (error) =>
          error instanceof TypeError && message.test(error.message),
          JSON.stringify(options));
  });

  await test('a launch that fails throws and leaves nothing behind', () => {
    assert.throws(() => createUtilityProcess({
      scriptPath: path.join(fixtures, 'echo.js'),
      settings: { workingDirectory: path.join(fixtures, 'no such folder') },
    }), (error) => !(error instanceof TypeError) &&
                   /^The utility process could not be started: /.test(error.message));
    assert.throws(() => createUtilityProcess({
      scriptPath: path.join(fixtures, 'echo.js'),
      settings: { nodeArguments: ['not-a-switch'] },
    }), /could not be started/);
  });
}

app.launchedPromise().then(async () => {
  await portTests();
  await utilityTests();
  app.lifecycleOperation(process.exitCode ?? 0);
});
