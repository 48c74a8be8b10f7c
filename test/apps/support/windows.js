'use strict';
// Closes a test's window and waits until its page is gone, so the next case
// starts without it (a window already destroyed is left as it is).
const { once } = require('events');

async function closeWindow(win) {
  if (win.isDestroyed())
    return;
  const gone = once(win.contents, 'destroyed');
  win.destroy();
  await gone;
}

module.exports = { closeWindow };
