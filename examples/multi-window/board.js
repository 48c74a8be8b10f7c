'use strict';
// The page's own script, the same in both windows.
const welcomeLine = /** @type {HTMLElement} */ (document.getElementById('welcome'));
const otherLine = /** @type {HTMLElement} */ (document.getElementById('other'));
let windowName = '';

window.board.onWelcome((name) => {
  windowName = name;
  welcomeLine.textContent = `This is the ${name} window.`;
});
window.board.onConnected(() => window.board.tellOther(`Hello from the ${windowName} window!`));
window.board.onOtherSays((text) => { otherLine.textContent = `The other window says: ${text}`; });
// Listeners first, then tell the main script.
window.board.ready();
