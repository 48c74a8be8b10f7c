'use strict';
// Runs one example of examples/ through the executable, as a user would:
//   VORNELLE_RUN_AS_NODE=1 vornelle main.js NAME
// observe.js runs the example's main script, waits for what its pages show
// and closes the windows; the example must then quit by itself, with 0.
// "packed" is the preload-bridge example packed with tools/vpak into the
// build tree (VORNELLE_TEST_PACKED_EXAMPLE), its main script read from the
// archive.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { runApp, describe } = require('../apps/support/run_app.js');

const examples = path.join(__dirname, '..', '..', 'examples');
const kBridgeAnswer = 'shows #answer: Hello, newcomer! This answer comes from the main process.';

// By name: the example's main script, the elements to read in each page,
// and each page's line (sorted), and the example's own lines.
const kExamples = {
  'minimal-window': {
    main: path.join(examples, 'minimal-window', 'main.js'),
    selectors: ['h1'],
    pages: ['shows h1: Hello from Vornelle'],
  },
  'preload-bridge': {
    main: path.join(examples, 'preload-bridge', 'main.js'),
    selectors: ['#answer'],
    pages: [kBridgeAnswer],
  },
  'multi-window': {
    main: path.join(examples, 'multi-window', 'main.js'),
    selectors: ['#welcome', '#other'],
    // Each window is welcomed by its own name and hears the other one
    // through the port.
    pages: [
      'shows #welcome: This is the left window.; #other: The other window says: Hello from the right window!',
      'shows #welcome: This is the right window.; #other: The other window says: Hello from the left window!',
    ],
    own: ['The left window is ready', 'The right window is ready'],
  },
  'packed': {
    main: path.join(process.env.VORNELLE_TEST_PACKED_EXAMPLE || '', 'main.js'),
    selectors: ['#answer'],
    pages: [kBridgeAnswer],
  },
};

const name = process.argv[2];
const example = kExamples[name];
if (!example)
  throw new Error(`No example named ${JSON.stringify(name)}: one of ${Object.keys(kExamples).join(', ')}`);

test(`${name}: shows its pages, and quits with 0 once its windows are closed`, (t) => {
  const result = runApp(process.execPath,
                        [path.join(__dirname, 'observe.js'), example.main, ...example.selectors], t);
  assert.strictEqual(result.status, 0, describe(result));
  const lines = result.stdout.split('\n').filter((line) => line !== '');
  assert.deepStrictEqual(lines.filter((line) => line.startsWith('shows ')), example.pages, describe(result));
  assert.deepStrictEqual(lines.filter((line) => !line.startsWith('shows ')).sort(), example.own || [],
                         describe(result));
  assert.doesNotMatch(result.stderr, /error/i, describe(result));
});
