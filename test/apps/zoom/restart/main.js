'use strict';

// One run of the zoom restart check: with "store" it zooms a page of a
// persistent partition and quits; with "read" it loads the same page and
// prints the zoom level its host kept.
const { once } = require('node:events');
const { app, BrowsingWindow } = require('vornelle');

const kPage = 'data:text/html,<p>kept';

app.launchedPromise().then(async () => {
  const win = new BrowsingWindow({ show: false, page: { partition: 'persist:zoom' } });
  const stopped = once(win.contents, 'did-stop-loading');
  win.contents.loadUrl(kPage, {});
  await stopped;
  if (process.argv.includes('store')) {
    const changed = once(win.contents, 'zoom-changed');
    win.contents.setZoomLevel(1.5);
    await changed;
  }
  console.log(`level ${win.contents.getZoomLevel()}`);
  app.requestQuit();
});
