// Starts a utility process's Node environment, as a function of
// (process, require): makes require('vornelle') (the parent port, message
// ports and the net module) and loads the entry script the process was
// started with.
'use strict';

const loadEntry = process._vornelleLoadEntry;
const entry = process._vornelleEntryArgument();
delete process._vornelleLoadEntry;
delete process._vornelleEntryArgument;

const Module = require('module');
const path = require('path');
const { pathToFileURL } = require('url');
const { EventEmitter } = require('events');

// The name applications require the runtime's module by.
const kRuntimeModuleName = 'vornelle';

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

const originalResolveFilename = Module._resolveFilename;
Module._resolveFilename = function resolveFilename(request, ...rest) {
  if (request === kRuntimeModuleName)
    return kRuntimeModuleName;
  return originalResolveFilename.call(this, request, ...rest);
};
const originalLoad = Module._load;
Module._load = function load(request, ...rest) {
  if (request === kRuntimeModuleName)
    return getRuntimeModule();
  return originalLoad.call(this, request, ...rest);
};

// import ... from 'vornelle' in the ES modules of the process (through
// import()): every export of the CommonJS module as a named export (the same
// objects), the module itself as the default export. `net` is made when an
// ES module first imports the runtime's module, as a module's bindings are
// set when it is evaluated.
const kRuntimeModuleURL = 'vornelle:runtime';
function runtimeModuleSource() {
  return `import { createRequire } from 'node:module';
const runtime = createRequire(${JSON.stringify(process.execPath)})(
    ${JSON.stringify(kRuntimeModuleName)});
export const { ${Object.keys(getRuntimeModule()).join(', ')} } = runtime;
export default runtime;
`;
}

// Node's loader of ES modules, or null in an embedding without one.
function getModuleLoader() {
  try {
    return require('internal/process/esm_loader').esmLoader;
  } catch {
    return null;
  }
}

function hookModuleLoader(loader) {
  const defaultResolve = loader.defaultResolve;
  loader.defaultResolve = function resolve(specifier, ...rest) {
    if (specifier === kRuntimeModuleName)
      return { __proto__: null, url: kRuntimeModuleURL, format: 'module' };
    return defaultResolve.call(this, specifier, ...rest);
  };
  const load = loader.load;
  loader.load = async function loadModule(url, ...rest) {
    if (url === kRuntimeModuleURL) {
      return {
        __proto__: null,
        format: 'module',
        responseURL: url,
        source: runtimeModuleSource(),
      };
    }
    return load.call(this, url, ...rest);
  };
}
const moduleLoader = getModuleLoader();
if (moduleLoader)
  hookModuleLoader(moduleLoader);

// An entry that fails to load is an uncaught exception of the process, as
// one thrown later is: the process's "uncaughtException" listeners see it,
// and without one its error goes to standard error and the process exits
// with code 1. The error is thrown again from the next tick, outside this
// bundle, whose caller would otherwise swallow it.
function failLoad(error) {
  process.nextTick(() => { throw error; });
}

// Runs the entry script: an .mjs file through Node's loader of ES modules,
// anything else as CommonJS.
function runEntry(file) {
  const resolved = path.resolve(file);
  if (moduleLoader === null || path.extname(resolved) !== '.mjs') {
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
