'use strict';
// Opens one window per preload path given on the command line (after
// "--preload"), in the page mode named by "--mode", each on a small page;
// prints every console line of the pages as "console LEVEL TEXT" and
// "loaded" once every page finished loading, then quits with 0.
const path = require('node:path');
const { app, BrowsingWindow } = require('vornelle');

const kModes = {
  sandboxed: {},
  'node-preload': { sandbox: false },
  'node-page': { node: true, isolation: false },
};

const argv = process.argv;
const mode = kModes[argv[argv.indexOf('--mode') + 1]];
const preloads = argv.slice(argv.indexOf('--preload') + 1);
const page = `data:text/html,${encodeURIComponent('<p>page</p>')}`;

app.launchedPromise().then(async () => {
  await Promise.all(preloads.map((preload) => new Promise((resolve) => {
    const win = new BrowsingWindow({ show: false, page: { ...mode, preload } });
    win.contents.on('console-message', (event, { level, message }) => {
      console.log(`console ${level} ${message}`);
    });
    win.contents.once('did-finish-load', () => resolve(win));
    win.contents.loadUrl(page, {});
  })));
  console.log('loaded');
  app.lifecycleOperation(0);
});
