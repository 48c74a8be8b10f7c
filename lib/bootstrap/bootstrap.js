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

// Shared by the initialisation bundles: how Node's loader of ES modules would
// treat files, with the steps its native parts cannot take inside archives.
// `formatOf(file)` is a file's format ('module' for .mjs, and for .js under a
// package.json whose "type" is "module"; 'commonjs' for .cjs and other .js;
// 'json'; null otherwise). `resolveArchivedFile(specifier, parentURL)`
// resolves a specifier that names a file inside an archive (a resolution
// record for the loader, or null for Node's own resolver).
//
// Node's loader of ES modules resolves and reads files itself, through calls
// the archive layer cannot reach (its stat and package.json reader are
// native), so the runtime resolves files inside archives first.
Object.defineProperty(process, '_vornelleModuleFormats', {
  configurable: true,
  enumerable: false,
  value: (() => {
    // The path of a file: URL or a relative or absolute path specifier read
    // against `parentURL`, when it lies inside an archive; null otherwise.
    function archivedFileOf(specifier, parentURL) {
      const { URL, fileURLToPath } = require('url');
      let url;
      try {
        if (specifier.startsWith('file:'))
          url = new URL(specifier);
        else if (/^\.{0,2}\//.test(specifier) &&
                 typeof parentURL === 'string' && parentURL.startsWith('file:'))
          url = new URL(specifier, parentURL);
        else
          return null;
        const file = fileURLToPath(url);
        if (!/\.vpak/i.test(file))
          return null;
        const split =
            process._linkedBinding('vornelle_archive').splitPath(file);
        if (!split || split.inVpak !== true || split.filePath === '')
          return null;
        return { file, url };
      } catch {
        // Node's resolver reports what is wrong with the specifier.
        return null;
      }
    }

    function moduleError(code, message) {
      const error = new Error(message);
      error.code = code;
      return error;
    }

    // The format of a file as Node's loader names it: by extension, and for .js
    // by the "type" of the nearest package.json.
    function formatOf(file) {
      switch (require('path').extname(file)) {
        case '.mjs':
          return 'module';
        case '.cjs':
          return 'commonjs';
        case '.json':
          return 'json';
        case '.js':
          return packageTypeOf(file) === 'module' ? 'module' : 'commonjs';
        default:
          return null;
      }
    }

    // The "type" of the nearest package.json above `file` ('none' without
    // one), read by Node's reader (archive-aware, see vpak_fs.js); a
    // package.json that is not valid JSON throws its error.
    function packageTypeOf(file) {
      const { readPackageScope } =
          require('internal/modules/package_json_reader');
      const scope = readPackageScope(file);
      return (scope && scope.data && scope.data.type) || 'none';
    }

    // How an ES module inside an archive resolves: as Node's resolver would on
    // a folder (the file as named, no extension searched, no folder imports),
    // with the archive's own stat and real paths.
    function resolveInArchive(archived, parentURL) {
      const { fileURLToPath, pathToFileURL } = require('url');
      const fs = require('fs');
      let stat = null;
      try {
        stat = fs.statSync(archived.file);
      } catch {
        // Not there: reported below.
      }
      let from = '';
      if (typeof parentURL === 'string') {
        from = ` imported from ${parentURL.startsWith('file:') ?
                                   fileURLToPath(parentURL) : parentURL}`;
      }
      if (!stat) {
        throw moduleError('ERR_MODULE_NOT_FOUND',
                          `Cannot find module '${archived.file}'${from}`);
      }
      if (stat.isDirectory()) {
        throw moduleError('ERR_UNSUPPORTED_DIR_IMPORT',
                          `Directory import '${archived.file}' is not ` +
                          `supported resolving ES modules${from}`);
      }
      const real = fs.realpathSync(archived.file);
      const url = pathToFileURL(real);
      url.search = archived.url.search;
      url.hash = archived.url.hash;
      return { __proto__: null, url: url.href, format: formatOf(real) };
    }

    return {
      formatOf,
      resolveArchivedFile(specifier, parentURL) {
        const archived = archivedFileOf(specifier, parentURL);
        return archived ? resolveInArchive(archived, parentURL) : null;
      },
    };
  })(),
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
