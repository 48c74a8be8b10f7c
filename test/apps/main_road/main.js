// The main road seen from outside: this script runs under
// VORNELLE_RUN_AS_NODE=1 and starts the executable on the fixture apps, each
// with its application data under a fresh temporary directory.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { runApp: runProgram, describe } = require('../support/run_app.js');

const executable = process.execPath;
const fixtures = path.join(__dirname, 'fixtures');
// The esm_package fixture packed as an archive at build time.
const esmArchive = process.env.VORNELLE_TEST_ESM_ARCHIVE;

// Runs `vornelle ...args` as the main process (not as Node).
function runApp(args, t, extraEnv) {
  return runProgram(executable, args, t, extraEnv);
}

test('fixture apps exit as they should', (t) => {
  const cases = [
    // [arguments, exit code, text expected on standard output]
    [[path.join(fixtures, 'launch')], 0, 'launched as Launch Fixture 2.3.4\n'],
    [[path.join(fixtures, 'quit_prevented')], 0,
     'quit prevented once\nexiting with 0\n'],
    [[path.join(fixtures, 'exit_code')], 7, 'exiting with 7\n'],
    // A folder without package.json runs its index.js; a script runs as is.
    [[path.join(fixtures, 'folder_index')], 0, 'index ran\n'],
    [[path.join(fixtures, 'folder_index', 'index.js')], 0, 'index ran\n'],
  ];
  for (const [args, status, stdout] of cases) {
    const result = runApp(args, t);
    assert.strictEqual(result.status, status, describe(result));
    assert.strictEqual(result.stdout, stdout, describe(result));
  }
});

test('the exit code is the one the application set', (t) => {
  const cases = [
    // [script, exit code, standard output]
    ['exit_code_then_quit.js', 6, 'exiting with 6\n'],
    // An exit request's own code wins over process.exitCode.
    ['exit_code_and_exit.js', 2, 'exiting with 2\n'],
    // The unhandled-rejection mode's code.
    ['rejection_then_quit.js', 1, 'exiting with 1\n'],
    // A second exit inside "exiting" changes nothing.
    ['exit_in_exiting.js', 3, 'exiting with 3\n'],
    ['process_exit_in_exiting.js', 3, 'exiting with 3\n'],
  ];
  for (const [script, status, stdout] of cases) {
    const result = runApp([path.join(fixtures, 'exit_codes', script)], t);
    assert.strictEqual(result.status, status, `${script}: ${describe(result)}`);
    assert.strictEqual(result.signal, null, describe(result));
    assert.strictEqual(result.stdout, stdout, `${script}: ${describe(result)}`);
  }
});

test('ES module main scripts run, from folders and archives', (t) => {
  const script = path.join(fixtures, 'esm_script', 'main.mjs');
  const packageOutput = (root) => [
    `url ${pathToFileURL(path.join(root, 'src', 'start.js')).href}`,
    'name esm-package-fixture 4.5.6',
    'double 42 true',
    'legacy function',
    '',
  ].join('\n');
  const cases = [
    // [arguments, exit code, standard output]
    [[script], 21, [
      `url ${pathToFileURL(script).href}`,
      'greeting hello from a module',
      'same module true',
      'same app true',
      'require undefined',
      '',
    ].join('\n')],
    [[path.join(fixtures, 'esm_package')], 22,
     packageOutput(path.join(fixtures, 'esm_package'))],
    [[esmArchive], 22, packageOutput(esmArchive)],
    [[path.join(fixtures, 'esm_await_launch', 'main.mjs')], 24, 'launched\n'],
    // Every export by name, each the object require('vornelle') gives.
    [[path.join(fixtures, 'esm_names', 'main.mjs')], 25,
     'differing []\nmissing []\nextra []\ndefault true\n'],
    // import() from CommonJS.
    [[path.join(fixtures, 'cjs_import')], 23,
     'same app true\n' +
     `url ${pathToFileURL(path.join(fixtures, 'cjs_import', 'meta.mjs')).href}\n`],
  ];
  for (const [args, status, stdout] of cases) {
    const result = runApp(args, t);
    assert.strictEqual(result.status, status, describe(result));
    assert.strictEqual(result.stdout, stdout, describe(result));
  }
});

test('the user-data directory exists once launched', (t) => {
  const result = runApp([path.join(fixtures, 'launch')], t);
  assert.strictEqual(result.status, 0, describe(result));
  // The application's name decides the folder under the data root.
  const entries = fs.readdirSync(result.dataRoot);
  assert.ok(entries.length >= 1, entries.join());
});

test('lookUpPath answers the per-user folders and creates none', (t) => {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'vornelle-home-'));
  t.after(() => fs.rmSync(home, { recursive: true, force: true }));
  const temp = path.join(home, 'tmp');
  fs.mkdirSync(temp);
  // The user-dirs file is read from XDG_CONFIG_HOME, kept outside the home
  // folder here.
  const config = fs.mkdtempSync(path.join(os.tmpdir(), 'vornelle-config-'));
  t.after(() => fs.rmSync(config, { recursive: true, force: true }));
  fs.writeFileSync(path.join(config, 'user-dirs.dirs'),
                   'XDG_DESKTOP_DIR="$HOME/Bureau"\n' +
                   'XDG_MUSIC_DIR="/srv/music"\n' +
                   'XDG_VIDEOS_DIR="relative/videos"\n' +
                   'XDG_PICTURES_DIR="$(touch /tmp/never)"\n');
  const result = runApp([path.join(fixtures, 'paths')], t, {
    HOME: home,
    TMPDIR: temp,
    XDG_CONFIG_HOME: config,
    XDG_DOWNLOAD_DIR: undefined,
  });
  assert.strictEqual(result.status, 0, describe(result));
  assert.deepStrictEqual(JSON.parse(result.stdout), {
    home,
    temp,
    desktop: path.join(home, 'Bureau'),
    documents: path.join(home, 'Documents'),
    music: '/srv/music',
    pictures: path.join(home, 'Pictures'),
    videos: path.join(home, 'Videos'),
    appData: config,
    downloads: path.join(home, 'Downloads'),
    recent: "Failed to get 'recent' path",
    Desktop: "Failed to get 'Desktop' path",
  });
  // Nothing was made in the home folder.
  assert.deepStrictEqual(fs.readdirSync(home), ['tmp']);
});

test('process.title reads the executable and renames the process', (t) => {
  const result = runApp([path.join(fixtures, 'process_title')], t);
  assert.strictEqual(result.status, 0, describe(result));
  const titles = JSON.parse(result.stdout);
  assert.strictEqual(path.basename(titles.before.split(' ')[0]),
                     path.basename(executable), titles.before);
  assert.strictEqual(titles.after, 'renamed-app');
  assert.strictEqual(titles.comm, 'renamed-app');
});

test('an application that makes no request never maps libcurl', (t) => {
  const result = runApp([path.join(fixtures, 'mapped_libraries')], t);
  assert.strictEqual(result.status, 0, describe(result));
  const libraries = JSON.parse(result.stdout);
  assert.ok(libraries.some((name) => name.startsWith('libnode')), libraries);
  const network = libraries.filter((name) => /^lib(curl|gnutls|ldap|ssh2)/.test(name));
  assert.deepStrictEqual(network, []);
});

// The network service starts with the first web contents; libcurl waits for
// the first transfer that needs it.
test('a window on a file page that asks the main script never maps libcurl', (t) => {
  const result = runApp([path.join(fixtures, 'window_libraries')], t);
  assert.strictEqual(result.status, 0, describe(result));
  const { answer, libraries } = JSON.parse(result.stdout);
  assert.strictEqual(answer, 'hello, file page');
  assert.ok(libraries.some((name) => name.startsWith('libnode')), libraries);
  const network = libraries.filter((name) => /^lib(curl|gnutls|ldap|ssh2)/.test(name));
  assert.deepStrictEqual(network, []);
});

test('the net module and Node\'s streams load on the first read of net',
     (t) => {
  const result = runApp([path.join(fixtures, 'net_on_first_read')], t);
  assert.strictEqual(result.status, 0, describe(result));
  assert.deepStrictEqual(JSON.parse(result.stdout), {
    before: false,
    after: true,
    listed: true,
    same: true,
    frozen: true,
    request: 'function',
    fetch: 'function',
    incomingMessage: 'function',
  });
});

// The members beside `app` are made on their first read; the module looks
// the same all the same, whichever member is read first.
test('the runtime module\'s members made on first read keep its shape',
     (t) => {
  const result = runApp([path.join(fixtures, 'members_on_first_read')], t);
  assert.strictEqual(result.status, 0, describe(result));
  const seen = JSON.parse(result.stdout);
  const functions = [
    'createPortPair', 'PortEnd', 'createScreen', 'createUtilityProcess',
    'UtilityProcess', 'Window', 'BrowsingWindow', 'View', 'ImageView',
    'WebContentsView', 'WebContents', 'WebFrame', 'Menu', 'MenuItem'];
  const objects = [
    'app', 'clipboard', 'nativeImage', 'shell', 'nativeTheme', 'messages',
    'crashReporter', 'net', 'tracing', 'updater'];
  assert.deepStrictEqual(seen.names, [
    'app', 'clipboard', 'nativeImage', 'shell', 'createPortPair', 'PortEnd',
    'createScreen', 'nativeTheme', 'createUtilityProcess', 'UtilityProcess',
    'Window', 'BrowsingWindow', 'View', 'ImageView', 'WebContentsView',
    'WebContents', 'WebFrame', 'messages', 'Menu', 'MenuItem',
    'crashReporter', 'net', 'tracing', 'updater']);
  for (const name of functions)
    assert.strictEqual(seen.types[name], 'function', name);
  for (const name of objects)
    assert.strictEqual(seen.types[name], 'object', name);
  assert.deepStrictEqual(seen.changedOnSecondRead, []);
  assert.deepStrictEqual(
      [seen.frozen, seen.browsingWindowIsWindow, seen.imageViewIsView,
       seen.contentsViewIsView, seen.constructors, seen.messagesFrozen],
      [true, true, true, true, true, true]);
  assert.deepStrictEqual(
      [seen.pagePost, seen.framePost, seen.themeIsEmitter,
       seen.updaterIsEmitter],
      ['function', 'function', 'function', 'function']);
});

test('an application that cannot start exits non-zero with its error',
     (t) => {
  const cases = [
    [[path.join(fixtures, 'throws')], 'the main script gave up'],
    [[path.join(fixtures, 'does-not-exist')], 'Cannot find the application'],
    [[path.join(fixtures, 'bad_package')], 'package.json is not valid JSON'],
    [[path.join(fixtures, 'esm_failures', 'throws.mjs')], 'the module gave up'],
    [[path.join(fixtures, 'esm_failures', 'missing_import.mjs')],
     'Cannot find module'],
    [[path.join(fixtures, 'esm_failures', 'missing_export.mjs')],
     "does not provide an export named 'window'"],
  ];
  for (const [args, message] of cases) {
    const result = runApp(args, t);
    assert.notStrictEqual(result.status, 0, describe(result));
    assert.strictEqual(result.signal, null, describe(result));
    assert.ok(result.stderr.includes(message), describe(result));
  }
});

test('process.exit and uncaught exceptions end through the shutdown', (t) => {
  // The last stage logs that it ran; Node's own exit would skip it.
  const logging = process.env.VORNELLE_ENABLE_LOGGING;
  process.env.VORNELLE_ENABLE_LOGGING = 'stderr';
  t.after(() => {
    if (logging === undefined)
      delete process.env.VORNELLE_ENABLE_LOGGING;
    else
      process.env.VORNELLE_ENABLE_LOGGING = logging;
  });
  const cases = [
    // [script, exit code, standard output, text expected on standard error]
    ['before_launch.js', 5, '', ''],
    ['before_launch_zero.js', 0, '', ''],
    ['after_launch.js', 5, 'launched\n', ''],
    ['in_main_loop.js', 5, 'launched\n', ''],
    // Node's code for an exception nobody caught.
    ['uncaught_after_launch.js', 1, 'launched\n', 'nobody caught this'],
  ];
  for (const [script, status, stdout, message] of cases) {
    const result =
        runApp([path.join(fixtures, 'process_exit', script)], t);
    assert.strictEqual(result.status, status, describe(result));
    assert.strictEqual(result.signal, null, describe(result));
    // Nothing of the script ran after the exit, its shutdown listeners
    // neither.
    assert.strictEqual(result.stdout, stdout, describe(result));
    assert.match(result.stderr, /The main process has shut down/,
                 describe(result));
    assert.ok(result.stderr.includes(message), describe(result));
  }
});

test('with no application the default app explains and exits 0', (t) => {
  const result = runApp([], t);
  assert.strictEqual(result.status, 0, describe(result));
  assert.match(result.stdout, /To run an application:/);
  assert.match(result.stdout, /vornelle path\/to\/app/);
});
