// Starts a utility process's Node environment, as a function of
// (process, require): makes require('vornelle') (the parent port, message
// ports and the net module) and loads the entry script the process was
// started with.
'use strict';

const loadEntry = process._vornelleLoadEntry;
const entry = process._vornelleEntryArgument();
delete process._vornelleLoadEntry;
const serveRuntimeModule = process._vornelleServeRuntimeModule;
const moduleFormats = process._vornelleModuleFormats;
delete process._vornelleEntryArgument;
delete process._vornelleServeRuntimeModule;
delete process._vornelleModuleFormats;

const Module = require('module');
const path = require('path');
const { pathToFileURL } = require('url');
const { EventEmitter } = require('events');

// The runtime's module of a utility process, made on the first
// require('vornelle'), then the same object for every caller.
let runtimeModule;
function getRuntimeModule() {
  if (runtimeModule)
    return runtimeModule;
  process._linkedBinding('vornelle_event_emitter')
      .setEventEmitterPrototype(EventEmitter.prototype);
  const { createPortPair, PortEnd } = process._linkedBinding('vornelle_ports');
  const binding = process._linkedBinding('vornelle_parent_port');

  // The parent port: paused until start(), which the first "message"
  // listener calls itself.
  class ParentPort extends EventEmitter {
    postMessage(message, transfer) {
      if (arguments.length === 0)
        return binding.postMessage();
      if (arguments.length === 1)
        return binding.postMessage(message);
      return binding.postMessage(message, transfer);
    }
    start() {
      binding.start();
    }
    pause() {
      binding.pause();
    }
  }
  const parentPort = new ParentPort();
  parentPort.on('newListener', (name) => {
    if (name === 'message' && parentPort.listenerCount('message') === 0)
      process.nextTick(() => binding.start());
  });
  binding.setEmitter(parentPort);
  // The net module, made on first use: its requests go through the URL
  // loader factory the main process bound for this process.
  let net;
  const exports = { parentPort, createPortPair, PortEnd };
  Object.defineProperty(exports, 'net', {
    enumerable: true,
    get() {
      if (!net)
        net = process._linkedBinding('vornelle_net').createScriptModule(require);
      return net;
    },
  });
  runtimeModule = Object.freeze(exports);
  return runtimeModule;
}

// require('vornelle'), and import ... from 'vornelle' in the ES modules of
// the process (its ES module entry, and import()); files inside archives are
// resolved before Node's resolver.
const moduleLoader = serveRuntimeModule(getRuntimeModule, {
  esModules: true,
  resolveFile: moduleFormats.resolveArchivedFile,
});

// An entry that fails to load is an uncaught exception of the process, as
// one thrown later is: the process's "uncaughtException" listeners see it,
// and without one its error goes to standard error and the process exits
// with code 1. The error is thrown again from the next tick, outside this
// bundle, whose caller would otherwise swallow it.
function failLoad(error) {
  process.nextTick(() => { throw error; });
}

// Runs the entry script as Node would: an ES module (.mjs, or .js under a
// package.json whose "type" is "module", inside archives too) through Node's
// loader of ES modules, anything else (.cjs, other .js) as CommonJS.
function runEntry(file) {
  const resolved = Module._findPath(path.resolve(file), null, true);
  if (moduleLoader === null || !resolved ||
      moduleFormats.formatOf(resolved) !== 'module') {
    loadEntry(file);
    return;
  }
  process.argv[1] = resolved;
  moduleLoader.import(pathToFileURL(resolved).href, undefined,
                      { __proto__: null }).catch(failLoad);
}

if (entry !== undefined) {
  try {
    runEntry(entry);
  } catch (error) {
    failLoad(error);
  }
}
