'use strict';
// The smallest application: one window showing a page of the application's
// own folder. Closing the window ends the application.
const { app, BrowsingWindow } = require('vornelle');
const path = require('path');
const { pathToFileURL } = require('url');

// Windows can be made once the application has launched.
app.launchedPromise().then(() => {
  const win = new BrowsingWindow({ width: 640, height: 400 });
  // The window's page (null only once the window is destroyed) is loaded by
  // URL; files of the application's folder are file: URLs.
  win.contents?.loadUrl(pathToFileURL(path.join(__dirname, 'index.html')).href);
});

// Without this the application would keep running with no window at all.
app.on('all-windows-closed', () => app.requestQuit());
