'use strict';

// The argument rules of WebContents members, one row each: the member, the
// arguments it is called with and the error it must throw. Every member
// also refuses a receiver that is not a WebContents. test/apps/contents
// runs the table against one live page.
//
// A row: [member, [arguments...], expected error (a RegExp or an Error
// class)].
module.exports = [
  ['loadUrl', ['data:,x', 'options'], /^TypeError: The second argument \(options\) must be an object$/],
  ['loadUrl', [5, {}], /^TypeError: The first argument \(url\) must be a string$/],
  ['equals', [{}], TypeError],
  // Page commands, find in page, input and drags.
  ['findInPage', [5], /^TypeError: The first argument \(text\) must be a string$/],
  ['findInPage', [], /^TypeError: The first argument \(text\) must be a string$/],
  ['findInPage', ['x', 'forward'], /^TypeError: The second argument \(options\) must be an object$/],
  ['findInPage', [''], /^TypeError: The text to find must not be empty$/],
  ['findInPage', ['x'.repeat(4097)], /^TypeError: The text to find must be at most 4096 bytes long/],
  ['stopFindInPage', ['clear'], /^TypeError: The first argument \(action\) must be 'clearSelection', 'keepSelection' or 'activateSelection'$/],
  ['stopFindInPage', [], TypeError],
  ['replace', [], TypeError],
  ['replaceMisspelling', [{}], TypeError],
  ['copyImageAt', [1], TypeError],
  ['copyImageAt', ['1', 2], TypeError],
  ['sendInputEvent', [], TypeError],
  ['startDrag', ['/tmp/file'], /^TypeError: The first argument \(item\) must be an object$/],
  ['startDrag', [{ file: '/tmp/file' }], /^Error: The drag item must have an icon$/],
];
