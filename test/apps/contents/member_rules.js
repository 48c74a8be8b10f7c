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
  // Guest pages.
  ['attachToEmbedder', [], /^TypeError: The first argument \(embedder\) must be a WebContents$/],
  ['attachToEmbedder', [{}, 1], /^TypeError: The first argument \(embedder\) must be a WebContents$/],
];
