// Starts the Node environment of a renderer whose pages use Node or of its
// worker threads (lib/worker/worker_init.js links here), as a function of
// (process, require): the global scope gets a `require` relative to the cwd.
'use strict';

delete process._vornelleLoadEntry;
const serveRuntimeModule = process._vornelleServeRuntimeModule;
delete process._vornelleEntryArgument;
delete process._vornelleServeRuntimeModule;
delete process._vornelleModuleFormats;

const Module = require('module');
const path = require('path');
Object.defineProperty(globalThis, 'require', {
  configurable: true,
  enumerable: false,
  writable: true,
  value: Module.createRequire(path.join(process.cwd(), 'index.js')),
});

// The main process's messages reach this context through the "onMessage"
// method of the delivery object kept under a hidden key of the global, which
// hands each message to the runtime's own listeners of this context (the
// page-side module's among them, once it is made).
if (process.type === 'renderer') {
  const v8Util = process._linkedBinding('vornelle_v8_util');
  const listeners = new Set();
  v8Util.setHiddenValue(globalThis, 'messageDelivery', {
    listeners,
    onMessage(internal, channel, ports, args) {
      for (const listener of Array.from(listeners))
        listener(internal, channel, ports, args);
    },
  });
}

// require('vornelle') in a page or preload with Node: the runtime's page-side
// module, made on the first require, then the same object for every caller.
if (process.type === 'renderer') {
  let runtimeModule;
  const getRuntimeModule = () => {
    if (!runtimeModule) {
      runtimeModule = process._linkedBinding('vornelle_page_runtime')
                          .createPageRuntime({
                            linkedBinding: (name) => process._linkedBinding(name),
                            contextIsolated: process.contextIsolated === true,
                          });
    }
    return runtimeModule;
  };
  serveRuntimeModule(getRuntimeModule);
}

// A page's environment: the application's preload scripts run now, before
// any script of the page, then the frame's document may load.
if (process.type === 'renderer') {
  const { readPreloadScripts } =
      process._linkedBinding('vornelle_preload_scripts');
  for (const { path: preloadPath, error } of readPreloadScripts()) {
    // A preload that cannot be read is one line; the page loads without it.
    if (error !== undefined) {
      console.error(`Unable to load preload script: ${preloadPath}: ${error}`);
      continue;
    }
    try {
      Module._load(preloadPath);
    } catch (error) {
      console.error(`Unable to load preload script: ${preloadPath}`);
      console.error(error);
    }
  }
  if (typeof process.appCodeLoaded === 'function')
    process.appCodeLoaded();
}
