'use strict';
// The page's own script: it sees only what the preload published.
const answerLine = /** @type {HTMLElement} */ (document.getElementById('answer'));

window.greeter.greet('newcomer').then(
  (text) => { answerLine.textContent = text; },
  (error) => { answerLine.textContent = `The main script could not answer: ${error.message}`; });
