'use strict';
// The application road end to end in the three page modes: the same
// preload, page and main script, through require('vornelle') on both sides
// (messages.answer and messages.on here, messages.request and messages.post
// behind the page's window.road), in real renderers. Tested with node:test
// inside the main process of the application itself.

const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { once } = require('node:events');
const { pathToFileURL } = require('node:url');
const { app, BrowsingWindow, messages } = require('vornelle');
const { closeWindow } = require('../support/windows');

const kDeadline = { timeout: 30000 };

// `bridged`: the page calls the preload's functions through the bridge,
// which hands the page an Error with the thrown error's message, whatever
// its kind; without isolation the page gets the thrown error itself.
const kModes = [
  ['sandboxed with isolation', {}, { bridged: true }],
  ['isolation with Node in the preload', { sandbox: false }, { bridged: true }],
  ['Node in the page without isolation', { node: true, isolation: false }, { bridged: false }],
];

// What the page's cases come to in a mode.
const kCloneError = { name: 'Error', message: 'The value could not be cloned.' };
const expectedOutcomes = ({ bridged }) => ({
  'request and answer': {
    value: { echoed: [new Map([['k', [1]]]), new Date(5), new Uint8Array([1, 2]), 'text'] },
  },
  'request: the answerer throws': { rejected: { name: 'Error', message: 'the answerer failed on why' } },
  'request: the answerer rejects': { rejected: { name: 'Error', message: 'the answerer rejected' } },
  'request: a channel with no answerer': {
    rejected: { name: 'Error', message: 'No answerer for the channel "road:nobody"' },
  },
  'request: a value that cannot be cloned': { thrown: kCloneError },
  'request: a channel that is not a string': {
    thrown: { name: bridged ? 'Error' : 'TypeError', message: 'messages.request: the first argument (channel) must be a string, not a number' },
  },
  'post': { value: undefined },
  'post: a value that cannot be cloned': { thrown: kCloneError },
  'post: a channel that is not a string': {
    thrown: { name: bridged ? 'Error' : 'TypeError', message: 'messages.post: the first argument (channel) must be a string, not null' },
  },
});

// The main script's side of the road, shared by every window: each
// answerer and listener keeps the page's WebContents it heard from.
const heard = [];
messages.answer('road:echo', (event, ...args) => {
  heard.push(['road:echo', event.contents]);
  return { echoed: args };
});
messages.answer('road:throws', (event, reason) => {
  throw new Error(`the answerer failed on ${reason}`);
});
messages.answer('road:rejects', async () => {
  throw new Error('the answerer rejected');
});

// Resolves with [event, ...args] of the next post on `channel` from `contents`.
function nextPost(contents, channel) {
  return new Promise((resolve) => {
    const listener = (event, ...args) => {
      if (event.contents !== contents)
        return;
      messages.off(channel, listener);
      resolve([event, ...args]);
    };
    messages.on(channel, listener);
  });
}

function openRoad(options) {
  const win = new BrowsingWindow({
    show: false,
    page: { preload: path.join(__dirname, 'preload.js'), ...options },
  });
  const contents = win.contents;
  const posted = [];
  contents.on('message', (event, channel, ...args) => {
    if (channel === 'road:posted')
      posted.push(args);
  });
  const report = nextPost(contents, 'road:report');
  contents.loadUrl(pathToFileURL(path.join(__dirname, 'index.html')).href);
  return { win, contents, posted, report };
}

async function modeTests(mode, options, traits) {
  const { win, contents, posted, report } = openRoad(options);

  await test(`${mode}: requests, posts and their errors from the page`, kDeadline, async () => {
    const [event, outcomes] = await report;
    assert.strictEqual(event.frame, contents.mainFrame);
    const expected = expectedOutcomes(traits);
    assert.deepStrictEqual(Object.keys(outcomes).sort(), Object.keys(expected).sort());
    for (const [name, want] of Object.entries(expected))
      assert.deepStrictEqual(outcomes[name], want, name);
    // The answerer heard this page; only the good post arrived (the refused
    // ones sent nothing).
    assert.ok(heard.some(([channel, from]) => channel === 'road:echo' && from === contents));
    assert.deepStrictEqual(posted, [['one', new Set([2])]]);
  });

  await test(`${mode}: the main script's posts reach the page's listener`, kDeadline, async () => {
    const cases = [
      ['contents.post', () => contents.post('road:down', new Map([[1, 'a']]), [2])],
      ['frame.post', () => contents.mainFrame.post('road:down', new Date(9))],
      ['no arguments', () => contents.post('road:down')],
    ];
    const expected = [[new Map([[1, 'a']]), [2]], [new Date(9)], []];
    for (const [index, [name, post]] of cases.entries()) {
      const back = nextPost(contents, 'road:heard');
      post();
      const [, ...args] = await back;
      assert.deepStrictEqual(args, expected[index], name);
    }
  });

  await closeWindow(win);
}

app.launchedPromise().then(async () => {
  for (const [mode, options, traits] of kModes)
    await modeTests(mode, options, traits);
  app.lifecycleOperation(process.exitCode ?? 0);
});
