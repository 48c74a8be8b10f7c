'use strict';

// Spell checking by a page script's provider, in a real renderer: a preload
// installs a provider for its frame, the user types into the page's fields
// (the test controls' keys) and the fields get the misspelling markers the
// provider's answers give (read through the renderer's test binding); the
// frame's word check; a replaced provider; an answer for a request a newer
// one replaced; a provider that throws. Tested with node:test inside the
// main process of the application itself.

const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { once } = require('node:events');
const { app, BrowsingWindow } = require('vornelle');
const { closeWindow } = require('../support/windows');

const testing = process._linkedBinding('vornelle_web_contents');
const kDeadline = { timeout: 30000 };

const kPage = `data:text/html,${encodeURIComponent(`<title>spelling</title>
<textarea id="notes"></textarea><input id="line"><input id="off" spellcheck="false">
<div id="editor" contenteditable></div><iframe srcdoc="<p>inner</p>"></iframe>`)}`;

// The page's preload posts on channels; each message is kept until a test
// takes it, in order.
function openPage() {
  const win = new BrowsingWindow({
    show: false, page: { preload: path.join(__dirname, 'preload.js') },
  });
  const contents = win.contents;
  const posts = [];
  const waiters = [];
  contents.on('ipc-message', (event, internal, channel, args) => {
    if (internal)
      return;
    const waiter = waiters.findIndex((w) => w.channel === channel);
    if (waiter >= 0)
      waiters.splice(waiter, 1)[0].resolve(args);
    else
      posts.push({ channel, args });
  });
  const next = (channel) => {
    const kept = posts.findIndex((post) => post.channel === channel);
    if (kept >= 0)
      return Promise.resolve(posts.splice(kept, 1)[0].args);
    return new Promise((resolve) => waiters.push({ channel, resolve }));
  };
  const ready = next('ready');
  contents.loadUrl(kPage, {});
  // Resolves once the preload has run the command.
  const command = (...args) => {
    contents.post('command', ...args);
    return next('done');
  };
  const page = (script) => contents.mainFrame.executeJavaScript(script);
  const type = async (id, text) => {
    await page(`document.getElementById('${id}').focus()`);
    for (const character of text) {
      const keyCode = character === ' ' ? 'space' : character;
      assert.strictEqual(testing.sendKeyForTest(contents, { type: 'char', keyCode }), true);
    }
  };
  const markers = (id) => page(`testSpellingMarkers(document.getElementById('${id}'))`);
  return { win, contents, next, ready, command, page, type, markers };
}

app.launchedPromise().then(async () => {
  const road = openPage();
  const { next, command, type, markers, page } = road;
  await road.ready;
  await once(road.contents, 'did-finish-load');

  await test('a provider marks the misspelled words of the field the user types in', kDeadline, async () => {
    await command('sub-frame', 'teh');
    assert.deepStrictEqual((await next('sub-frame'))[0], { value: false });
    await command('install');
    // The field with spell checking off is typed first: had it been
    // checked, its words would be asked about first.
    await type('off', 'zzz qqq');
    await type('notes', 'Helo world, teh cat helo 123');
    const [asked] = await next('asked');
    assert.deepStrictEqual(asked, ['Helo', 'cat', 'helo', 'teh', 'world']);
    await next('answered');
    assert.deepStrictEqual(await markers('notes'), [[0, 4], [12, 3], [20, 4]]);
    assert.deepStrictEqual(await markers('off'), []);
    // The sub-frame's word check is served by the main frame's provider.
    await command('sub-frame', 'teh');
    assert.deepStrictEqual((await next('sub-frame'))[0], { value: true });
    // Script that changes the text leaves no marker standing on other text.
    await page(`document.getElementById('notes').value += '!'`);
    assert.deepStrictEqual(await markers('notes'), []);
  });

  await test('an editing host is checked as its text', kDeadline, async () => {
    await type('editor', 'wrold ok');
    assert.deepStrictEqual((await next('asked'))[0], ['ok', 'wrold']);
    await next('answered');
    assert.deepStrictEqual(await markers('editor'), [[0, 5]]);
  });

  await test('the frame\'s word check answers from the provider', kDeadline, async () => {
    // "teh" was judged; "zorp" is asked about on the spot.
    await command('query', ['teh', 'world', 'zorp', '']);
    const [{ errors, suggestions }] = await next('query');
    assert.deepStrictEqual(errors, [true, false, true, false]);
    assert.deepStrictEqual(suggestions, [[], [], [], []]);
    const [asked] = await next('asked');
    assert.deepStrictEqual(asked, ['zorp']);
    await next('answered');
  });

  await test('a replaced provider answers from then on', kDeadline, async () => {
    await command('install-zed');
    await type('line', 'zap teh');
    assert.deepStrictEqual((await next('asked'))[0], ['teh', 'zap']);
    await next('answered');
    assert.deepStrictEqual(await markers('line'), [[0, 3]]);
    await command('query', ['teh']);
    assert.deepStrictEqual((await next('query'))[0].errors, [false]);
  });

  await test('a provider installed for a sub-frame serves that frame', kDeadline, async () => {
    await command('install');
    await command('sub-frame-install');
    // The sub-frame's own provider answers for it, the main frame's for the
    // main frame.
    await command('sub-frame', 'teh');
    assert.deepStrictEqual((await next('sub-frame'))[0], { value: false });
    assert.deepStrictEqual((await next('asked'))[0], ['teh']);
    await next('answered');
    await command('query', ['teh']);
    assert.deepStrictEqual((await next('query'))[0].errors, [true]);
    assert.deepStrictEqual((await next('asked'))[0], ['teh']);
    await next('answered');
  });

  await test('an answer for a request a newer one replaced is ignored', kDeadline, async () => {
    await command('install');
    await command('mode', 'hold');
    await type('notes', ' sat');
    await next('asked');
    // The second field's request replaces the first field's.
    await type('line', ' b');
    await next('asked');
    const before = await markers('line');
    // The first request's late answer, calling every word misspelled, must
    // not land on the second request.
    await command('release', 0);
    assert.deepStrictEqual((await next('released'))[0], { value: undefined });
    assert.deepStrictEqual(await markers('line'), before);
    await command('release-right', 1);
    await next('released');
    assert.deepStrictEqual(await markers('line'), [[0, 3], [4, 3]]);
    // The first field's request was cancelled: its markers are of old text.
    assert.deepStrictEqual(await markers('notes'), []);
  });

  await test('a provider that throws loses nothing and crashes nothing', kDeadline, async () => {
    const logged = new Promise((resolve) => {
      road.contents.on('console-message', (event, { message, level }) => {
        if (/the provider broke/.test(message))
          resolve({ message, level });
      });
    });
    await command('mode', 'throw');
    await type('notes', ' x');
    await next('asked');
    const { message, level } = await logged;
    assert.strictEqual(level, 'error');
    assert.match(message, /checkWords threw: Error: the provider broke/);
    // The renderer goes on; the next answer marks the field.
    await command('mode', 'answer');
    await type('notes', 'y');
    await next('answered');
    const text = await page(`document.getElementById('notes').value`);
    const found = (await markers('notes')).map(([start, length]) => text.substr(start, length));
    assert.deepStrictEqual(found, ['Helo', 'teh', 'helo', 'xy']);
  });

  await test('wrong arguments and providers', kDeadline, async () => {
    await command('misuse');
    const [outcomes] = await next('misuse');
    assert.deepStrictEqual(outcomes.noCheckWords,
        { error: { name: 'Error', message: 'The spelling provider needs a checkWords method.' } });
    for (const key of ['languageNotString', 'providerNotObject'])
      assert.strictEqual(outcomes[key].error.name, 'TypeError', key);
    for (const key of ['wordNotString', 'suggestionsOfNothing'])
      assert.strictEqual(outcomes[key].error.name, 'TypeError', key);
    // A checkWords that is no function is allowed, and checks nothing.
    assert.deepStrictEqual(outcomes.checkWordsNotAFunction, { value: false });
    assert.deepStrictEqual(outcomes.badAnswer, { value:
        { name: 'TypeError', message: 'The spelling provider\'s answer must be an array of strings.' } });
  });

  await closeWindow(road.win);
  app.lifecycleOperation(process.exitCode ?? 0);
});
