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
  // Page settings, renderer operations and queries.
  ['setAudioMuted', [], TypeError],
  ['setWindowShortcutsBypassed', [], TypeError],
  ['setFrameRate', ['fast'], TypeError],
  ['setWebRtcIpPolicy', [5], TypeError],
  ['setWebRtcUdpPortRange', [], /^TypeError: The first argument \(range\) must be an object with integer minPort and maxPort$/],
  ['setWebRtcUdpPortRange', [{ minPort: 1, maxPort: 'x' }], /^TypeError: The first argument \(range\) must be an object/],
  ['setWebRtcUdpPortRange', [{ minPort: 1.5, maxPort: 2 }], /^TypeError: The first argument \(range\) must be an object/],
  ['registerCaptureSource', [{}], /^TypeError: The first argument \(requester\) must be a live WebContents$/],
  ['writeRendererDump', [5], /^TypeError: The first argument \(path\) must be a string$/],
  ['setImageAnimationPolicy', [], /^TypeError: The first argument \(policy\) must be a string$/],
  ['setImageAnimationPolicy', ['bogus'], /^TypeError: The image animation policy must be "animate", "animateOnce" or "noAnimation"$/],
  ['enableDeviceEmulation', [], /^TypeError: The first argument \(parameters\) must be an object/],
  ['enableDeviceEmulation', [{ screenPosition: 'tablet' }], /^TypeError: The first argument \(parameters\) must be an object/],
  ['adoptOwnerWindowOf', [{}], /^TypeError: The first argument \(contents\) must be a WebContents or null$/],
  // Frame subscription: an optional boolean, then the callback.
  ['beginFrameSubscription', [], /^TypeError: Not enough arguments\.$/],
  ['beginFrameSubscription', [true], /^TypeError: Not enough arguments\.$/],
  ['beginFrameSubscription', ['yes', () => {}], /^TypeError: Cannot convert the argument at index 0 \(a string\)\.$/],
  ['beginFrameSubscription', [false, 5], /^TypeError: Cannot convert the argument at index 1 \(a number\)\.$/],
  // Zoom.
  ['setZoomLevel', ['1'], /^TypeError: The first argument \(level\) must be a number$/],
  ['setZoomLevel', [], /^TypeError: The first argument \(level\) must be a number$/],
  ['setZoomFactor', [null], /^TypeError: The first argument \(factor\) must be a number$/],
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
  // Guest pages.
  ['attachToEmbedder', [], /^TypeError: The first argument \(embedder\) must be a WebContents$/],
  ['attachToEmbedder', [{}, 1], /^TypeError: The first argument \(embedder\) must be a WebContents$/],
  // savePage(path, saveType)
  ['savePage', [5, 'htmlOnly'], /^TypeError: The first argument \(path\) must be a string$/],
  ['savePage', ['/tmp/page.html'], /^TypeError: The second argument \(saveType\) must be one of "htmlOnly", "htmlComplete" and "mhtml"$/],
  ['savePage', ['/tmp/page.html', 'pdf'], /^TypeError: The second argument \(saveType\) must be one of "htmlOnly", "htmlComplete" and "mhtml"$/],
];
