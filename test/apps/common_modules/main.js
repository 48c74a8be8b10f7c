// The clipboard, native image and shell exports seen from an application:
// this script runs under VORNELLE_RUN_AS_NODE=1 and starts the executable on
// the fixture app with a recording xdg-open first in PATH, so every program
// the shell starts is the test's own.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { runApp, describe } = require('../support/run_app.js');

test('the common modules work for an application', (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vornelle-common-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const bin = path.join(dir, 'bin');
  const record = path.join(dir, 'launches');
  const data = path.join(dir, 'data');
  fs.mkdirSync(bin);
  fs.mkdirSync(data);
  fs.writeFileSync(path.join(bin, 'xdg-open'),
                   '#!/bin/sh\nfor a in "$@"; do printf \'%s\\n\' "$a"; done >> "$RECORD"\n',
                   { mode: 0o700 });
  const result = runApp(process.execPath, [path.join(__dirname, 'fixture')], t, {
    FIXTURE_DIR: dir,
    RECORD: record,
    PATH: `${bin}:${process.env.PATH}`,
    XDG_DATA_HOME: data,
  });
  assert.strictEqual(result.status, 0, describe(result));
  const seen = JSON.parse(result.stdout);
  assert.deepStrictEqual(seen, {
    imageBeforeReady: "Error: The clipboard's image cannot be read before " +
                      'the application is ready',
    text: ['copied \u2603', 'selected', 'copied \u2603'],
    bookmark: { title: 'Example', url: 'https://example.test/' },
    html: '<b>bold</b>',
    formats: ['text/html', 'text/plain', 'text/uri-list'],
    nonAsciiFormat: [false, 0],
    bufferError: 'TypeError: The argument at index 1 must be a Buffer or a ' +
                 'typed array',
    clipboardImage: { width: 6, height: 4 },
    cropPixels: '2 1 0 255 3 1 0 255 2 2 0 255 3 2 0 255',
    resized: { width: 3, height: 2 },
    dataUrl: { width: 6, height: 4 },
    huge: true,
    pixelsError: 'TypeError: The argument at index 1 must have an integer ' +
                 'height',
    openExternal: 'resolved',
    badUrl: "Invalid URL: 'not a url'",
    openPath: '',
    openMissing: 'Failed to open path',
    trash: 'resolved',
    linkWritten: true,
    link: { target: '/opt/tool run', cwd: '', args: '--fast', description: '',
            icon: '', iconIndex: 0, appUserModelId: '' },
    linkError: 'TypeError: Cannot convert the argument at index 1 (a string).',
  }, describe(result));
  // The recorder got each target as one argument; the refused URL and the
  // missing file never reached it.
  assert.deepStrictEqual(fs.readFileSync(record, 'utf8').split('\n'), [
    'https://example.test/a%20b',
    path.join(dir, 'doc.txt'),
    '',
  ]);
  assert.ok(fs.existsSync(path.join(data, 'Trash', 'files', 'doc.txt')));
});
