'use strict';
// Two windows. Each page tells the main script it is ready (a post from the
// page), and the main script welcomes it by name (a post to the page). Once
// both are ready, the main script makes a pair of message ports and gives
// one end to each page: from then on the pages talk to each other directly,
// without the main script in between.
const { app, BrowsingWindow, messages, createPortPair } = require('vornelle');
const path = require('path');
const { pathToFileURL } = require('url');

/** @type {Map<import('vornelle').WebContents, string>} each page's window name */
const names = new Map();
/** @type {Set<import('vornelle').WebContents>} the pages that said they are ready */
const ready = new Set();

/**
 * @param {string} name
 * @param {number} x where the window goes on the screen
 */
function openWindow(name, x) {
  const win = new BrowsingWindow({
    x, y: 120, width: 420, height: 300, title: `The ${name} window`,
    page: { preload: path.join(__dirname, 'preload.js') },
  });
  // The window's page: null only once the window is destroyed.
  const contents = win.contents;
  if (contents === null)
    return;
  names.set(contents, name);
  contents.loadUrl(pathToFileURL(path.join(__dirname, 'index.html')).href);
}

// A post from any page; `event.contents` says which one sent it.
messages.on('board:ready', (event) => {
  const name = names.get(event.contents);
  if (name === undefined)
    return;  // not one of our windows
  console.log(`The ${name} window is ready`);
  event.contents.post('board:welcome', name);
  ready.add(event.contents);
  if (ready.size === 2) {
    // One end to each page. A port travels in the transfer list of
    // postMessage, to the page's main frame (null once the page is gone).
    const { port1, port2 } = createPortPair();
    const [first, second] = ready;
    first.mainFrame?.postMessage('board:port', null, [port1]);
    second.mainFrame?.postMessage('board:port', null, [port2]);
  }
});

app.launchedPromise().then(() => {
  openWindow('left', 80);
  openWindow('right', 540);
});

app.on('all-windows-closed', () => app.requestQuit());
