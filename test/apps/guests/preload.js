// The guest pages' preload: each document tells its host it is there.
'use strict';

const { messages } = require('vornelle');

window.addEventListener('DOMContentLoaded', () => {
  messages.postToHost('guest-ready', new URL(document.URL).pathname);
});
