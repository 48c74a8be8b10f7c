'use strict';

// A page's <input list> seen from a main script: typing in the field shows
// the options of its datalist in the suggestion popup over the window, a row
// accepted by key or by a click fills the field (with its input and change
// events), Escape and leaving the field hide the popup, and the popup goes
// with its window. Real renderers load every page; the test controls (the
// executable runs with --engine-test-control) read the popup and click it.
// The tests run under node:test inside the main process.

const test = require('node:test');
const assert = require('node:assert');
const http = require('node:http');
const { once } = require('node:events');
const { app, BrowsingWindow } = require('vornelle');
const { closeWindow } = require('../support/windows');

const controls = process._linkedBinding('vornelle_web_contents');
const kDeadline = { timeout: 30000 };

const kPage = `<input id="f" list="fruits"><input id="other">
  <datalist id="fruits">
    <option value="apple">
    <option value="apricot" label="dried">
    <option value="banana" label="banana">
    <option value="cherry" disabled>
  </datalist>
  <script>
    var f = document.getElementById('f');
    var seen = [];
    f.addEventListener('input', (e) => seen.push(['input', f.value, e.inputType]));
    f.addEventListener('change', () => seen.push(['change', f.value]));
    // Resolves with what the field saw once it reports a change.
    function nextChange() {
      return new Promise((resolve) =>
        f.addEventListener('change', () => resolve(seen), { once: true }));
    }
  </script>`;

async function startServer() {
  const server = http.createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/html' });
    response.end(request.url === '/long' ? kPage.replace('<input id="other">',
      `<input id="other"><datalist id="many">${'<option value="v">'.repeat(600)}</datalist>`) : kPage);
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  return { base: `http://127.0.0.1:${server.address().port}`, server };
}

// A shown window with the page loaded and its field focused.
async function openPage(url) {
  const win = new BrowsingWindow({ width: 500, height: 400 });
  const finished = once(win.contents, 'did-finish-load');
  win.contents.loadUrl(url, {});
  await finished;
  win.contents.focus();
  await win.contents.mainFrame.executeJavaScript('f.focus(); seen.length = 0');
  return win;
}

// Sends `events` to the page, then waits until the page has handled them
// (and sent what they made it send before its answer).
async function send(win, ...events) {
  for (const event of events)
    win.contents.sendInputEvent(event);
  await win.contents.mainFrame.executeJavaScript('1');
}

// Each character as a key down and the character it types.
function typeText(text) {
  return [...text].flatMap((c) => [{ type: 'keyDown', keyCode: c }, { type: 'char', keyCode: c }]);
}

const key = (name) => ({ type: 'keyDown', keyCode: name });

// The page's popup once it shows (`shown`) or once none does (null).
async function popupWhen(win, shown) {
  for (;;) {
    const popup = controls.suggestionPopupForTest(win.contents);
    if ((popup !== null) === shown)
      return popup;
    await controls.suggestionPopupChangedForTest();
  }
}

async function tests(base) {
  await test('typing shows the datalist options; keys pick one into the field', kDeadline, async () => {
    const win = await openPage(`${base}/`);
    assert.strictEqual(controls.suggestionPopupForTest(win.contents), null);
    await send(win, ...typeText('ap'));
    const popup = await popupWhen(win, true);
    // Enabled options in order; a label equal to its value is not repeated.
    assert.deepStrictEqual(popup.values, ['apple', 'apricot', 'banana']);
    assert.deepStrictEqual(popup.labels, ['', 'dried', '']);
    assert.strictEqual(popup.selected, -1);
    assert.strictEqual(popup.visible, true);
    assert.strictEqual(popup.bounds.height, 3 * 24 + 2);

    // The arrows move the selection and the page does not see them.
    await win.contents.mainFrame.executeJavaScript(
      "var arrows = 0; f.addEventListener('keydown', () => arrows++)");
    await send(win, key('Down'), key('Down'));
    assert.strictEqual(controls.suggestionPopupForTest(win.contents).selected, 1);
    assert.strictEqual(await win.contents.mainFrame.executeJavaScript('arrows'), 0);
    const changed = win.contents.mainFrame.executeJavaScript('nextChange()');
    await send(win, key('Return'));
    assert.deepStrictEqual(await changed, [
      ['input', 'a', 'insertText'], ['input', 'ap', 'insertText'],
      ['input', 'apricot', 'insertReplacementText'], ['change', 'apricot'],
    ]);
    assert.strictEqual(controls.suggestionPopupForTest(win.contents), null);
    // Leaving the field afterwards reports no second change.
    await win.contents.mainFrame.executeJavaScript("document.getElementById('other').focus()");
    assert.strictEqual((await win.contents.mainFrame.executeJavaScript('seen')).length, 4);
    await closeWindow(win);
  });

  await test('a click on a row fills the field', kDeadline, async () => {
    const win = await openPage(`${base}/`);
    await send(win, ...typeText('b'));
    await popupWhen(win, true);
    const changed = win.contents.mainFrame.executeJavaScript('nextChange()');
    assert.strictEqual(controls.clickSuggestionForTest(win.contents, 2), true);
    const seen = await changed;
    assert.deepStrictEqual(seen.slice(-2), [['input', 'banana', 'insertReplacementText'],
                                            ['change', 'banana']]);
    assert.strictEqual(controls.suggestionPopupForTest(win.contents), null);
    assert.strictEqual(controls.clickSuggestionForTest(win.contents, 0), false);
    await closeWindow(win);
  });

  await test('Escape, an empty field, a caret before the end and leaving the field hide the popup', kDeadline, async () => {
    const win = await openPage(`${base}/`);
    const main = win.contents.mainFrame;
    const shown = () => controls.suggestionPopupForTest(win.contents) !== null;
    await send(win, ...typeText('a'));
    await popupWhen(win, true);
    await send(win, key('Escape'));
    assert.ok(!shown(), 'Escape hides at once');
    // Down opens the list again, even for an empty field.
    await main.executeJavaScript("f.value = ''");
    await send(win, key('Down'));
    await popupWhen(win, true);
    // Deleting the last character leaves an empty value: hidden.
    await send(win, ...typeText('x'));
    await send(win, key('\b'));
    await popupWhen(win, false);
    // An edit with the caret before the end of the value hides it.
    await send(win, ...typeText('ab'));
    await popupWhen(win, true);
    await send(win, key('Left'), ...typeText('c'));
    assert.strictEqual(await main.executeJavaScript('f.value'), 'acb');
    await popupWhen(win, false);
    // Another key than the arrows opens nothing.
    await send(win, key('Home'));
    assert.ok(!shown());
    await send(win, key('End'), ...typeText('d'));
    await popupWhen(win, true);
    await main.executeJavaScript("document.getElementById('other').focus()");
    await popupWhen(win, false);
    // A field without a datalist offers nothing.
    await send(win, ...typeText('z'));
    assert.ok(!shown());
    await closeWindow(win);
  });

  await test('a click on the focused field opens its whole list; a prevented click does not', kDeadline, async () => {
    const win = await openPage(`${base}/`);
    const main = win.contents.mainFrame;
    const shown = () => controls.suggestionPopupForTest(win.contents) !== null;
    const click = [{ type: 'mouseDown', x: 4, y: 5, button: 'left', clickCount: 1 },
                   { type: 'mouseUp', x: 4, y: 5, button: 'left', clickCount: 1 }];
    // The right button asks for nothing, nor does a page that prevents the click.
    await send(win, { type: 'mouseDown', x: 4, y: 5, button: 'right', clickCount: 1 },
               { type: 'mouseUp', x: 4, y: 5, button: 'right', clickCount: 1 });
    await main.executeJavaScript(
      "var stop = (e) => e.preventDefault(); f.addEventListener('click', stop)");
    await send(win, ...click);
    assert.ok(!shown());
    // An empty field offers every option on a click.
    await main.executeJavaScript("f.removeEventListener('click', stop)");
    await send(win, ...click);
    assert.deepStrictEqual((await popupWhen(win, true)).values, ['apple', 'apricot', 'banana']);
    await send(win, key('Escape'));
    // A click on a field without a datalist opens nothing.
    await main.executeJavaScript("document.getElementById('other').focus()");
    await send(win, ...click);
    assert.ok(!shown());
    await closeWindow(win);
  });

  await test('long values and long lists are cut to the popup limits', kDeadline, async () => {
    const win = await openPage(`${base}/long`);
    const main = win.contents.mainFrame;
    const popup = () => controls.suggestionPopupForTest(win.contents);
    await main.executeJavaScript(`f.value = 'a'.repeat(1023); f.setSelectionRange(1023, 1023);
      document.querySelector('#fruits option').setAttribute('value', 'q'.repeat(1500))`);
    await send(win, ...typeText('a'));
    assert.strictEqual((await popupWhen(win, true)).values[0].length, 1024,
                       '1024 units still offer, and a long option is cut');
    await send(win, ...typeText('a'));
    await popupWhen(win, false);
    await main.executeJavaScript("f.value = 'v'; f.setAttribute('list', 'many')");
    await send(win, key('Down'));
    assert.strictEqual((await popupWhen(win, true)).values.length, 512);
    assert.strictEqual(popup().labels.length, 512);
    await closeWindow(win);
  });

  await test('a selected row previews in the field, never as its value, and a preview holds the list', kDeadline, async () => {
    const win = await openPage(`${base}/`);
    const main = win.contents.mainFrame;
    const fieldState = () => main.executeJavaScript(
      '({ ...testAutofillField(f), value: f.value })');
    // The preview reaches the field over its own road: asked until it shows.
    async function fieldWhen(suggested) {
      for (;;) {
        const state = await fieldState();
        if (state.suggestedValue === suggested)
          return state;
      }
    }
    await send(win, ...typeText('a'));
    await popupWhen(win, true);
    await send(win, key('Down'));
    assert.deepStrictEqual(await fieldWhen('apple'),
                           { suggestedValue: 'apple', autofillState: 1, value: 'a' });
    await send(win, key('Down'));
    assert.deepStrictEqual(await fieldWhen('apricot'),
                           { suggestedValue: 'apricot', autofillState: 1, value: 'a' });
    // While the preview shows, a changed list is not offered (the popup keeps
    // its rows and its selection).
    await main.executeJavaScript(`var extra = document.createElement('option');
      extra.value = 'avocado'; document.getElementById('fruits').append(extra)`);
    await main.executeJavaScript('1');
    const held = controls.suggestionPopupForTest(win.contents);
    assert.deepStrictEqual([held.values.length, held.selected], [3, 1]);
    // Escape hides the list and takes the preview away.
    await send(win, key('Escape'));
    assert.deepStrictEqual(await fieldWhen(''), { suggestedValue: '', autofillState: 0, value: 'a' });
    // Accepting fills the field as a suggestion.
    await send(win, ...typeText('v'));
    await popupWhen(win, true);
    await send(win, key('Down'));
    await fieldWhen('apple');
    const changed = main.executeJavaScript('nextChange()');
    await send(win, key('Return'));
    await changed;
    assert.deepStrictEqual(await fieldState(), { suggestedValue: '', autofillState: 2, value: 'apple' });
    // Typing afterwards makes it the user's own value again.
    await send(win, ...typeText('s'));
    assert.strictEqual((await fieldState()).autofillState, 0);
    await closeWindow(win);
  });

  await test('options changing while the list may show update it; an emptied list hides it', kDeadline, async () => {
    const win = await openPage(`${base}/`);
    const main = win.contents.mainFrame;
    await send(win, ...typeText('a'));
    await popupWhen(win, true);
    const rows = async (count) => {
      for (;;) {
        const popup = controls.suggestionPopupForTest(win.contents);
        if (popup && popup.values.length === count)
          return popup;
        await controls.suggestionPopupChangedForTest();
      }
    };
    await main.executeJavaScript(`var list = document.getElementById('fruits');
      var extra = document.createElement('option'); extra.value = 'avocado';
      list.append(extra)`);
    assert.deepStrictEqual((await rows(4)).values, ['apple', 'apricot', 'banana', 'avocado']);
    // A changed label, and the field naming another list, are changes too.
    await main.executeJavaScript("extra.setAttribute('label', 'green')");
    for (;;) {
      if (controls.suggestionPopupForTest(win.contents)?.labels[3] === 'green')
        break;
      await controls.suggestionPopupChangedForTest();
    }
    await main.executeJavaScript(`var other = document.createElement('datalist');
      other.id = 'other-list'; other.innerHTML = '<option value="x">';
      document.body.append(other); f.setAttribute('list', 'other-list')`);
    assert.deepStrictEqual((await rows(1)).values, ['x']);
    await main.executeJavaScript("other.innerHTML = ''");
    await popupWhen(win, false);
    // An empty list that fills again shows (options arriving after typing).
    await main.executeJavaScript(`other.innerHTML = '<option value="y"><option value="z">'`);
    assert.deepStrictEqual((await rows(2)).values, ['y', 'z']);
    await closeWindow(win);
  });

  await test('the window losing the focus or being minimised hides the popup', kDeadline, async () => {
    const win = await openPage(`${base}/`);
    await send(win, ...typeText('a'));
    await popupWhen(win, true);
    const other = new BrowsingWindow({ width: 200, height: 200 });
    const blurred = once(win, 'blur');
    other.focus();
    await blurred;
    assert.strictEqual(controls.suggestionPopupForTest(win.contents), null);
    // Its page changing the list in the background opens nothing.
    await win.contents.mainFrame.executeJavaScript(`var extra = document.createElement('option');
      extra.value = 'avocado'; document.getElementById('fruits').append(extra)`);
    await win.contents.mainFrame.executeJavaScript('1');
    assert.strictEqual(controls.suggestionPopupForTest(win.contents), null);
    await closeWindow(other);
    win.focus();
    win.contents.focus();
    await send(win, ...typeText('p'));
    await popupWhen(win, true);
    win.minimize();
    assert.strictEqual(controls.suggestionPopupForTest(win.contents), null);
    await closeWindow(win);
  });

  await test('the popup goes with its window, and a moved window hides it', kDeadline, async () => {
    const win = await openPage(`${base}/`);
    await send(win, ...typeText('a'));
    await popupWhen(win, true);
    const [x, y] = win.getPosition();
    win.setPosition(x + 10, y);
    assert.strictEqual(controls.suggestionPopupForTest(win.contents), null);
    await send(win, ...typeText('p'));
    await popupWhen(win, true);
    const contents = win.contents;
    await closeWindow(win);
    assert.ok(contents.isDestroyed());
    // A page reloaded while the popup shows leaves none open.
    const again = await openPage(`${base}/`);
    await send(again, ...typeText('a'));
    await popupWhen(again, true);
    const reloaded = once(again.contents, 'did-finish-load');
    again.contents.reload();
    await reloaded;
    assert.strictEqual(controls.suggestionPopupForTest(again.contents), null);
    await closeWindow(again);
  });

}

app.launchedPromise().then(async () => {
  const { base, server } = await startServer();
  try {
    await tests(base);
  } finally {
    server.close();
  }
  app.lifecycleOperation(process.exitCode ?? 0);
});
