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
// module gives what `getRuntimeModule` returns (the kind's own module). With
// `esModules`, import ... from 'vornelle' does too: every export of the
// CommonJS module as a named export (the same objects), the module itself as
// the default export. A module's bindings are set when it is evaluated, so
// the exports the CommonJS module makes on first read are made when an ES
// module first imports it; require() keeps them lazy. `resolveFile`
// (specifier, parentURL) may resolve a specifier first (a resolution record,
// or null for Node's own). Returns Node's loader of ES modules when it was
// hooked, else null (an embedding without it, or no `esModules`).
Object.defineProperty(process, '_vornelleServeRuntimeModule', {
  configurable: true,
  enumerable: false,
  value: function serveRuntimeModule(getRuntimeModule,
                                     { esModules = false, resolveFile } = {}) {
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
    if (!esModules)
      return null;
    let loader;
    try {
      loader = require('internal/process/esm_loader').esmLoader;
    } catch {
      return null;
    }
    // The URL the runtime's module has in the ES module graph.
    const kRuntimeModuleURL = 'vornelle:runtime';
    const runtimeModuleSource = () => {
      let names = [];
      try {
        names = Object.keys(getRuntimeModule());
      } catch {
        // A process without the kind's modules: only the default export.
      }
      return `import { createRequire } from 'node:module';
const runtime = createRequire(${JSON.stringify(process.execPath)})(
    ${JSON.stringify(kRuntimeModuleName)});
export const { ${names.join(', ')} } = runtime;
export default runtime;
`;
    };
    const defaultResolve = loader.defaultResolve;
    loader.defaultResolve = function resolve(specifier, parentURL, ...rest) {
      if (specifier === kRuntimeModuleName)
        return { __proto__: null, url: kRuntimeModuleURL, format: 'module' };
      const resolved = resolveFile ? resolveFile(specifier, parentURL) : null;
      if (resolved)
        return resolved;
      return defaultResolve.call(this, specifier, parentURL, ...rest);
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
    return loader;
  },
});
