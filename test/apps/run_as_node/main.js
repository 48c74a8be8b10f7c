// Run-as-Node mode seen from outside: this script runs under
// VORNELLE_RUN_AS_NODE=1 and starts the executable again as child processes.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { spawnSync, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const executable = process.execPath;
const fuseTool = process.env.VORNELLE_FUSE_TOOL;

function run(args, { env = {}, input, program = executable } = {}) {
  const childEnv = { ...process.env, ...env };
  for (const [name, value] of Object.entries(env)) {
    if (value === undefined) delete childEnv[name];
  }
  const result = spawnSync(program, args, {
    env: childEnv,
    input,
    encoding: 'utf8',
    timeout: 60000,
  });
  assert.strictEqual(result.error, undefined, String(result.error));
  return result;
}

function tempDir() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'vornelle-run-as-node-'));
}

test('runs the command line of the embedded Node', async (t) => {
  const dir = tempDir();
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const script = path.join(dir, 'script.js');
  fs.writeFileSync(script,
      'console.log(JSON.stringify({argv: process.argv.slice(2), ' +
      'runtime: process.versions.vornelle}));\n' +
      'setTimeout(() => process.exit(Number(process.argv[2])), 10);\n');

  const cases = [
    // [arguments, exit code, expected standard output]
    [[script, '0', 'x=y'], 0,
     JSON.stringify({ argv: ['0', 'x=y'], runtime: '35.6.0' }) + '\n'],
    [[script, '42'], 42, JSON.stringify({ argv: ['42'], runtime: '35.6.0' }) +
     '\n'],
    [['-e', 'console.log(6 * 7)'], 0, '42\n'],
    [['-e', 'process.exitCode = 3'], 3, ''],
    [['-e', 'throw new Error("boom")'], 1, ''],
    [['-p', '[1, 2].map((x) => x * 2).join()'], 0, '2,4\n'],
    [['-p', 'process.versions.vornelle'], 0, '35.6.0\n'],
    [['--version'], 0, process.version + '\n'],
    [[path.join(dir, 'missing.js')], 1, ''],
  ];
  for (const [args, status, stdout] of cases) {
    const result = run(args, { env: { VORNELLE_RUN_AS_NODE: '1' } });
    assert.strictEqual(result.status, status,
        `${args.join(' ')}: ${result.stderr}`);
    assert.strictEqual(result.stdout, stdout, args.join(' '));
  }
});

test('reads a script from standard input and accepts the empty variable',
     () => {
  const result = run(['-'], {
    env: { VORNELLE_RUN_AS_NODE: '' },
    input: 'console.log("from stdin"); process.exit(5);\n',
  });
  assert.strictEqual(result.status, 5, result.stderr);
  assert.strictEqual(result.stdout, 'from stdin\n');
});

test('the process object crashes on request and reports crash keys', () => {
  const script = `
    const assert = require('node:assert');
    const reporter = process.crashReporterNative;
    const warnings = [];
    process.on('warning', (warning) => warnings.push(warning.name));
    reporter.addExtraParameter('first', 'one');
    reporter.addExtraParameter('second', 'two');
    reporter.addExtraParameter('first', 'uno');
    assert.deepStrictEqual(reporter.getParameters(),
                           { first: 'uno', second: 'two' });
    reporter.removeExtraParameter('second');
    assert.deepStrictEqual(reporter.getParameters(), { first: 'uno' });
    reporter.addExtraParameter('x'.repeat(40), 'refused');
    assert.deepStrictEqual(Object.keys(reporter.getParameters()), ['first']);
    for (const call of [() => reporter.addExtraParameter('only'),
                        () => reporter.addExtraParameter(1, 'v'),
                        () => reporter.removeExtraParameter({})]) {
      assert.throws(call, TypeError);
    }
    setImmediate(() => {
      assert.deepStrictEqual(warnings, ['CrashKey']);
      console.log('checked');
    });`;
  const result = run(['-e', script], { env: { VORNELLE_RUN_AS_NODE: '1' } });
  assert.strictEqual(result.status, 0, result.stderr);
  assert.strictEqual(result.stdout, 'checked\n');

});

test('a crash leaves a report with the annotations', (t) => {
  const dumps = tempDir();
  t.after(() => fs.rmSync(dumps, { recursive: true, force: true }));
  const crashed = run(
      ['-e', 'process.crashReporterNative.addExtraParameter("step", "7");' +
             'process.crash(); console.log("still here")'],
      { env: { VORNELLE_RUN_AS_NODE: '1', VORNELLE_CRASH_DUMPDIR: dumps } });
  assert.strictEqual(crashed.status, null);
  assert.ok(crashed.signal, 'ended by a signal');
  assert.strictEqual(crashed.stdout, '');

  const reports = fs.readdirSync(dumps).filter((name) =>
    name.endsWith('.report'));
  assert.strictEqual(reports.length, 1, fs.readdirSync(dumps).join());
  const lines = fs.readFileSync(path.join(dumps, reports[0]), 'utf8')
                    .split('\n');
  for (const line of ['annotation prod=Vornelle', 'annotation ver=35.6.0',
                      'crash-key ptype=node', 'crash-key platform=linux',
                      'crash-key step=7', 'end']) {
    assert.ok(lines.includes(line), `${line} in ${lines.join('|')}`);
  }
});

test('refuses options with exit code 9', () => {
  const cases = [
    // Refused by the runtime, wherever the key stands.
    [['--force-fips', '-e', '0'], 'The Node.js cli flag --force-fips ' +
     'is not supported in Vornelle'],
    [['-e', '0', '--openssl-config=/tmp/x.cnf'], '--openssl-config'],
    [['-e', '0', '--use-openssl-ca'], '--use-openssl-ca'],
    // Refused by Node itself.
    [['--no-such-node-option', '-e', '0'], 'bad option'],
  ];
  for (const [args, message] of cases) {
    const result = run(args, { env: { VORNELLE_RUN_AS_NODE: '1' } });
    assert.strictEqual(result.status, 9, args.join(' '));
    assert.ok(result.stderr.includes(message), result.stderr);
    assert.strictEqual(result.stdout, '');
  }
});

test('the REPL evaluates what it reads', () => {
  const result = run(['-i'], {
    env: { VORNELLE_RUN_AS_NODE: '1', NODE_NO_READLINE: '1' },
    input: '40 + 2\n.exit\n',
  });
  assert.strictEqual(result.status, 0, result.stderr);
  assert.match(result.stdout, /42/);
});

test('without the variable or with fuse 0 off the main road runs', async (t) => {
  // A URL-like argument followed by another one: the main road refuses the
  // command line (-1), run-as-Node would try to load a missing module (1).
  const refused = ['myapp://open', 'extra'];
  assert.strictEqual(run(refused, { env: { VORNELLE_RUN_AS_NODE: undefined } })
                         .status, 255);
  assert.strictEqual(run(refused, { env: { VORNELLE_RUN_AS_NODE: '1' } })
                         .status, 1);

  assert.ok(fuseTool, 'VORNELLE_FUSE_TOOL names the fuse tool');
  const dir = tempDir();
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const unfused = path.join(dir, 'vornelle');
  execFileSync(fuseTool, [`--input=${executable}`, `--output=${unfused}`,
                          '0=0']);
  fs.chmodSync(unfused, 0o755);
  // The main road of the copy runs the default app beside the executable.
  fs.symlinkSync(path.join(path.dirname(executable), 'resources'),
                 path.join(dir, 'resources'));

  const withVariable = { env: { VORNELLE_RUN_AS_NODE: '1' }, program: unfused };
  assert.strictEqual(run(refused, withVariable).status, 255);
  const version = run(['--version'], withVariable);
  assert.strictEqual(version.status, 0, version.stderr);
  assert.ok(!version.stdout.includes(process.version), version.stdout);
  const evaluated = run(['-e', 'console.log("ran as node")'], withVariable);
  assert.ok(!evaluated.stdout.includes('ran as node'), evaluated.stdout);
});
