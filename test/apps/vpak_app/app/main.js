// Runs from its archive: requires a module, reads a JSON file and an unpacked
// file of its own archive, reads a packed file through every road to the
// promise forms of fs (the one VPAK_APP_FIRST_ROAD names first: the first
// road taken is the one that meets them unpatched), reports what it found and
// quits with the exit code its configuration names.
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

// Each road gives the promise forms' readFile.
const roads = {
  'fs.promises': async () => require('fs').promises.readFile,
  'require fs/promises': async () => require('fs/promises').readFile,
  'require node:fs/promises': async () => require('node:fs/promises').readFile,
  'import fs/promises': async () => (await import('fs/promises')).readFile,
  'import node:fs/promises': async () =>
      (await import('node:fs/promises')).readFile,
  'import default': async () =>
      (await import('node:fs/promises')).default.readFile,
};

async function readThroughRoads() {
  const first = process.env.VPAK_APP_FIRST_ROAD || 'fs.promises';
  const names = [first, ...Object.keys(roads).filter((n) => n !== first)];
  const config = path.join(__dirname, 'data', 'config.json');
  const lines = [];
  for (const name of names) {
    let text;
    try {
      text = (await (await roads[name]())(config, 'utf8')).trim();
    } catch (error) {
      text = error.code || String(error);
    }
    lines.push(`${name} ${text}`);
  }
  // Sorted so that every order prints the same.
  return lines.sort();
}

// Files of the archive through the runtime's file loader: a byte range of a
// packed file, a file only ever fetched (its blocks are checked by the loader
// alone), an unpacked file and an entry the archive does not have.
async function fetchOwnFiles() {
  const { net } = require('vornelle');
  const { pathToFileURL } = require('url');
  const urlOf = (...names) => pathToFileURL(path.join(__dirname, ...names)).href;
  const range = await net.fetch(urlOf('data', 'config.json'),
                                { headers: { Range: 'bytes=2-11' } });
  const fetched = await net.fetch(urlOf('data', 'fetched.txt'));
  const unpacked = await net.fetch(urlOf('assets', 'note.txt'));
  let missing;
  try {
    await net.fetch(urlOf('data', 'missing.json'));
    missing = 'loaded';
  } catch (error) {
    missing = error.codeName;
  }
  return [
    `net range ${range.status} ${await range.text()}`,
    `net fetched ${(await fetched.text()).trim()}`,
    `net unpacked ${(await unpacked.text()).trim()}`,
    `net missing ${missing}`,
  ];
}

Promise.all([readThroughRoads(), fetchOwnFiles()]).then(([promiseLines, netLines]) => {
  process.stdout.write([
    greet(app.readName(), app.readVersion()),
    `folder ${path.basename(__dirname)}`,
    `note ${note.trim()}`,
    `esm ${esm}`,
    ...promiseLines,
    ...netLines,
    '',
  ].join('\n'));
  app.launchedPromise().then(() => app.lifecycleOperation(config.exitCode));
});
