'use strict';
// A test-only main script around an example, standing in for the user who
// looks at its windows and closes them:
//   vornelle observe.js EXAMPLE_MAIN SELECTOR...
// It runs the example's main script, waits until every page the example
// opened at launch shows text in each element SELECTOR names, prints one
// line per page, "shows SELECTOR: TEXT; SELECTOR: TEXT..." (the pages'
// lines sorted), and then closes every window. Quitting is left to the example.
const path = require('node:path');
const { once } = require('node:events');
const { app, Window, WebContents } = require('vornelle');

const [exampleMain, ...selectors] = process.argv.slice(2);

// Resolves with the texts of `selectors` once the page shows all of them,
// waiting on the document's mutations.
function shownTexts(contents) {
  const script = `new Promise((resolve) => {
    const selectors = ${JSON.stringify(selectors)};
    const texts = () => selectors.map((selector) => {
      const element = document.querySelector(selector);
      return element ? element.textContent.trim() : '';
    });
    const check = () => {
      const now = texts();
      if (now.every((text) => text !== '')) {
        observer.disconnect();
        resolve(now);
      }
    };
    const observer = new MutationObserver(check);
    observer.observe(document.documentElement, { childList: true, subtree: true, characterData: true });
    check();
  })`;
  return contents.mainFrame.executeJavaScript(script);
}

async function watch(contents) {
  if (contents.isLoading() || contents.getUrl() === '')
    await once(contents, 'did-finish-load');
  const texts = await shownTexts(contents);
  return `shows ${texts.map((text, index) => `${selectors[index]}: ${text}`).join('; ')}`;
}

require(path.resolve(exampleMain));

// The example's own launch handler ran first (it was added first): its
// windows and their pages exist now.
app.launchedPromise().then(async () => {
  const pages = WebContents.getAllWebContents();
  if (pages.length === 0)
    throw new Error('The example opened no page at launch');
  const lines = (await Promise.all(pages.map(watch))).sort();
  for (const line of lines)
    console.log(line);
  for (const win of Window.getAllWindows())
    win.close();
}).catch((error) => {
  console.error(`observe: ${error.stack}`);
  process.exit(1);
});
