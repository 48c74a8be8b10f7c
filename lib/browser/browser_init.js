// Starts the main process's Node environment, as a function of
// (process, require): finds the application, makes require('vornelle') and
// import ... from 'vornelle' give the runtime's module, takes the
// application's name and version from its package.json and runs its main
// script, as CommonJS or as an ES module. Reporting that the application's
// code has loaded ends the main process's wait for it.
'use strict';

const loadEntry = process._vornelleLoadEntry;
const entryArgument = process._vornelleEntryArgument();
delete process._vornelleLoadEntry;
const serveRuntimeModule = process._vornelleServeRuntimeModule;
const moduleFormats = process._vornelleModuleFormats;
delete process._vornelleEntryArgument;
delete process._vornelleServeRuntimeModule;
delete process._vornelleModuleFormats;

const fs = require('fs');
const path = require('path');
const Module = require('module');
const { EventEmitter } = require('events');

// The application search list beside the executable's resources, as the
// native side publishes it on the global object (cut to the archive alone
// when the application may load only from it).
const kSearchListKey = 'appSearchPaths';
const kDefaultSearchList = ['app.vpak', 'app', 'default_app.vpak'];
// Set when the build lets the application load only from the archive of the
// search list: a command-line argument then never names the application.
const kOnlyLoadVpakKey = 'appSearchPathsOnlyLoadVpak';

// A value the native side published on the global object; undefined when
// there is none (a main process started without it).
function readPublishedValue(key) {
  try {
    const v8Util = process._linkedBinding('vornelle_v8_util');
    return v8Util.getHiddenValue(globalThis, key);
  } catch {
    return undefined;
  }
}

// Reads the application search list; the defaults when it cannot be read.
function readSearchList() {
  const list = readPublishedValue(kSearchListKey);
  if (Array.isArray(list) && list.every((name) => typeof name === 'string'))
    return list;
  return kDefaultSearchList;
}

function onlyLoadsFromArchive() {
  return readPublishedValue(kOnlyLoadVpakKey) === true;
}

// Whether `candidate` is an archive file (not a folder named like one).
function isArchiveFile(candidate) {
  try {
    const split = process._linkedBinding('vornelle_archive').splitPath(candidate);
    return split.inVpak === true && split.filePath === '';
  } catch {
    return false;
  }
}

// The search list to look through. When the application may load only from
// the archive, entries that are not archive files do not count: a folder
// named like the archive would escape the archive's integrity checks.
function searchListFor(onlyArchive, resourcesPath) {
  const list = readSearchList();
  if (!onlyArchive || typeof resourcesPath !== 'string')
    return list;
  return list.filter((name) => isArchiveFile(path.join(resourcesPath, name)));
}

function statOrNull(candidate) {
  try {
    return fs.statSync(candidate);
  } catch {
    return null;
  }
}

// The package.json of `folder` as an object, null when the folder has none.
// A package.json that cannot be read or is not a JSON object throws an Error
// that names it.
function readPackageJson(folder) {
  const file = path.join(folder, 'package.json');
  let text;
  try {
    text = fs.readFileSync(file, 'utf8');
  } catch (error) {
    if (error && (error.code === 'ENOENT' || error.code === 'ENOTDIR'))
      return null;
    throw new Error(`Cannot read ${file}: ${error.message}`);
  }
  let parsed;
  try {
    parsed = JSON.parse(text);
  } catch (error) {
    throw new Error(`${file} is not valid JSON: ${error.message}`);
  }
  if (parsed === null || typeof parsed !== 'object' || Array.isArray(parsed))
    throw new Error(`${file} does not hold a JSON object`);
  return parsed;
}

// The application in `candidate` (a folder, or a script file when
// `allowScript`), or null when there is none there. A folder's main script is
// its package.json's "main" (resolved as require() would, so "index" and
// folders work) or its index.js.
function applicationAt(candidate, allowScript) {
  const stat = statOrNull(candidate);
  if (!stat)
    return null;
  if (!stat.isDirectory()) {
    if (!allowScript)
      return null;
    return { root: path.dirname(candidate), main: candidate, packageJson: null };
  }
  const packageJson = readPackageJson(candidate);
  let main = candidate;
  if (packageJson && packageJson.main !== undefined) {
    if (typeof packageJson.main !== 'string' || packageJson.main === '') {
      throw new Error(
          `"main" of ${path.join(candidate, 'package.json')} is not a path`);
    }
    main = path.resolve(candidate, packageJson.main);
  }
  return { root: candidate, main, packageJson };
}

// Finds the application: the argument given on the command line (a folder
// with a package.json and its main script, a folder with an index.js, or a
// script file), else the first entry of the search list that is a folder in
// the resources folder beside the executable (archives read as folders; the
// list ends with the default app's archive). Returns { root, main,
// packageJson } or null when nothing can be found; throws an Error for an
// application that is there but broken.
function findApplication(argument, resourcesPath, searchList) {
  if (argument !== undefined) {
    const candidate = path.resolve(argument);
    const application = applicationAt(candidate, true);
    if (!application)
      throw new Error(`Cannot find the application at ${candidate}`);
    return application;
  }
  if (typeof resourcesPath !== 'string' || resourcesPath === '')
    return null;
  for (const name of searchList) {
    const application = applicationAt(path.join(resourcesPath, name), false);
    if (application)
      return application;
  }
  return null;
}

// The runtime's module: made on the first require('vornelle') (or when the
// application's identity is set), then the same object for every caller.
let runtimeModule;
function getRuntimeModule() {
  if (runtimeModule)
    return runtimeModule;
  // The native application object's class inherits from EventEmitter once
  // its prototype is known; the prototype must be set before the first
  // native object exists.
  const emitterBinding = process._linkedBinding('vornelle_event_emitter');
  emitterBinding.setEventEmitterPrototype(EventEmitter.prototype);
  const { app } = process._linkedBinding('vornelle_app');
  EventEmitter.call(app);
  makeLaunchedPromiseThenable(app);
  // The other members are made on their first read (their native modules
  // initialised then): an application that only quits once launched pays
  // for none of them. Their names are listed all the same.
  const ports = firstReadOf(() => process._linkedBinding('vornelle_ports'));
  const utilityBinding =
      firstReadOf(() => process._linkedBinding('vornelle_utility_process'));
  const tracing = firstReadOf(
      () => Object.freeze({ ...process._linkedBinding('vornelle_tracing') }));
  const updater = firstReadOf(() => {
    const { updater } = process._linkedBinding('vornelle_auto_updater');
    EventEmitter.call(updater);
    return updater;
  });
  const crashReporter = firstReadOf(() => Object.freeze(
      { ...process._linkedBinding('vornelle_crash_reporter') }));
  // The net module's script (and Node's stream modules it builds on) runs on
  // the first read of `net`: an application that makes no request never
  // pays for it.
  const net = firstReadOf(
      () => process._linkedBinding('vornelle_net').createScriptModule(require));
  const clipboard = firstReadOf(() => process._linkedBinding('vornelle_clipboard'));
  const nativeImage = firstReadOf(
      () => process._linkedBinding('vornelle_native_image').nativeImage);
  const shell = firstReadOf(() => process._linkedBinding('vornelle_shell'));
  const nativeTheme = firstReadOf(() => {
    const { nativeTheme } = process._linkedBinding('vornelle_native_theme');
    EventEmitter.call(nativeTheme);
    return nativeTheme;
  });
  // The classes of views, windows, pages and frames, and the messages with
  // the pages, are made together on the first read of any of them: the
  // messages module adds its members to the pages' prototypes before the
  // first page exists, and the subclasses need their bases.
  const pages = firstReadOf(() => {
    const View = makeViewClass('View', process._linkedBinding('vornelle_view'),
                               'createView');
    const ImageView = makeViewClass(
        'ImageView', process._linkedBinding('vornelle_image_view'),
        'createImageView', View);
    const Window = makeWindowClass(process._linkedBinding('vornelle_window'));
    const WebContents =
        makeWebContentsClass(process._linkedBinding('vornelle_web_contents'));
    const WebFrame =
        makeWebFrameClass(process._linkedBinding('vornelle_web_frame'));
    // The application's messages with its pages (lib/browser/main_messages.js).
    const messages = process._linkedBinding('vornelle_web_contents')
                         .createMessagesModule(require)({ WebContents, WebFrame });
    const WebContentsView = makeWebContentsViewClass(
        process._linkedBinding('vornelle_web_contents_view'), View);
    const BrowsingWindow = makeBrowsingWindowClass(
        process._linkedBinding('vornelle_browsing_window'), Window,
        WebContentsView);
    return {
      View, ImageView, Window, WebContents, WebFrame, messages, WebContentsView,
      BrowsingWindow,
    };
  });
  // The menu classes' script runs on the first read of Menu or MenuItem, as
  // net's does.
  const menus = firstReadOf(
      () => process._linkedBinding('vornelle_menu')
                .createScriptModule(require,
                                    process._linkedBinding('vornelle_window')));
  runtimeModule = Object.freeze({
    app,
    get clipboard() { return clipboard(); },
    get nativeImage() { return nativeImage(); },
    get shell() { return shell(); },
    get createPortPair() { return ports().createPortPair; },
    get PortEnd() { return ports().PortEnd; },
    createScreen: () => {
      const screen = process._linkedBinding('vornelle_screen').createScreen();
      EventEmitter.call(screen);
      holdScreensWhileListened(Object.getPrototypeOf(screen));
      return screen;
    },
    get nativeTheme() { return nativeTheme(); },
    createUtilityProcess: makeUtilityProcessFactory(utilityBinding),
    get UtilityProcess() { return utilityBinding().UtilityProcess; },
    get Window() { return pages().Window; },
    get BrowsingWindow() { return pages().BrowsingWindow; },
    get View() { return pages().View; },
    get ImageView() { return pages().ImageView; },
    get WebContentsView() { return pages().WebContentsView; },
    get WebContents() { return pages().WebContents; },
    get WebFrame() { return pages().WebFrame; },
    get messages() { return pages().messages; },
    get Menu() { return menus().Menu; },
    get MenuItem() { return menus().MenuItem; },
    get crashReporter() { return crashReporter(); },
    get net() { return net(); },
    get tracing() { return tracing(); },
    get updater() { return updater(); },
  });
  return runtimeModule;
}

// A getter of what `make` gives, made on the first call and the same after.
function firstReadOf(make) {
  let made = false;
  let value;
  return () => {
    if (!made) {
      value = make();
      made = true;
    }
    return value;
  };
}

// app.launchedPromise is a method; read as a property it is the promise
// too: `app.launchedPromise.then(...)` and `await app.launchedPromise` work
// as `app.launchedPromise().then(...)` does.
function makeLaunchedPromiseThenable(app) {
  const nativeLaunchedPromise = app.launchedPromise;
  if (typeof nativeLaunchedPromise !== 'function')
    return;
  const launchedPromise = {
    launchedPromise() {
      return Reflect.apply(nativeLaunchedPromise, this, []);
    },
  }.launchedPromise;
  const promise = () => Promise.resolve(Reflect.apply(nativeLaunchedPromise, app, []));
  for (const name of ['then', 'catch', 'finally']) {
    Object.defineProperty(launchedPromise, name, {
      value: {
        [name](...args) {
          const launched = promise();
          return Reflect.apply(launched[name], launched, args);
        },
      }[name],
      writable: true,
      configurable: true,
    });
  }
  Object.defineProperty(app, 'launchedPromise', {
    value: launchedPromise, writable: true, configurable: true, enumerable: true,
  });
}

// The events a screen emits when the desktop's displays change.
const kDisplayEvents = ['display-added', 'display-removed', 'display-metrics-changed'];
// Screens with a listener for a display event. A screen is often reachable
// only through its own listeners (createScreen().on(...) or a pending
// once()), and its wrapper is held weakly: without this set the collector
// takes it, listeners and all, and later display changes reach nobody.
const listenedScreens = new Set();
let screenPrototypeWithHold;

function updateScreenHold(screen) {
  if (kDisplayEvents.some((name) => screen.listenerCount(name) > 0))
    listenedScreens.add(screen);
  else
    listenedScreens.delete(screen);
}

// Makes the listener methods of the screens' prototype keep the set up to
// date. Every way a listener comes or goes passes through them, a once()
// listener's own removal included.
function holdScreensWhileListened(prototype) {
  if (screenPrototypeWithHold === prototype)
    return;
  screenPrototypeWithHold = prototype;
  const methods = ['addListener', 'on', 'prependListener', 'once',
                   'prependOnceListener', 'removeListener', 'off',
                   'removeAllListeners'];
  for (const name of methods) {
    const base = EventEmitter.prototype[name];
    Object.defineProperty(prototype, name, {
      value: {
        [name](...args) {
          const result = Reflect.apply(base, this, args);
          updateScreenHold(this);
          return result;
        },
      }[name],
      writable: true,
      configurable: true,
    });
  }
}

// Window: `new Window(options)` makes the native window object (an
// EventEmitter), whose prototype is this class's; the register's lookups are
// its static functions. A subclass's instances get the subclass's prototype.
function makeWindowClass(binding) {
  const nativePrototype = binding.Window.prototype;
  function Window(options) {
    if (new.target === undefined)
      throw new TypeError("Class constructor Window cannot be invoked without 'new'");
    const window = binding.createWindow(options);
    EventEmitter.call(window);
    if (new.target !== Window)
      Object.setPrototypeOf(window, new.target.prototype);
    return window;
  }
  Window.prototype = nativePrototype;
  Object.defineProperty(nativePrototype, 'constructor', {
    value: Window, writable: true, configurable: true,
  });
  Window.fromId = (id) => binding.fromId(id);
  Window.getAllWindows = () => binding.getAllWindows();
  return Window;
}

// WebFrame: frames come from pages and from the lookups, never from `new`.
function makeWebFrameClass(binding) {
  const { WebFrame } = binding;
  for (const name of ['fromIds', 'findByIds', 'findByFrameTreeNodeId']) {
    Object.defineProperty(WebFrame, name, {
      value: binding[name], writable: true, configurable: true,
    });
  }
  return WebFrame;
}

// WebContents: `new WebContents(options)` makes a page (the native object,
// an EventEmitter); the lookups are its static functions.
function makeWebContentsClass(binding) {
  const nativePrototype = binding.WebContents.prototype;
  function WebContents(options) {
    if (new.target === undefined)
      throw new TypeError("Class constructor WebContents cannot be invoked without 'new'");
    const contents = binding.createWebContents(options);
    EventEmitter.call(contents);
    if (new.target !== WebContents)
      Object.setPrototypeOf(contents, new.target.prototype);
    return contents;
  }
  WebContents.prototype = nativePrototype;
  Object.defineProperty(nativePrototype, 'constructor', {
    value: WebContents, writable: true, configurable: true,
  });
  WebContents.fromId = (id) => binding.fromId(id);
  WebContents.fromFrame = (frame) => binding.fromFrame(frame);
  WebContents.fromDevToolsTargetId = (id) => binding.fromDevToolsTargetId(id);
  WebContents.getAllWebContents = () => binding.getAllWebContents();
  return WebContents;
}

// WebContentsView: a View showing a page, made from { page, contents }.
function makeWebContentsViewClass(binding, View) {
  const nativePrototype = binding.WebContentsView.prototype;
  function WebContentsView(options) {
    if (new.target === undefined)
      throw new TypeError("Class constructor WebContentsView cannot be invoked without 'new'");
    const view = binding.createWebContentsView(options);
    EventEmitter.call(view);
    // The page's own object was made natively: it becomes an emitter here.
    const { contents } = view;
    if (contents && !Object.prototype.hasOwnProperty.call(contents, '_events'))
      EventEmitter.call(contents);
    if (new.target !== WebContentsView)
      Object.setPrototypeOf(view, new.target.prototype);
    return view;
  }
  WebContentsView.prototype = nativePrototype;
  Object.defineProperty(nativePrototype, 'constructor', {
    value: WebContentsView, writable: true, configurable: true,
  });
  Object.setPrototypeOf(nativePrototype, View.prototype);
  Object.setPrototypeOf(WebContentsView, View);
  return WebContentsView;
}

// BrowsingWindow: a Window whose content is a page. `options.page` are the
// page's options; `options.contents` shows an existing WebContents instead
// of making one. `win.contents` is the page's WebContents.
function makeBrowsingWindowClass(binding, Window, WebContentsView) {
  const views = new WeakMap();
  class BrowsingWindow extends Window {
    constructor(options) {
      let windowOptions = options;
      let page;
      let contents;
      if (options !== null && typeof options === 'object' && !Array.isArray(options)) {
        ({ contents, ...windowOptions } = options);
        page = { ...(typeof options.page === 'object' && options.page !== null ? options.page : {}) };
        // The page shows through a transparent window and takes the
        // window's colour unless it has its own.
        if (page.backgroundColor === undefined && typeof options.backgroundColor === 'string')
          page.backgroundColor = options.backgroundColor;
        if (page.transparent === undefined && options.transparent === true)
          page.transparent = true;
        if (page.visible === undefined)
          page.visible = true;
      }
      super(windowOptions);
      let view;
      try {
        view = new WebContentsView(
            contents === undefined ? { page } : { page, contents });
        this.setContentView(view);
        binding.attachPage(this, view);
      } catch (error) {
        // No half-made window stays behind.
        this.destroy();
        throw error;
      }
      views.set(this, view);
    }

    // The page's WebContents; null once it is destroyed.
    get contents() {
      const view = views.get(this);
      if (!view)
        return null;
      const contents = view.contents;
      return contents && !contents.isDestroyed() ? contents : null;
    }
  }
  return BrowsingWindow;
}

// View and its subclasses: `new View()` makes the native view object (an
// EventEmitter) through the binding's factory; the class's prototype is the
// native prototype, whose parent is the base class's prototype for a
// subclass. A subclass written in script gets its own prototype.
function makeViewClass(name, binding, factory, Base) {
  const nativePrototype = binding[name].prototype;
  const create = binding[factory];
  const View = {
    [name]: function () {
      if (new.target === undefined)
        throw new TypeError(`Class constructor ${name} cannot be invoked without 'new'`);
      const view = create();
      EventEmitter.call(view);
      if (new.target !== View)
        Object.setPrototypeOf(view, new.target.prototype);
      return view;
    },
  }[name];
  View.prototype = nativePrototype;
  Object.defineProperty(nativePrototype, 'constructor', {
    value: View, writable: true, configurable: true,
  });
  if (Base) {
    Object.setPrototypeOf(nativePrototype, Base.prototype);
    Object.setPrototypeOf(View, Base);
  }
  return View;
}

// createUtilityProcess(options): the native function, with the child's piped
// output and error streams as `stdout` and `stderr` (readable streams, null
// when not piped) that read the pipes to their end. A stream is piped exactly
// when its entry of settings.standardStreams (or the one mode given for both)
// is "pipe", which is what the native side reads too. `bindingOf()` gives
// the native module (made on the first call).
function makeUtilityProcessFactory(bindingOf) {
  // Node's socket and stream modules load with the first piped stream: an
  // application that starts no such child never pays for them.
  let PassThrough;
  let net;
  function pipedStreams(options) {
    const streams = options && options.settings &&
        typeof options.settings === 'object' ?
        options.settings.standardStreams : undefined;
    if (typeof streams === 'string')
      return [false, streams === 'pipe', streams === 'pipe'];
    if (!Array.isArray(streams) ||
        !streams.every((mode) => typeof mode === 'string')) {
      return [false, false, false];
    }
    return [false, streams[1] === 'pipe', streams[2] === 'pipe'];
  }
  return function createUtilityProcess(options) {
    const child = bindingOf().createUtilityProcess(options);
    const piped = pipedStreams(options);
    if ((piped[1] || piped[2]) && !net) {
      ({ PassThrough } = require('stream'));
      net = require('net');
    }
    for (const [index, name] of [[1, 'stdout'], [2, 'stderr']]) {
      const stream = piped[index] ? new PassThrough() : null;
      Object.defineProperty(child, name, { value: stream, enumerable: true });
      if (stream) {
        child.once(`${name}-ready`, (fd) => {
          new net.Socket({ fd, readable: true, writable: false }).pipe(stream);
        });
      }
    }
    return child;
  };
}

// The runtime's module, or null in a process that has no application object
// (an embedding that starts this bundle without the main process's modules).
function runtimeModuleOrNull() {
  try {
    return getRuntimeModule();
  } catch {
    return null;
  }
}

// ES modules. Node's loader of ES modules resolves and reads files itself,
// through calls the archive layer cannot reach (its stat and package.json
// reader are native), so the runtime takes two of the loader's steps first:
// resolving 'vornelle', and files inside archives, and loading the runtime's
// module. Everything else is Node's.

// require('vornelle') and import ... from 'vornelle' from any module of the
// application; files inside archives are resolved before Node's resolver.
const moduleLoader = serveRuntimeModule(getRuntimeModule, {
  esModules: true,
  resolveFile: moduleFormats.resolveArchivedFile,
});

// Whether the main script `file` is an ES module: .mjs, or .js under a
// package.json whose "type" is "module".
function isModuleEntry(file) {
  return moduleLoader !== null && moduleFormats.formatOf(file) === 'module';
}

// Runs the main script: an ES module through Node's loader of ES modules
// (a promise that settles once it has been evaluated), anything else as
// CommonJS (undefined once it has run).
function runMainScript(main) {
  const file = Module._findPath(path.resolve(main), null, true);
  if (!file || !isModuleEntry(file)) {
    loadEntry(main);
    return undefined;
  }
  const { pathToFileURL } = require('url');
  process.argv[1] = file;
  return moduleLoader.import(pathToFileURL(file).href, undefined,
                             { __proto__: null });
}

// Name and version from package.json ("productName" before "name"); values
// that are not non-empty strings are ignored.
function applyIdentity(app, packageJson) {
  if (!packageJson)
    return;
  const name = [packageJson.productName, packageJson.name].find(
      (value) => typeof value === 'string' && value !== '');
  if (name !== undefined)
    app.writeName(name);
  if (typeof packageJson.version === 'string' && packageJson.version !== '')
    app.writeVersion(packageJson.version);
}

// The application could not start: its error goes to standard error and the
// application exits with code 1.
function failStart(error) {
  const text = error && error.stack ? error.stack : String(error);
  process._rawDebug(`Vornelle: the application failed to start:\n${text}`);
  process.exitCode = 1;
  const runtime = runtimeModuleOrNull();
  if (runtime)
    runtime.app.lifecycleOperation(1);
}

let mainEvaluated;
try {
  const onlyArchive = onlyLoadsFromArchive();
  const application = findApplication(
      onlyArchive ? undefined : entryArgument, process.resourcesPath,
      searchListFor(onlyArchive, process.resourcesPath));
  if (!application) {
    throw new Error('No application was given and none was found in ' +
                    `${process.resourcesPath}; run: vornelle path/to/app`);
  }
  const runtime = runtimeModuleOrNull();
  if (runtime) {
    applyIdentity(runtime.app, application.packageJson);
    runtime.app.setAppFolder(application.root);
  }
  mainEvaluated = runMainScript(application.main);
} catch (error) {
  failStart(error);
}

// Even when the application failed: the wait for its code must end. An ES
// module main script has loaded once evaluated (a top-level await of the
// launch does not hold the wait: it ends when the loop runs out of work).
function reportAppCodeLoaded() {
  if (typeof process.appCodeLoaded === 'function') process.appCodeLoaded();
}
if (mainEvaluated === undefined) {
  reportAppCodeLoaded();
} else {
  mainEvaluated.then(reportAppCodeLoaded, (error) => {
    failStart(error);
    reportAppCodeLoaded();
  });
}
