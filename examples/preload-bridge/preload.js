'use strict';
// Runs in the page's renderer before the page's own scripts, in a world of
// its own. bridge.publish makes `window.greeter` for the page: a frozen
// object whose functions call back into this world.
const { bridge, messages } = require('vornelle');

bridge.publish('greeter', {
  // A promise of the main script's answer; it crosses to the page as a
  // promise of the page's own world.
  greet: (/** @type {string} */ name) => messages.request('greeter:greet', name),
});
