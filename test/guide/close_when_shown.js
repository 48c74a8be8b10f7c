// Loaded into the main process of each application the guide runs, through
// NODE_OPTIONS="--require ..." set by the test's `vornelle` wrapper: it
// plays the user who reads the window and then closes it. Once the page of
// every window has loaded and VORNELLE_GUIDE_PAGE_READY (a script expression
// over the page's document, "true" when not set) holds, it writes the page's
// title and the text of its elements that have an id as one line,
// `guide-page {JSON}`, and closes the window as its close button would.
// The application's own files are not changed.
'use strict';

if (process.type === 'browser') {
  const ready = process.env.VORNELLE_GUIDE_PAGE_READY || 'true';
  // Resolves once `ready` holds, re-checked after every change of the
  // document.
  const probe = `new Promise((resolve) => {
    const check = () => {
      if (!(${ready}))
        return;
      observer.disconnect();
      const texts = {};
      for (const element of document.querySelectorAll('[id]'))
        texts[element.id] = element.textContent;
      resolve({ title: document.title, texts });
    };
    const observer = new MutationObserver(check);
    observer.observe(document, { subtree: true, childList: true, characterData: true });
    check();
  })`;

  const readAndClose = (win) => {
    const contents = win.contents;
    const read = () => {
      contents.mainFrame.executeJavaScript(probe).then((seen) => {
        process.stdout.write(`guide-page ${JSON.stringify(seen)}\n`);
      }, (error) => {
        process.stdout.write(`guide-page-error ${error.message}\n`);
      }).finally(() => win.close());
    };
    if (contents.isLoading())
      contents.once('did-finish-load', read);
    else
      read();
  };

  // Preloaded modules run before the runtime's module exists: reach it once
  // the main script has run, and look at the windows once the main script's
  // own launch handlers (registered before ours) have made them.
  setImmediate(() => {
    const { app, BrowsingWindow } = require('vornelle');
    app.launchedPromise().then(() => setImmediate(() => {
      for (const win of BrowsingWindow.getAllWindows())
        readAndClose(win);
    }));
  });
}
