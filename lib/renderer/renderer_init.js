// Starts the Node environment of a renderer whose pages use Node, as a
// function of (process, require): gives the page's global scope a `require`
// that resolves from the working directory.
'use strict';

delete process._vornelleLoadEntry;
delete process._vornelleEntryArgument;

const Module = require('module');
const path = require('path');
Object.defineProperty(globalThis, 'require', {
  configurable: true,
  enumerable: false,
  writable: true,
  value: Module.createRequire(path.join(process.cwd(), 'index.js')),
});
