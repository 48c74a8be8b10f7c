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
// method of the delivery object kept under a hidden key of the global, which
// hands each message to the runtime's own listeners of this context (the
// page-side module's among them, once it is made).
const deliveryListeners = new Set();
v8Util.setHiddenValue(globalThis, 'messageDelivery', {
  listeners: deliveryListeners,
  onMessage(internal, channel, ports, args) {
    for (const listener of Array.from(deliveryListeners))
      listener(internal, channel, ports, args);
  },
});

// What a sandboxed preload script may require, by name, each made on its
// first require: 'vornelle', the runtime's page-side module. The runtime's
// native modules stay behind process._linkedBinding.
const preloadModules = new Map([
  ['vornelle', () => binding.getNativeModule('vornelle_page_runtime')
                         .createPageRuntime({
                           linkedBinding: (name) => binding.getNativeModule(name),
                           contextIsolated: runtimeProcess.contextIsolated === true,
                         })],
]);
const madeModules = new Map();
const preloadRequire = (name) => {
  if (typeof name !== 'string')
    throw new TypeError('The module name must be a string.');
  if (!preloadModules.has(name))
    throw new Error(`Cannot find module '${name}'`);
  if (!madeModules.has(name))
    madeModules.set(name, preloadModules.get(name)());
  return madeModules.get(name);
};

const { readPreloadScripts } =
    binding.getNativeModule('vornelle_preload_scripts');
for (const { path, source, error } of readPreloadScripts()) {
  if (error !== undefined) {
    console.error(`Unable to load preload script: ${path}: ${error}`);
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
