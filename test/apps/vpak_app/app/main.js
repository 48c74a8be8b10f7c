// Runs from its archive: requires a module, reads a JSON file and an unpacked
// file of its own archive, reports what it found and quits with the exit code
// its configuration names.
'use strict';
const fs = require('fs');
const path = require('path');
const { app } = require('vornelle');

const greet = require('./lib/greet');
const config = require('./data/config.json');
const note = fs.readFileSync(path.join(__dirname, 'assets', 'note.txt'), 'utf8');
let esm;
try {
  require('./esm/module.js');
  esm = 'loaded as CommonJS';
} catch (error) {
  esm = error.code;
}

process.stdout.write([
  greet(app.readName(), app.readVersion()),
  `folder ${path.basename(__dirname)}`,
  `note ${note.trim()}`,
  `esm ${esm}`,
  '',
].join('\n'));
app.launchedPromise().then(() => app.lifecycleOperation(config.exitCode));
