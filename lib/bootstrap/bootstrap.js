// Runs first in every Node environment of the runtime, before the kind's
// initialisation bundle, as a function of (process, require): `require` is
// Node's loader of its own built-in modules.
'use strict';

// The native side puts the id of the kind's initialisation bundle right after
// the program path; it belongs to the runtime, not to the application, whose
// own arguments follow it.
if (typeof process.argv[1] === 'string' &&
    process.argv[1].startsWith('vornelle/js2c/')) {
  process.argv.splice(1, 1);
}

// Shared by the initialisation bundles: loads the application's entry script
// (a file, or a directory with a package.json or an index.js) as the main
// module, so that require.main and process.mainModule are what the
// application expects.
Object.defineProperty(process, '_vornelleLoadEntry', {
  configurable: true,
  enumerable: false,
  value: function loadEntry(entry) {
    const path = require('path');
    const Module = require('module');
    const resolved = path.resolve(entry);
    process.argv[1] = resolved;
    return Module._load(resolved, null, true);
  },
});

// The first argument after the program that is not a switch, up to "--".
Object.defineProperty(process, '_vornelleEntryArgument', {
  configurable: true,
  enumerable: false,
  value: function entryArgument() {
    for (let i = 1; i < process.argv.length; ++i) {
      const argument = process.argv[i];
      if (argument === '--') return undefined;
      if (!argument.startsWith('-')) return argument;
    }
    return undefined;
  },
});

// Shared by the initialisation bundles: require('vornelle') from any CommonJS
// module gives what `getRuntimeModule` returns (the kind's own module).
Object.defineProperty(process, '_vornelleServeRuntimeModule', {
  configurable: true,
  enumerable: false,
  value: function serveRuntimeModule(getRuntimeModule) {
    const Module = require('module');
    const kRuntimeModuleName = 'vornelle';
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
  },
});
