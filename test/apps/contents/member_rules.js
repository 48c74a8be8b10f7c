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
  // savePage(path, saveType)
  ['savePage', [5, 'htmlOnly'], /^TypeError: The first argument \(path\) must be a string$/],
  ['savePage', ['/tmp/page.html'], /^TypeError: The second argument \(saveType\) must be one of "htmlOnly", "htmlComplete" and "mhtml"$/],
  ['savePage', ['/tmp/page.html', 'pdf'], /^TypeError: The second argument \(saveType\) must be one of "htmlOnly", "htmlComplete" and "mhtml"$/],
];
