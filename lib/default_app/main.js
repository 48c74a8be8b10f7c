// The default app: runs when `vornelle` is given no application. It says how
// to run one and, as no window is open, quits once launched.
'use strict';

const { app } = require('vornelle');

process.stdout.write(`Vornelle ${process.versions.vornelle}

To run an application:
  vornelle path/to/app       a folder with a package.json and its main script
                             (or an index.js)
  vornelle path/to/main.js   a single script
`);

app.launchedPromise().then(() => app.requestQuit());
