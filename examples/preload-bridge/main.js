'use strict';
// A page that asks the main script for data. The page cannot reach the main
// process itself: its preload script (preload.js) publishes a small API on
// the page's window, and each call of it becomes a request that the main
// script answers here.
const { app, BrowsingWindow, messages } = require('vornelle');
const path = require('path');
const { pathToFileURL } = require('url');

// The one answerer of the channel "greeter:greet". What it returns (or the
// value of the promise it returns) is the page's answer; what it throws
// rejects the page's promise with the same message.
messages.answer('greeter:greet', (event, name) => {
  // Pages are not trusted: check what they send before using it.
  if (typeof name !== 'string' || name.trim() === '')
    throw new Error('greet needs a name');
  return `Hello, ${name.trim()}! This answer comes from the main process.`;
});

app.launchedPromise().then(() => {
  const win = new BrowsingWindow({
    width: 640,
    height: 400,
    // The preload runs sandboxed and isolated from the page (the defaults):
    // it gets require('vornelle') and nothing else of Node.
    page: { preload: path.join(__dirname, 'preload.js') },
  });
  // The window's page: null only once the window is destroyed.
  win.contents?.loadUrl(pathToFileURL(path.join(__dirname, 'index.html')).href);
});

app.on('all-windows-closed', () => app.requestQuit());
