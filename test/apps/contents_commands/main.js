'use strict';

// A page's commands seen from a main script: the editing commands on a
// focused field (through the clipboard too), moving its selection, find in
// page over a frame tree and how a search ends, the page's focus and its
// focused frame, input events reaching the page as DOM events, and the
// errors of a file drag. Real renderers load every page; the test controls
// (the executable runs with --engine-test-control) list the drags started
// and the wheel events a page's widget is sent.
// The tests run under node:test inside the main process.

const test = require('node:test');
const assert = require('node:assert');
const http = require('node:http');
const { once } = require('node:events');
const { app, BrowsingWindow, clipboard, nativeImage } = require('vornelle');
const { closeWindow } = require('../support/windows');
const { keptPage } = require('../support/kept_pages.js');

const controls = process._linkedBinding('vornelle_web_contents');
const kDeadline = { timeout: 30000 };

// /field: one text field. /find: text in the main document (and in a
// script, which is not shown) and a sub-frame /find-child with a link.
// /input: listeners that record what the page sees.
const kPages = {
  '/field': '<input id="f" value="hello world"><script>var f = document.getElementById("f");</script>',
  '/find': `<title>find</title><p>apple Apple</p><script>var apple = 'apple';</script>
    <iframe src="/find-child"></iframe>`,
  '/find-child': `<p>apple pie</p><a id="link" href="#picked">apple link</a>
    <script>var clicks = 0;
      document.getElementById('link').addEventListener('click', () => { clicks++; });</script>`,
  '/focus': '<input id="top"><iframe src="/focus-child"></iframe>',
  '/focus-child': '<input id="inner" value="inner"><script>var inner = document.getElementById("inner");</script>',
  '/input': `<input id="f"><script>
    var seen = [];
    for (const type of ['mousedown', 'mouseup', 'click'])
      document.addEventListener(type, (e) => seen.push([type, e.button, e.isTrusted]));
    document.addEventListener('wheel', (e) => seen.push(['wheel', e.deltaY || 0]));
    document.addEventListener('keydown', (e) => seen.push(['keydown', e.key]));
  </script>`,
  '/image': '<body><p><img src="pictures/cat.png"></p></body>',
};

async function startServer() {
  const server = http.createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/html' });
    response.end(kPages[request.url] ?? '');
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  return { base: `http://127.0.0.1:${server.address().port}`, server };
}

// A hidden window showing `path`, once its frames finished loading.
async function openPage(base, path, options = { show: false }) {
  const win = new BrowsingWindow(options);
  const finished = once(win.contents, 'did-finish-load');
  win.contents.loadUrl(`${base}${path}`, {});
  await finished;
  return win;
}

// The field's value and selection, read after what was sent before.
function fieldState(frame, id = 'f') {
  return frame.executeJavaScript(
      `(() => { const f = document.getElementById('${id}');
                return [f.value, f.selectionStart, f.selectionEnd]; })()`);
}

function findResult(contents, text, options) {
  const found = once(contents, 'found-in-page');
  const requestId = contents.findInPage(text, options);
  return found.then(([, result]) => {
    assert.strictEqual(result.requestId, requestId);
    return result;
  });
}

async function editingTests(base) {
  await test('the editing commands edit the focused field', kDeadline, async () => {
    const win = await openPage(base, '/field');
    const contents = win.contents;
    const main = contents.mainFrame;
    await main.executeJavaScript('f.focus(); f.setSelectionRange(0, 5)');
    clipboard.writeText('untouched');
    // Each step, then the field (value, selection) and the clipboard.
    const steps = [
      [() => contents.cut(), [' world', 0, 0], 'hello'],
      [() => contents.undo(), ['hello world', 0, 5], 'hello'],
      [() => contents.redo(), [' world', 0, 0], 'hello'],
      [() => contents.paste(), ['hello world', 5, 5], 'hello'],
      [() => contents.selectAll(), ['hello world', 0, 11], 'hello'],
      [() => contents.copy(), ['hello world', 0, 11], 'hello world'],
      [() => contents.unselect(), ['hello world', 11, 11], 'hello world'],
      [() => contents.moveToStart(), ['hello world', 0, 0], 'hello world'],
      [() => contents.deleteForward(), ['ello world', 0, 0], 'hello world'],
      [() => contents.moveToEnd(), ['ello world', 10, 10], 'hello world'],
      [() => contents.delete(), ['ello worl', 9, 9], 'hello world'],
      [() => contents.pasteAndMatchStyle(), ['ello worlhello world', 20, 20], 'hello world'],
      [() => { contents.selectAll(); contents.delete(); }, ['', 0, 0], 'hello world'],
      [() => contents.replace('teh cat'), ['teh cat', 7, 7], 'hello world'],
      // Without a selection the word at the caret is replaced.
      [() => main.executeJavaScript('f.setSelectionRange(2, 2)').then(() => contents.replaceMisspelling('the')),
       ['the cat', 3, 3], 'hello world'],
      [() => main.executeJavaScript('f.setSelectionRange(4, 7)').then(() => contents.replaceMisspelling('dog')),
       ['the dog', 7, 7], 'hello world'],
    ];
    for (const [step, expected, clipboardText] of steps) {
      await step();
      assert.deepStrictEqual(await fieldState(main), expected, step.toString());
      assert.strictEqual(clipboard.readText(), clipboardText, step.toString());
    }
    await closeWindow(win);
  });

  await test('adjustSelection moves the ends of the selection inside the value', kDeadline, async () => {
    const win = await openPage(base, '/field');
    const contents = win.contents;
    const main = contents.mainFrame;
    const cases = [
      [{ start: -1, end: 1 }, [1, 5]],
      [{ start: -10, end: 10 }, [0, 6]],
      // An end moved past the other takes it along.
      [{ start: 10 }, [6, 6]],
      [{ end: -3 }, [1, 1]],
      // Members that are no integers count 0; so does an argument that is
      // no object, or none.
      [{ start: 1.5, end: '1' }, [2, 4]],
      ['start', [2, 4]],
      [undefined, [2, 4]],
    ];
    for (const [adjustment, expected] of cases) {
      await main.executeJavaScript("f.value = 'abcdef'; f.focus(); f.setSelectionRange(2, 4)");
      contents.adjustSelection(adjustment);
      const [, start, end] = await fieldState(main);
      assert.deepStrictEqual([start, end], expected, JSON.stringify(adjustment));
    }
    await closeWindow(win);
  });
}

async function findTests(base) {
  await test('findInPage counts the matches of every frame and steps through them', kDeadline, async () => {
    const win = await openPage(base, '/find');
    const contents = win.contents;
    const first = await findResult(contents, 'apple');
    assert.deepStrictEqual(first, {
      requestId: first.requestId, matches: 4,
      selectionArea: { x: 0, y: 0, width: 0, height: 0 },
      activeMatchOrdinal: 1, finalUpdate: true,
    });
    // [text, options, matches, active ordinal], each after the one before.
    const cases = [
      ['apple', { findNext: true }, 4, 2],
      ['apple', { findNext: true }, 4, 3],
      ['apple', { findNext: true }, 4, 4],
      ['apple', { findNext: true }, 4, 1],
      ['apple', { findNext: true, forward: false }, 4, 4],
      ['apple', { forward: false }, 4, 4],
      ['Apple', { matchCase: true }, 1, 1],
      ['APPLE PIE', {}, 1, 1],
      ['pear', {}, 0, 0],
      // A new text starts over even when asked for the next match.
      ['apple', { findNext: true }, 4, 1],
    ];
    let lastId = first.requestId;
    for (const [text, options, matches, active] of cases) {
      const result = await findResult(contents, text, options);
      assert.ok(result.requestId > lastId);
      lastId = result.requestId;
      assert.deepStrictEqual([result.matches, result.activeMatchOrdinal], [matches, active],
                             `${text} ${JSON.stringify(options)}`);
    }
    await closeWindow(win);
  });

  await test('stopFindInPage keeps, clears or activates the selected match', kDeadline, async () => {
    const win = await openPage(base, '/find');
    const contents = win.contents;
    const child = contents.mainFrame.frames[0];
    await findResult(contents, 'apple');
    await findResult(contents, 'apple', { findNext: true });
    contents.stopFindInPage('keepSelection');
    assert.strictEqual((await findResult(contents, 'apple', { findNext: true })).activeMatchOrdinal, 3);
    contents.stopFindInPage('clearSelection');
    assert.strictEqual((await findResult(contents, 'apple', { findNext: true })).activeMatchOrdinal, 1);
    // The fourth match is the link's text in the sub-frame: activating it
    // focuses and clicks the link.
    await findResult(contents, 'apple', { forward: false });
    contents.stopFindInPage('activateSelection');
    assert.deepStrictEqual(
        await child.executeJavaScript('[clicks, document.activeElement.id, location.hash]'),
        [1, 'link', '#picked']);
    assert.strictEqual(contents.focusedFrame, child);
    // A kept match can still be activated; after a clear nothing is
    // selected and activating does nothing.
    await findResult(contents, 'apple link');
    contents.stopFindInPage('keepSelection');
    contents.stopFindInPage('activateSelection');
    assert.strictEqual(await child.executeJavaScript('clicks'), 2);
    contents.stopFindInPage('clearSelection');
    contents.stopFindInPage('activateSelection');
    assert.strictEqual(await child.executeJavaScript('clicks'), 2);
    await closeWindow(win);
  });
}

async function focusTests(base) {
  await test('focus and isFocused follow the page and its window', kDeadline, async () => {
    const hidden = await openPage(base, '/field');
    hidden.contents.focus();
    // A page in a hidden window has no focus.
    assert.strictEqual(hidden.contents.isFocused(), false);
    const shown = await openPage(base, '/field', { show: true });
    shown.contents.focus();
    assert.strictEqual(shown.contents.isFocused(), true);
    assert.strictEqual(await shown.contents.mainFrame.executeJavaScript('document.hasFocus()'), true);
    shown.hide();
    assert.strictEqual(shown.contents.isFocused(), false);
    await closeWindow(hidden);
    await closeWindow(shown);
    // Pages in no window: a guest's focus is its embedder's to give.
    for (const [kind, focused] of [['guest', false], ['view', true], ['backgroundPage', true]]) {
      const page = keptPage({ kind, visible: false });
      page.focus();
      assert.strictEqual(page.isFocused(), focused, kind);
      const gone = once(page, 'destroyed');
      page.destroy();
      await gone;
    }
  });

  await test('the focused frame is where an element last took focus; commands go there', kDeadline, async () => {
    const win = await openPage(base, '/focus');
    const contents = win.contents;
    const main = contents.mainFrame;
    const child = main.frames[0];
    assert.strictEqual(contents.focusedFrame, main);
    await child.executeJavaScript("inner.focus(); inner.setSelectionRange(0, 5)");
    assert.strictEqual(contents.focusedFrame, child);
    contents.replace('outer');
    assert.deepStrictEqual(await fieldState(child, 'inner'), ['outer', 5, 5]);
    await main.executeJavaScript('document.getElementById("top").focus()');
    assert.strictEqual(contents.focusedFrame, main);
    contents.replace('top');
    assert.deepStrictEqual(await fieldState(main, 'top'), ['top', 3, 3]);
    assert.deepStrictEqual(await fieldState(child, 'inner'), ['outer', 5, 5]);
    // A sub-frame that goes leaves the main frame focused.
    await child.executeJavaScript('inner.focus()');
    await main.executeJavaScript('document.querySelector("iframe").remove()');
    assert.strictEqual(contents.focusedFrame, main);
    await closeWindow(win);
  });

  await test('copyImageAt copies the source of the image where input lands', kDeadline, async () => {
    const win = await openPage(base, '/image');
    clipboard.writeText('before');
    win.contents.copyImageAt(3, 4);
    await win.contents.mainFrame.executeJavaScript('1');
    assert.strictEqual(clipboard.readText(), `${base}/pictures/cat.png`);
    await closeWindow(win);
  });
}

async function inputTests(base) {
  await test('sendInputEvent reaches the page as DOM events', kDeadline, async () => {
    const win = await openPage(base, '/input');
    const contents = win.contents;
    const main = contents.mainFrame;
    const wheels = controls.recordWheelEventsForTest(contents);
    const keysBefore = [];
    contents.on('before-keyboard-event', (event, input) => keysBefore.push(input.type));
    contents.sendInputEvent({ type: 'mouseDown', x: 4, y: 5, button: 'left', clickCount: 1 });
    contents.sendInputEvent({ type: 'mouseUp', x: 4, y: 5, button: 'left', clickCount: 1 });
    // A wheel turn is a scroll that begins and ends: the page sees two.
    contents.sendInputEvent({ type: 'mouseWheel', x: 4, y: 5, deltaY: -120 });
    // A key down is sent as the raw key down the page's keydown comes of.
    contents.sendInputEvent({ type: 'keyDown', keyCode: 'a' });
    assert.deepStrictEqual(await main.executeJavaScript('seen'), [
      ['mousedown', 0, true], ['mouseup', 0, true], ['click', 0, true],
      ['wheel', 120], ['wheel', 0],
      ['keydown', 'a'],
    ]);
    assert.deepStrictEqual(keysBefore, ['keyDown']);
    // [phase, dispatchType, syntheticPhase, deltaY]: a blocking event that
    // begins the scroll, then a non-blocking one without delta that ends it.
    assert.deepStrictEqual(wheels(), [[1, 0, false, -120], [8, 1, true, 0]]);
    const invalid = /^Error: Invalid input event/;
    for (const description of [{}, { type: 'gestureTap' }, { type: 'mouseDown' }, { type: 'keyDown' }, 'keyDown', 7])
      assert.throws(() => contents.sendInputEvent(description), invalid, JSON.stringify(description));
    await closeWindow(win);
  });

  await test('startDrag needs an icon and files', kDeadline, async () => {
    const win = await openPage(base, '/field');
    const contents = win.contents;
    const icon = nativeImage.createFromBitmap(Buffer.alloc(4 * 4 * 4, 0x80), { width: 4, height: 4 });
    const cases = [
      [{ file: '/tmp/a.txt' }, /^Error: The drag item must have an icon$/],
      [{ files: ['/tmp/a.txt'], icon: null }, /^Error: The drag item must have an icon$/],
      [{ icon }, /^Error: The drag item must name a file \(file\) or files \(files\)$/],
      [{ icon, files: [] }, /^Error: The drag item must name a file \(file\) or files \(files\)$/],
      [{ icon, file: '/tmp/a.txt', files: 'not a list' }, null],
      [{ icon, files: ['/tmp/a.txt', '/tmp/b.txt'] }, null],
      // An empty image drags nothing, whatever the files.
      [{ icon: nativeImage.createEmpty() }, null],
      [{ icon: 5, file: '/tmp/a.txt' }, /^TypeError: The drag item's icon must be a native image or a path to one$/],
    ];
    const before = controls.dragsForTest().length;
    for (const [item, expected] of cases) {
      if (expected)
        assert.throws(() => contents.startDrag(item), expected, JSON.stringify(item));
      else
        contents.startDrag(item);
    }
    // A files value that is no list leaves the single file; a page in no
    // window drags nothing.
    keptPage({ visible: false }).startDrag({ icon, file: '/tmp/c.txt' });
    assert.deepStrictEqual(controls.dragsForTest().slice(before), [
      { files: ['/tmp/a.txt'], name: 'a.txt' },
      { files: ['/tmp/a.txt', '/tmp/b.txt'], name: 'a.txt' },
    ]);
    await closeWindow(win);
  });
}

app.launchedPromise().then(async () => {
  const { base, server } = await startServer();
  try {
    await editingTests(base);
    await findTests(base);
    await focusTests(base);
    await inputTests(base);
  } finally {
    server.close();
  }
  app.lifecycleOperation(process.exitCode ?? 0);
});
