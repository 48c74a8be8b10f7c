// Runs in each equipped script context of a sandboxed renderer, as a
// function of (binding): the runtime's side of a page without Node. It
// gives the context's lifecycle events to the process object and runs the
// application's preload scripts, before any script of the page.
'use strict';

const runtimeProcess = binding.process;
const v8Util = binding.getNativeModule('vornelle_v8_util');

// The lifecycle events ("loaded", "document-start", "document-end",
// "exit") as listeners of the process object.
const listeners = new Map();
const addListener = (event, listener, once) => {
  if (typeof listener !== 'function')
    throw new TypeError('The listener must be a function.');
  if (!listeners.has(event))
    listeners.set(event, []);
  listeners.get(event).push({ listener, once });
  return runtimeProcess;
};
Object.defineProperties(runtimeProcess, {
  on: { value: (event, listener) => addListener(event, listener, false) },
  once: { value: (event, listener) => addListener(event, listener, true) },
  removeListener: {
    value: (event, listener) => {
      const list = listeners.get(event) || [];
      const at = list.findIndex((entry) => entry.listener === listener);
      if (at >= 0)
        list.splice(at, 1);
      return runtimeProcess;
    },
  },
  _linkedBinding: { value: (name) => binding.getNativeModule(name) },
});
const emit = (event) => {
  const list = (listeners.get(event) || []).slice();
  listeners.set(event, (listeners.get(event) || []).filter((e) => !e.once));
  for (const { listener } of list) {
    try {
      listener();
    } catch (error) {
      console.error(error);
    }
  }
};
v8Util.setHiddenValue(globalThis, 'sandboxLifecycle', emit);

// The main process's messages reach this context through the "onMessage"
// method of the delivery object kept under a hidden key of the global. Until
// the page's message API is built on it, it hands each message to the
// runtime's own listeners of this context.
const deliveryListeners = new Set();
v8Util.setHiddenValue(globalThis, 'messageDelivery', {
  listeners: deliveryListeners,
  onMessage(internal, channel, ports, args) {
    for (const listener of Array.from(deliveryListeners))
      listener(internal, channel, ports, args);
  },
});

// What a sandboxed preload script may require, by name; the page-side
// exports of the runtime join this table as they are built. The runtime's
// native modules stay behind process._linkedBinding.
const preloadModules = new Map();
const preloadRequire = (name) => {
  if (typeof name !== 'string')
    throw new TypeError('The module name must be a string.');
  if (!preloadModules.has(name))
    throw new Error(`Cannot find module '${name}'`);
  return preloadModules.get(name);
};

const { readPreloadScripts } =
    binding.getNativeModule('vornelle_preload_scripts');
for (const { path, source, error } of readPreloadScripts()) {
  if (error !== undefined) {
    console.error(`Unable to load preload script: ${path}\n${error}`);
    continue;
  }
  try {
    const run = binding.compilePreload(
        '(function preload(require, process, global, exports, module) {' +
            source + '\n})',
        path);
    const module = { exports: {} };
    run.call(globalThis, preloadRequire, runtimeProcess, globalThis,
             module.exports,
             module);
  } catch (thrown) {
    console.error(`Unable to load preload script: ${path}`);
    console.error(thrown);
  }
}
