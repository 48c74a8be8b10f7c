// Runs docs/guide.md as a newcomer would: in a fresh temporary folder, writes
// each file the guide shows (a fence marked `file=NAME`) and runs each command
// it shows (a fence marked `command`), in the guide's order, and checks what
// each command does. Run under VORNELLE_RUN_AS_NODE=1 by the executable.
//
// The one substitution: the guide calls `vornelle` and `vpak` by name, from
// PATH. The test puts first on PATH a folder holding `vornelle`, a wrapper
// that runs the build's executable with NODE_OPTIONS="--require
// close_when_shown.js" (which reads the page of each window once it shows
// what the step expects, writes it out and closes the window, as the user
// would), and the build's vpak folder. The guide's files are used as they
// stand.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const guidePath = process.env.VORNELLE_GUIDE;
const vpakTool = process.env.VORNELLE_VPAK_TOOL && path.resolve(process.env.VORNELLE_VPAK_TOOL);
const closer = path.join(__dirname, 'close_when_shown.js');

// The guide's marked fences, in order: { kind: 'file', name, text } or
// { kind: 'command', text }.
function readSteps(markdown) {
  const steps = [];
  const fence = /^```(\S*)([^\n]*)\n([\s\S]*?)^```[ \t]*$/gm;
  for (const match of markdown.matchAll(fence)) {
    const words = match[2].trim().split(/\s+/).filter(Boolean);
    const text = match[3];
    const file = words.find((word) => word.startsWith('file='));
    if (file)
      steps.push({ kind: 'file', name: file.slice('file='.length), text });
    else if (words.includes('command'))
      steps.push({ kind: 'command', text: text.trim() });
  }
  return steps;
}

function pageLine(stdout) {
  const lines = stdout.split('\n').filter((line) => line.startsWith('guide-page'));
  assert.strictEqual(lines.length, 1, `one page line expected:\n${stdout}`);
  assert.match(lines[0], /^guide-page /);
  return JSON.parse(lines[0].slice('guide-page '.length));
}

// What the first version shows: its page's static heading, no messages.
function checkFirstWindow(result) {
  const lines = result.stdout.split('\n').filter(Boolean)
                    .filter((line) => !line.startsWith('guide-page'));
  assert.deepStrictEqual(lines, [
    'The window\'s title is now "Hello"',
    'The last window has closed; quitting',
  ]);
  assert.deepStrictEqual(pageLine(result.stdout),
                         { title: 'Hello', texts: { answer: 'Hello from a page' } });
}

// What the version with the preload shows: the page asked, got its answer
// through the bridge, and heard the main script's post.
const kAnsweredPage =
    "document.title !== 'Hello' && document.getElementById('news').textContent !== ''";
function checkAnsweredWindow(result) {
  const lines = result.stdout.split('\n').filter(Boolean)
                    .filter((line) => !line.startsWith('guide-page'));
  assert.deepStrictEqual(lines, [
    'The window\'s title is now "Hello"',
    'The page asks for a greeting for reader',
    'The window\'s title is now "Hello, reader, from Hello 1.0.0"',
    'The last window has closed; quitting',
  ]);
  const seen = pageLine(result.stdout);
  assert.strictEqual(seen.title, 'Hello, reader, from Hello 1.0.0');
  assert.strictEqual(seen.texts.answer, 'Hello, reader, from Hello 1.0.0');
  assert.match(seen.texts.news, /^The page loaded at \S/);
}

// Each command of the guide, as it stands there, with what its run must do.
// A command the guide gains needs its expectation here.
const kCommands = new Map([
  ['mkdir hello\ncd hello', { check: (result, cwd, root) => {
    assert.strictEqual(cwd, path.join(root, 'hello'));
  } }],
  // First the window on the plain page, then, with the preload in place,
  // the page that asks and is answered.
  ['vornelle .', [{ ready: 'true', check: checkFirstWindow },
                  { ready: kAnsweredPage, check: checkAnsweredWindow }]],
  ['cd ..\nvpak pack hello hello.vpak', { check: (result, cwd, root) => {
    assert.strictEqual(cwd, root);
    assert.ok(fs.statSync(path.join(root, 'hello.vpak')).isFile());
  } }],
  ['vpak list hello.vpak', { check: (result) => {
    assert.strictEqual(result.stdout,
                       'index.html\nmain.js\npackage.json\npreload.js\n');
  } }],
  ['vornelle hello.vpak', { ready: kAnsweredPage, check: checkAnsweredWindow }],
]);

// The folder of the wrapper `vornelle` that loads the closer.
function makeWrapper(root) {
  const bin = path.join(root, '.test-bin');
  fs.mkdirSync(bin);
  const wrapper = path.join(bin, 'vornelle');
  const quote = (text) => `'${text.replace(/'/g, "'\\''")}'`;
  fs.writeFileSync(wrapper, '#!/bin/sh\n' +
      `NODE_OPTIONS=${quote(`--require "${closer}"`)} ` +
      `exec ${quote(process.execPath)} "$@"\n`);
  fs.chmodSync(wrapper, 0o755);
  return bin;
}

// Runs one command of the guide in bash from `cwd`; the result, and the
// folder the command left the shell in.
function runCommand(text, cwd, env) {
  const cwdFile = path.join(env.GUIDE_TEST_STATE, 'cwd');
  fs.rmSync(cwdFile, { force: true });
  const result = spawnSync('bash', ['-e', '-c', `${text}\npwd > "$GUIDE_TEST_STATE/cwd"\n`], {
    cwd, env, encoding: 'utf8', timeout: 60000,
  });
  assert.strictEqual(result.error, undefined, String(result.error));
  const after = fs.existsSync(cwdFile) ? fs.readFileSync(cwdFile, 'utf8').trim() : cwd;
  return { result, cwd: after };
}

test('the guide runs from an empty folder to a packed application', (t) => {
  assert.ok(guidePath && vpakTool, 'VORNELLE_GUIDE and VORNELLE_VPAK_TOOL are set');
  const steps = readSteps(fs.readFileSync(guidePath, 'utf8'));
  const commands = steps.filter((step) => step.kind === 'command');
  assert.ok(commands.length > 0, 'the guide shows its commands in marked fences');

  const root = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'vornelle-guide-')));
  t.after(() => fs.rmSync(root, { recursive: true, force: true }));
  const state = fs.mkdtempSync(path.join(os.tmpdir(), 'vornelle-guide-state-'));
  t.after(() => fs.rmSync(state, { recursive: true, force: true }));
  const bin = makeWrapper(state);
  const env = {
    ...process.env,
    PATH: `${bin}:${path.dirname(vpakTool)}:${process.env.PATH}`,
    XDG_CONFIG_HOME: path.join(state, 'config'),
    GUIDE_TEST_STATE: state,
  };
  delete env.VORNELLE_RUN_AS_NODE;
  delete env.NODE_OPTIONS;

  let cwd = root;
  const ran = new Set();
  for (const step of steps) {
    if (step.kind === 'file') {
      const file = path.join(cwd, step.name);
      fs.mkdirSync(path.dirname(file), { recursive: true });
      fs.writeFileSync(file, step.text);
      continue;
    }
    // The same command may come again with other files in place: the n-th
    // run of a command takes its n-th expectation.
    const expected = kCommands.get(step.text);
    assert.ok(expected, `the guide's command has no expectation in this test:\n${step.text}`);
    const expectation = Array.isArray(expected) ? expected.shift() : expected;
    assert.ok(expectation, `the guide runs this command more often than this test knows:\n${step.text}`);
    ran.add(step.text);
    const run = runCommand(step.text, cwd, {
      ...env, VORNELLE_GUIDE_PAGE_READY: expectation.ready || 'true',
    });
    const { result } = run;
    const context = `command:\n${step.text}\nin ${cwd}\nstatus ${result.status}, ` +
                    `signal ${result.signal}\nstdout: ${result.stdout}\nstderr: ${result.stderr}`;
    assert.strictEqual(result.signal, null, context);
    assert.strictEqual(result.status, 0, context);
    assert.doesNotMatch(result.stdout, /guide-page-error/, context);
    try {
      expectation.check(result, run.cwd, root);
    } catch (error) {
      error.message += `\n${context}`;
      throw error;
    }
    cwd = run.cwd;
  }
  // Each expected run of a command came.
  for (const [text, expected] of kCommands) {
    assert.ok(ran.has(text), `the guide no longer runs "${text}"`);
    if (Array.isArray(expected))
      assert.deepStrictEqual(expected, [], `runs of "${text}" the guide no longer has`);
  }
});
