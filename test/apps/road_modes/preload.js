'use strict';
// The road's preload, the same in every page mode: it gives the page
// `window.road`, a thin pass-through to the page side of require('vornelle').
// With isolation it publishes through the bridge; without it, the preload
// shares the page's window and sets the value there.
const { bridge, messages } = require('vornelle');

const road = {
  request: (channel, ...args) => messages.request(channel, ...args),
  post: (channel, ...args) => messages.post(channel, ...args),
  on: (channel, listener) => {
    messages.on(channel, (_event, ...args) => listener(...args));
  },
};

if (process.contextIsolated)
  bridge.publish('road', road);
else
  window.road = road;
