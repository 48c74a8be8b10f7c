// The application's process services seen from outside: this script runs
// under VORNELLE_RUN_AS_NODE=1 and starts the executable on the fixture apps
// of fixtures/, each with its application data under a fresh temporary
// directory (two instances of one test share theirs).
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { runApp, describe } = require('../support/run_app.js');

const executable = process.execPath;
const fixtures = path.join(__dirname, 'fixtures');
// Each test fails by this deadline instead of hanging.
const kDeadlineMs = 90000;

function temporaryDirectory(t, prefix) {
  const directory = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  t.after(() => fs.rmSync(directory, { recursive: true, force: true }));
  return directory;
}

function appEnvironment(dataRoot, extra = {}) {
  const env = { ...process.env, XDG_CONFIG_HOME: dataRoot, ...extra };
  delete env.VORNELLE_RUN_AS_NODE;
  return env;
}

// Starts the executable on `args` and resolves with the child once its
// standard output has shown `line`; the child's output so far is kept on it.
function startUntilLine(args, env, line) {
  return new Promise((resolve, reject) => {
    const child = spawn(executable, args, { env });
    child.output = '';
    child.errors = '';
    child.stderr.setEncoding('utf8');
    child.stderr.on('data', (text) => { child.errors += text; });
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (text) => {
      child.output += text;
      if (child.output.split('\n').includes(line))
        resolve(child);
    });
    child.on('exit', (status) => reject(new Error(
        `exited with ${status} before "${line}": ${child.output}${child.errors}`)));
  });
}

function waitForExit(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null)
      resolve(child.exitCode);
    else
      child.on('exit', (status) => resolve(status));
  });
}

function runSecond(args, env, cwd) {
  return new Promise((resolve) => {
    const child = spawn(executable, args, { env, cwd });
    let output = '';
    let errors = '';
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (text) => { output += text; });
    child.stderr.setEncoding('utf8');
    child.stderr.on('data', (text) => { errors += text; });
    child.on('exit', (status) => resolve({ status, output, errors }));
  });
}

test('a second instance hands its arguments, directory and data to the first',
     { timeout: kDeadlineMs }, async (t) => {
  const app = path.join(fixtures, 'single_instance');
  const cases = [
    // [data given by the second instance (JSON text, or undefined), value seen]
    ['{"answer":42,"list":[1,"two"]}', { answer: 42, list: [1, 'two'] }],
    // Without data the first instance sees null.
    [undefined, null],
  ];
  for (const [data, expected] of cases) {
    const dataRoot = temporaryDirectory(t, 'vornelle-single-');
    const workingDirectory = temporaryDirectory(t, 'vornelle-cwd-');
    const first = await startUntilLine([app, '--role=first'],
                                       appEnvironment(dataRoot), 'holding');
    const secondEnv = appEnvironment(dataRoot,
        data === undefined ? {} : { SINGLE_INSTANCE_DATA: data });
    const second = await runSecond([app, '--role=second', 'extra argument'],
                                   secondEnv, workingDirectory);
    assert.strictEqual(second.status, 0, second.output + second.errors);
    assert.strictEqual(second.output, 'not holding\n', second.errors);
    assert.strictEqual(await waitForExit(first), 0, first.errors);
    const lines = first.output.trim().split('\n');
    assert.strictEqual(lines[0], 'holding');
    const seen = JSON.parse(lines[1]);
    assert.ok(seen.argv.includes('--role=second'), lines[1]);
    assert.ok(seen.argv.includes('extra argument'), lines[1]);
    assert.ok(!seen.argv.includes('--role=first'), lines[1]);
    assert.strictEqual(fs.realpathSync(seen.workingDirectory),
                       fs.realpathSync(workingDirectory));
    assert.deepStrictEqual(seen.value, expected);
    assert.strictEqual(seen.stillHolding, true);
  }
});

test('the lock goes with the process that held it', { timeout: kDeadlineMs },
     async (t) => {
  const app = path.join(fixtures, 'single_instance');
  const dataRoot = temporaryDirectory(t, 'vornelle-single-');
  const first = await startUntilLine([app], appEnvironment(dataRoot), 'holding');
  first.kill('SIGKILL');
  await waitForExit(first);
  // The killed holder left its socket behind; the next one still takes the
  // lock.
  const next = await startUntilLine([app], appEnvironment(dataRoot), 'holding');
  next.kill('SIGTERM');
  await waitForExit(next);
});

test('restartApp starts the application again', { timeout: kDeadlineMs },
     async (t) => {
  const cases = [
    // [options (JSON text or undefined), arguments of the relaunched run]
    ['{"args":["DIR","--relaunched","two words"]}', ['--relaunched', 'two words']],
    ['{"executablePath":"EXE","args":["DIR","--given"]}', ['--given']],
    // Without options, or with options of the wrong types, the arguments
    // this run started with.
    [undefined, ['--original']],
    ['{"args":5,"executablePath":7}', ['--original']],
    ['{"args":["DIR",3]}', ['--original']],
  ];
  for (const [options, expected] of cases) {
    const directory = temporaryDirectory(t, 'vornelle-relaunch-');
    const marker = path.join(directory, 'relaunched.json');
    const watcher = fs.watch(directory);
    const written = new Promise((resolve) => {
      watcher.on('change', () => { if (fs.existsSync(marker)) resolve(); });
    });
    const env = { RELAUNCH_MARKER: marker };
    if (options !== undefined)
      env.RELAUNCH_OPTIONS = options;
    const result = runApp(executable,
                          [path.join(fixtures, 'relaunch'), '--original'], t, env);
    assert.strictEqual(result.status, 0, describe(result));
    assert.strictEqual(result.stdout, 'restartApp true\n', describe(result));
    if (!fs.existsSync(marker))
      await written;
    watcher.close();
    assert.deepStrictEqual(JSON.parse(fs.readFileSync(marker, 'utf8')), expected,
                           String(options));
  }
});

test('the members check their arguments and the launch state', (t) => {
  // The GPU switches change every later GPU answer: a run of their own.
  for (const args of [[], ['--gpu-switches']]) {
    const result = runApp(executable, [path.join(fixtures, 'members'), ...args], t);
    assert.strictEqual(result.status, 0, describe(result));
    assert.match(result.stdout, /checks done, 0 failed\n$/, describe(result));
  }
});

test('tracing writes a trace file that parses', (t) => {
  const directory = temporaryDirectory(t, 'vornelle-trace-');
  const file = path.join(directory, 'trace.json');
  const result = runApp(executable, [path.join(fixtures, 'tracing')], t,
                        { TRACE_FILE: file });
  assert.strictEqual(result.status, 0, describe(result));
  assert.strictEqual(result.stdout, `trace written ${file}\n`, describe(result));
  const trace = JSON.parse(fs.readFileSync(file, 'utf8'));
  const metrics = trace.traceEvents.filter(
      (event) => event.name === 'JsApp::GetProcessMetrics');
  // Two calls, each a begin and an end, in the one category asked for.
  assert.deepStrictEqual(metrics.map((event) => event.ph), ['B', 'E', 'B', 'E']);
  for (const event of trace.traceEvents) {
    assert.strictEqual(event.cat, 'vornelle');
    assert.strictEqual(typeof event.ts, 'number');
    assert.strictEqual(typeof event.pid, 'number');
  }
  assert.strictEqual(metrics[0].args.processes, 1);
});

test('a crash leaves a report with its parameters, and the next run uploads it',
     { timeout: kDeadlineMs }, async (t) => {
  const app = path.join(fixtures, 'crash_reporter');
  const dumps = temporaryDirectory(t, 'vornelle-crashes-');
  const run = (mode, extra = {}) => runApp(executable, [app], t, {
    VORNELLE_CRASH_DUMPDIR: dumps, CRASH_MODE: mode, ...extra });

  const checks = run('checks');
  assert.strictEqual(checks.status, 0, describe(checks));
  assert.strictEqual(checks.stdout, 'checks passed\n', describe(checks));
  for (const name of fs.readdirSync(dumps))
    fs.rmSync(path.join(dumps, name), { recursive: true });

  const crashed = run('crash');
  assert.strictEqual(crashed.signal, 'SIGSEGV', describe(crashed));
  const reports = fs.readdirSync(dumps).filter((name) => name.endsWith('.report'));
  assert.strictEqual(reports.length, 1, fs.readdirSync(dumps).join(','));
  const report = fs.readFileSync(path.join(dumps, reports[0]), 'utf8');
  assert.match(report, /^engine-crash-report 1\n/);
  assert.match(report, /\nsignal 11\n/);
  assert.match(report, /\nannotation globalKey=global value\n/);
  assert.match(report, /\ncrash-key extraKey=extra value\n/);
  assert.match(report, /\ncrash-key added=added value\n/);
  assert.doesNotMatch(report, /removed=/);

  // A tiny listener of our own stands for the crash server.
  const http = require('node:http');
  let received;
  const requested = new Promise((resolve) => {
    received = resolve;
  });
  const server = http.createServer((request, response) => {
    const chunks = [];
    request.on('data', (chunk) => chunks.push(chunk));
    request.on('end', () => {
      response.end('upload-17\n');
      received({ method: request.method, url: request.url,
                 type: request.headers['content-type'],
                 body: Buffer.concat(chunks).toString('utf8') });
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  t.after(() => server.close());
  const log = path.join(dumps, 'uploads.log');
  const watcher = fs.watch(dumps);
  t.after(() => watcher.close());
  const logged = new Promise((resolve) => {
    const look = () => {
      if (fs.existsSync(log) && fs.readFileSync(log, 'utf8').includes('upload-17'))
        resolve();
    };
    watcher.on('change', look);
    look();
  });
  const uploader = spawn(executable, [app], {
    env: appEnvironment(temporaryDirectory(t, 'vornelle-app-'), {
      VORNELLE_CRASH_DUMPDIR: dumps, CRASH_MODE: 'upload',
      CRASH_URL: `http://127.0.0.1:${server.address().port}/submit`,
    }),
    stdio: 'ignore',
  });
  const request = await requested;
  await logged;
  uploader.kill('SIGTERM');
  await waitForExit(uploader);
  assert.strictEqual(request.method, 'POST');
  assert.strictEqual(request.url, '/submit');
  assert.match(request.type, /^multipart\/form-data; boundary=/);
  assert.match(request.body, /name="globalKey"\r\n\r\nglobal value\r\n/);
  assert.match(request.body, /name="extraKey"\r\n\r\nextra value\r\n/);
  assert.ok(request.body.includes(report), 'the report travels whole');
  const localId = reports[0].replace(/\.report$/, '');
  assert.match(fs.readFileSync(log, 'utf8'), new RegExp(`^\\d+,upload-17,${localId}\\n$`));

  // A child process that crashes writes its own report beside it, with the
  // main process's global parameters.
  const child = run('child-crash');
  assert.strictEqual(child.status, 0, describe(child));
  const ended = JSON.parse(child.stdout);
  assert.deepStrictEqual(ended.utility.exit, [128 + 6, 'crashed']);
  const childReports = fs.readdirSync(dumps)
      .filter((name) => name.endsWith('.report') && name !== reports[0])
      .map((name) => fs.readFileSync(path.join(dumps, name), 'utf8'));
  assert.strictEqual(childReports.length, 2, fs.readdirSync(dumps).join(','));
  const cases = [
    // [process, type in the metrics, signal, process-type key]
    ['gpu', 'GPU', 11, 'gpu-process'],
    ['utility', 'Utility', 6, 'utility'],
  ];
  for (const [which, type, signal, ptype] of cases) {
    const { pid, details } = ended[which];
    assert.strictEqual(details.type, type, which);
    assert.strictEqual(details.endReason, 'crashed', which);
    assert.strictEqual(details.exitStatus, 128 + signal, which);
    const report = childReports.find((text) => text.includes(`\npid ${pid}\n`));
    assert.ok(report, `no report of the ${which} process ${pid}`);
    assert.match(report, new RegExp(`\nsignal ${signal}\n`));
    assert.match(report, /\nannotation prod=Vornelle\n/);
    assert.match(report, /\nannotation globalKey=global value\n/);
    assert.match(report, new RegExp(`\ncrash-key ptype=${ptype}\n`));
  }
  assert.strictEqual(ended.utility.details.name, 'Aborting');

  const listed = run('list');
  assert.strictEqual(listed.status, 0, describe(listed));
  assert.deepStrictEqual(JSON.parse(listed.stdout), {
    uploaded: [{ id: 'upload-17', dated: true }],
    last: 'upload-17',
  });
});
