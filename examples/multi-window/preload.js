'use strict';
// Publishes `window.board` for the page: its posts to the main script, and
// the port to the other window once the main script hands it over.
const { bridge, messages } = require('vornelle');

/** @type {MessagePort | null} */
let port = null;
/** @type {((text: string) => void)[]} */
const otherSaysListeners = [];
/** @type {(() => void)[]} */
const connectedListeners = [];

// The port arrives with the message's ports; it stays in this world, and
// the page uses it through the functions below.
messages.on('board:port', (event) => {
  port = event.ports[0];
  port.onmessage = (message) => {
    for (const listener of otherSaysListeners)
      listener(String(message.data));
  };
  for (const listener of connectedListeners)
    listener();
});

bridge.publish('board', {
  ready: () => messages.post('board:ready'),
  onWelcome: (/** @type {(name: string) => void} */ listener) => {
    messages.on('board:welcome', (_event, name) => listener(String(name)));
  },
  onConnected: (/** @type {() => void} */ listener) => { connectedListeners.push(listener); },
  onOtherSays: (/** @type {(text: string) => void} */ listener) => {
    otherSaysListeners.push(listener);
  },
  tellOther: (/** @type {string} */ text) => {
    if (port === null)
      throw new Error('The other window is not connected yet');
    port.postMessage(text);
  },
});
