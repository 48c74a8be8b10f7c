// Applications that ship as archives, seen from outside: this script runs
// under VORNELLE_RUN_AS_NODE=1, installs copies of the executable (with the
// fuses a test needs) beside a resources folder holding the app packed at
// build time as app.vpak, or the default app's archive, and checks what each
// run exits with and prints.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { runApp: run, describe } = require('../support/run_app.js');

const executable = process.execPath;
const packedApp = process.env.VORNELLE_TEST_VPAK_APP;
const fuseTool = process.env.VORNELLE_FUSE_TOOL;
const vpakTool = process.env.VORNELLE_VPAK_TOOL;
const defaultAppArchive =
    path.join(path.dirname(executable), 'resources', 'default_app.vpak');

const kAppOutput = 'Vpak App 3.1.4 runs from its archive\n' +
                   'folder app.vpak\n' +
                   'note unpacked beside the archive\n' +
                   'esm ERR_REQUIRE_ESM\n' +
                   'fs.promises { "exitCode": 37 }\n' +
                   'import default { "exitCode": 37 }\n' +
                   'import fs/promises { "exitCode": 37 }\n' +
                   'import node:fs/promises { "exitCode": 37 }\n' +
                   'require fs/promises { "exitCode": 37 }\n' +
                   'require node:fs/promises { "exitCode": 37 }\n' +
                   'net range 200 "exitCode"\n' +
                   'net fetched fetched through the file loader\n' +
                   'net unpacked unpacked beside the archive\n' +
                   'net missing ERR_FILE_NOT_FOUND\n';
// The roads to the promise forms of fs the packed app takes first.
const kFirstRoads = ['fs.promises', 'require fs/promises',
                     'require node:fs/promises', 'import fs/promises',
                     'import node:fs/promises', 'import default'];
const kAppExitCode = 37;

// A fresh folder with bin/vornelle (a copy of the executable with `fuses`,
// e.g. ['5=1']) and bin/resources/ holding `archives`: 'app' (the packed app
// as app.vpak with its unpacked folder) and 'default' (default_app.vpak).
function install(t, { fuses = ['5=0'], archives = [] } = {}) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'vornelle-vpak-app-'));
  t.after(() => fs.rmSync(root, { recursive: true, force: true }));
  const bin = path.join(root, 'bin');
  const resources = path.join(bin, 'resources');
  fs.mkdirSync(resources, { recursive: true });
  const program = path.join(bin, 'vornelle');
  execFileSync(fuseTool,
               [`--input=${executable}`, `--output=${program}`, ...fuses]);
  fs.chmodSync(program, 0o755);
  if (archives.includes('app')) {
    fs.copyFileSync(packedApp, path.join(resources, 'app.vpak'));
    fs.cpSync(`${packedApp}.unpacked`,
              path.join(resources, 'app.vpak.unpacked'), { recursive: true });
  }
  if (archives.includes('default')) {
    fs.copyFileSync(defaultAppArchive,
                    path.join(resources, 'default_app.vpak'));
  }
  // A script the command line can name instead.
  const script = path.join(root, 'other.js');
  fs.writeFileSync(script, `
    process.stdout.write('the argument ran\\n');
    require('vornelle').app.launchedPromise().then(
        () => require('vornelle').app.requestQuit());
  `);
  return { root, program, resources, script };
}

test('an app packed with tools/vpak runs from resources/app.vpak', (t) => {
  const { program, script } = install(t, { archives: ['app', 'default'] });
  const result = run(program, [], t);
  assert.strictEqual(result.status, kAppExitCode, describe(result));
  assert.strictEqual(result.stdout, kAppOutput, describe(result));
  // Its packed files read through every road to the promise forms of fs,
  // whichever is taken first.
  for (const road of kFirstRoads) {
    const other = run(program, [], t, { VPAK_APP_FIRST_ROAD: road });
    const context = `first road ${road}\n${describe(other)}`;
    assert.strictEqual(other.status, kAppExitCode, context);
    assert.strictEqual(other.stdout, kAppOutput, context);
  }
  // An application named on the command line comes first.
  const named = run(program, [script], t);
  assert.strictEqual(named.status, 0, describe(named));
  assert.strictEqual(named.stdout, 'the argument ran\n', describe(named));
});

test('with fuse 5 on the app loads only from app.vpak', (t) => {
  const withApp = install(t, { fuses: ['5=1'], archives: ['app', 'default'] });
  const result = run(withApp.program, [withApp.script], t);
  assert.strictEqual(result.status, kAppExitCode, describe(result));
  assert.strictEqual(result.stdout, kAppOutput, describe(result));

  // Neither the argument nor the default app stands in for a missing
  // app.vpak.
  const without = install(t, { fuses: ['5=1'], archives: ['default'] });
  for (const args of [[], [without.script]]) {
    const missing = run(without.program, args, t);
    assert.notStrictEqual(missing.status, 0, describe(missing));
    assert.strictEqual(missing.signal, null, describe(missing));
    assert.strictEqual(missing.stdout, '', describe(missing));
    assert.match(missing.stderr, /No application was given/, describe(missing));
  }

  // A folder named app.vpak is no archive: it would escape the archive's
  // checks, so it does not count either.
  const folder = install(t, { fuses: ['5=1'] });
  fs.mkdirSync(path.join(folder.resources, 'app.vpak'));
  fs.copyFileSync(folder.script,
                  path.join(folder.resources, 'app.vpak', 'index.js'));
  const fromFolder = run(folder.program, [], t);
  assert.notStrictEqual(fromFolder.status, 0, describe(fromFolder));
  assert.strictEqual(fromFolder.stdout, '', describe(fromFolder));
  assert.match(fromFolder.stderr, /No application was given/,
               describe(fromFolder));
  // Without the fuse the same folder is an application like any other.
  const unfused = install(t);
  fs.mkdirSync(path.join(unfused.resources, 'app.vpak'));
  fs.copyFileSync(unfused.script,
                  path.join(unfused.resources, 'app.vpak', 'index.js'));
  const fromUnfused = run(unfused.program, [], t);
  assert.strictEqual(fromUnfused.stdout, 'the argument ran\n',
                     describe(fromUnfused));
});

test('the default app runs from default_app.vpak', (t) => {
  const { program, resources } = install(t, { archives: ['default'] });
  assert.deepStrictEqual(fs.readdirSync(resources), ['default_app.vpak']);
  const result = run(program, [], t);
  assert.strictEqual(result.status, 0, describe(result));
  assert.match(result.stdout, /To run an application:/, describe(result));
});

// Where the bytes of `inner` lie in the archive file: after the size record
// (8 bytes) and the header record (N bytes), at the entry's offset.
function offsetOf(archive, inner) {
  const bytes = fs.readFileSync(archive);
  const headerRecordSize = bytes.readUInt32LE(4);
  const jsonLength = bytes.readInt32LE(12);
  const header = JSON.parse(bytes.subarray(16, 16 + jsonLength).toString());
  let node = header;
  for (const name of inner.split('/'))
    node = node.files[name];
  return 8 + headerRecordSize + Number(node.offset);
}

test('with fuse 4 on the files read from a sealed app are checked', (t) => {
  const installed = install(t, { fuses: ['4=1'], archives: ['app'] });
  const archive = path.join(installed.resources, 'app.vpak');
  const sealed = path.join(path.dirname(installed.program), 'vornelle-sealed');
  execFileSync(vpakTool, ['seal', installed.program, sealed, archive]);
  fs.renameSync(sealed, installed.program);
  fs.chmodSync(installed.program, 0o755);
  const result = run(installed.program, [], t);
  assert.strictEqual(result.status, kAppExitCode, describe(result));
  assert.strictEqual(result.stdout, kAppOutput, describe(result));

  // One changed byte of a packed module (its first comment character): the
  // header still matches, the module's bytes do not.
  const bytes = fs.readFileSync(archive);
  const offset = offsetOf(archive, 'lib/greet.js');
  assert.strictEqual(String.fromCharCode(bytes[offset]), "'");
  bytes[offset] = '"'.charCodeAt(0);
  fs.writeFileSync(archive, bytes);
  const tampered = run(installed.program, [], t);
  assert.strictEqual(tampered.signal, 'SIGABRT', describe(tampered));
  assert.match(tampered.stderr, /Integrity check failed for .*greet\.js/,
               describe(tampered));
  assert.ok(!tampered.stdout.includes('runs from its archive'),
            describe(tampered));

  // A changed byte of a file only the file loader reads: its block check
  // stops the application before any of the file reaches the script.
  bytes[offset] = "'".charCodeAt(0);
  const fetchedOffset = offsetOf(archive, 'data/fetched.txt');
  assert.strictEqual(String.fromCharCode(bytes[fetchedOffset]), 'f');
  bytes[fetchedOffset] = 'F'.charCodeAt(0);
  fs.writeFileSync(archive, bytes);
  const changedFetch = run(installed.program, [], t);
  assert.strictEqual(changedFetch.signal, 'SIGABRT', describe(changedFetch));
  assert.match(changedFetch.stderr,
               /Archived file block 0 does not match its hash/,
               describe(changedFetch));
  assert.ok(!changedFetch.stdout.includes('fetched through'),
            describe(changedFetch));
});

// Seals the installed executable with the archives at `archives` (paths
// inside its resources folder).
function seal(installed, archives) {
  const sealed = path.join(path.dirname(installed.program), 'vornelle-sealed');
  execFileSync(vpakTool, ['seal', installed.program, sealed,
                          ...archives.map((a) => path.join(installed.resources,
                                                           a))]);
  fs.renameSync(sealed, installed.program);
  fs.chmodSync(installed.program, 0o755);
}

// Puts the packed app, unsealed, at `folder`/app.vpak with its unpacked folder.
function copyPackedApp(folder) {
  fs.mkdirSync(folder, { recursive: true });
  fs.copyFileSync(packedApp, path.join(folder, 'app.vpak'));
  fs.cpSync(`${packedApp}.unpacked`, path.join(folder, 'app.vpak.unpacked'),
            { recursive: true });
}

test('with fuse 4 on an unsealed app.vpak is refused, also through a link',
     (t) => {
  // How the unsealed app reaches resources/app.vpak of an executable sealed
  // over the default app's archive.
  const placements = {
    'a copy under the executable': (installed) =>
        copyPackedApp(installed.resources),
    'app.vpak a link to an archive elsewhere': (installed) => {
      const elsewhere = path.join(installed.root, 'elsewhere');
      copyPackedApp(elsewhere);
      for (const name of ['app.vpak', 'app.vpak.unpacked']) {
        fs.symlinkSync(path.join(elsewhere, name),
                       path.join(installed.resources, name));
      }
    },
    'the resources folder a link to a folder elsewhere': (installed) => {
      const elsewhere = path.join(installed.root, 'elsewhere');
      fs.renameSync(installed.resources, elsewhere);
      copyPackedApp(elsewhere);
      fs.symlinkSync(elsewhere, installed.resources);
    },
  };
  for (const fuses of [['4=1'], ['4=1', '5=1']]) {
    for (const [placement, place] of Object.entries(placements)) {
      const installed = install(t, { fuses, archives: ['default'] });
      seal(installed, ['default_app.vpak']);
      place(installed);
      const result = run(installed.program, [], t);
      const context = `fuses ${fuses}, ${placement}\n${describe(result)}`;
      assert.strictEqual(result.signal, 'SIGABRT', context);
      assert.match(result.stderr,
                   /No header integrity record for the archive resources\/app\.vpak/,
                   context);
      assert.strictEqual(result.stdout, '', context);
    }
  }
});

// Writes an archive with the JSON `header` followed by `data` as its file
// data, framed as tools/vpak frames it.
function writeArchive(file, header, data) {
  const text = Buffer.from(JSON.stringify(header));
  const padded = Math.ceil(text.length / 4) * 4;
  const records = Buffer.alloc(16 + padded);
  records.writeUInt32LE(4, 0);
  records.writeUInt32LE(8 + padded, 4);
  records.writeUInt32LE(4 + padded, 8);
  records.writeInt32LE(text.length, 12);
  text.copy(records, 16);
  fs.writeFileSync(file, Buffer.concat([records, Buffer.from(data)]));
}

// Runs with the runtime's log lines on standard error.
function runLogging(program, t) {
  const saved = process.env.VORNELLE_ENABLE_LOGGING;
  process.env.VORNELLE_ENABLE_LOGGING = 'stderr';
  try {
    return run(program, [], t);
  } finally {
    if (saved === undefined)
      delete process.env.VORNELLE_ENABLE_LOGGING;
    else
      process.env.VORNELLE_ENABLE_LOGGING = saved;
  }
}

test('an app.vpak shorter than its header says fails with the cause', (t) => {
  const packed = fs.readFileSync(packedApp);
  const kPackageJson = '{"main":"main.js"}';
  const cases = [
    {
      name: 'cut inside its size record',
      write: (file) => fs.writeFileSync(file, packed.subarray(0, 6)),
      error: /Failed to read header size from \S*\/resources\/app\.vpak: archive truncated \(6 bytes/,
    },
    {
      name: 'cut inside its header',
      write: (file) => fs.writeFileSync(file, packed.subarray(0, 100)),
      error: /Failed to read header from \S*\/resources\/app\.vpak: archive truncated/,
    },
    {
      // Nearly 2 GiB declared for a file of two bytes: refused before
      // anything is allocated for it.
      name: 'an entry sized past its end',
      write: (file) => writeArchive(file, {
        files: {'package.json': {size: 0x7fffffff, offset: '0'}},
      }, '{}'),
      error: /Cannot read \S*\/app\.vpak\/package\.json: EIO: i\/o error, read '\S*' \(archive \S*\/resources\/app\.vpak is truncated: package\.json declares 2147483647 bytes at offset \d+, past its end at \d+\)/,
    },
    {
      name: 'an entry placed past its end',
      write: (file) => writeArchive(file, {
        files: {
          'package.json': {size: kPackageJson.length, offset: '0'},
          'main.js': {size: 10, offset: '1000'},
        },
      }, kPackageJson),
      error: /EIO: i\/o error, read '\S*\/app\.vpak\/main\.js' \(archive \S*\/resources\/app\.vpak is truncated: main\.js declares 10 bytes at offset \d+, past its end/,
    },
  ];
  for (const c of cases) {
    const installed = install(t);
    c.write(path.join(installed.resources, 'app.vpak'));
    const result = runLogging(installed.program, t);
    const context = `${c.name}\n${describe(result)}`;
    assert.strictEqual(result.signal, null, context);
    assert.notStrictEqual(result.status, 0, context);
    assert.strictEqual(result.stdout, '', context);
    assert.match(result.stderr, c.error, context);
    // A short read sets no errno: its text would not say what is wrong.
    assert.doesNotMatch(result.stderr, /Success/, context);
  }
});
