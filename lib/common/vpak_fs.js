// Makes Node's fs and CommonJS module loader read paths that run through a
// vpak archive ("/x/app.vpak/a/b.js") out of the archive, as a function of
// (process, require); runs in every Node environment right after the bootstrap
// bundle, before any application code.
//
// An archive reads as a read-only directory tree: the archive file's own path
// is its root directory for stat, readdir, realpath and module loading, while
// reading or opening that path gives the archive file's bytes. Packed files
// are read from the archive's one descriptor at the offsets the archive module
// gives; unpacked files from the ".unpacked" directory beside the archive.
// Paths outside archives, descriptors and anything this layer does not
// recognise go to Node's own functions unchanged.
'use strict';

const fs = require('fs');
const path = require('path');
const Module = require('module');

// Entry kinds of the archive module's stat records; they are also the type
// values of fs.Dirent.
const kFileKind = 1;
const kDirectoryKind = 2;
const kLinkKind = 3;

// Links followed while resolving one path before it counts as a loop, as the
// kernel's limit.
const kMaxLinks = 40;

// The root of every archive: a directory, whatever its header holds.
const kRootEntry = Object.freeze({kind: kDirectoryKind, size: 0, offset: 0});

// Cheap test before asking the native splitter: most paths have no archive.
const kMayHoldArchive = /\.vpak/i;
// An absolute path that path.resolve gives back unchanged: no empty, "." or
// ".." component and no trailing separator.
const kNormalAbsolute = /^(?:\/(?!\.\.?(?:\/|$))[^/]+)+$/;

const kErrorTexts = {
  __proto__: null,
  EISDIR: 'illegal operation on a directory',
  ELOOP: 'too many symbolic links encountered',
  ENOENT: 'no such file or directory',
  ENOTDIR: 'not a directory',
  EROFS: 'read-only file system',
  EIO: 'i/o error',
};
const kErrorNumbers = {
  __proto__: null,
  EISDIR: -21,
  ELOOP: -40,
  ENOENT: -2,
  ENOTDIR: -20,
  EROFS: -30,
  EIO: -5,
};

// Node's own functions, kept before anything is replaced: every call on a
// path outside an archive, and every real-file operation below, goes to them.
const original = {
  readFileSync: fs.readFileSync,
  readFile: fs.readFile,
  statSync: fs.statSync,
  stat: fs.stat,
  lstatSync: fs.lstatSync,
  lstat: fs.lstat,
  readdirSync: fs.readdirSync,
  readdir: fs.readdir,
  existsSync: fs.existsSync,
  accessSync: fs.accessSync,
  access: fs.access,
  realpathSync: fs.realpathSync,
  realpathSyncNative: fs.realpathSync.native,
  realpath: fs.realpath,
  realpathNative: fs.realpath.native,
  openSync: fs.openSync,
  open: fs.open,
  readSync: fs.readSync,
  fstatSync: fs.fstatSync,
  unlinkSync: fs.unlinkSync,
  unlink: fs.unlink,
  rmdirSync: fs.rmdirSync,
  rmdir: fs.rmdir,
  rmSync: fs.rmSync,
  rm: fs.rm,
  renameSync: fs.renameSync,
  rename: fs.rename,
  // Filled from the promise forms' exports object when it is first reached
  // (see patchPromises): loading it costs a start several modules.
  promises: null,
};

// The archive module, loaded on first use; null in a process without it.
let archiveModule;
function getArchiveModule() {
  if (archiveModule === undefined) {
    try {
      archiveModule = process._linkedBinding('vornelle_archive');
    } catch {
      archiveModule = null;
    }
  }
  return archiveModule;
}

// Opened archives by path, with the archive file's own stats (the times and
// owner of every entry).
const archives = new Map();
// Archive files that failed to open, by path, with the signature of the file
// that failed: the file is tried again (and the failure logged again) only
// once it has changed, or appeared.
const failedArchives = new Map();

function fileSignature(file) {
  const stats = original.statSync(file, {throwIfNoEntry: false});
  return stats ? `${stats.dev}:${stats.ino}:${stats.size}:${stats.mtimeMs}` :
                 'missing';
}

function openArchive(archivePath) {
  const known = archives.get(archivePath);
  if (known)
    return known;
  let signature;
  try {
    signature = fileSignature(archivePath);
  } catch {
    // Not even a stat: a path below a file, or one that cannot be searched.
    return null;
  }
  if (failedArchives.get(archivePath) === signature)
    return null;
  let archive;
  let fileStats;
  try {
    archive = new archiveModule.Archive(archivePath);
    fileStats = original.fstatSync(archive.getArchiveFileDescriptorNumber());
  } catch {
    failedArchives.set(archivePath, signature);
    return null;
  }
  failedArchives.delete(archivePath);
  // realDirectories: the real paths of directories found by resolving their
  // links, by the path asked for (the header never changes).
  const opened = {archive, archivePath, fileStats, realDirectories: new Map()};
  archives.set(archivePath, opened);
  return opened;
}

// The path argument as a string, or null for what this layer leaves to Node
// (descriptors, file handles, other values).
function pathString(value) {
  if (typeof value === 'string')
    return value;
  if (value instanceof URL)
    return value.protocol === 'file:' ? require('url').fileURLToPath(value) :
                                        null;
  if (Buffer.isBuffer(value))
    return value.toString();
  return null;
}

// The split of the absolute, normalised `absolute` when it names an archive
// already open or a path inside one with no other archive name after it: the
// native splitter would split it there (it splits at the last archive name
// that is no directory, and asks the file system that once per process), so
// the loader's many lookups below an archive do not each ask it again.
function splitInOpenArchive(absolute, given) {
  for (const opened of archives.values()) {
    const {archivePath} = opened;
    if (!absolute.startsWith(archivePath))
      continue;
    if (absolute.length === archivePath.length)
      return {opened, inner: '', given};
    if (absolute[archivePath.length] !== '/')
      continue;
    const inner = absolute.slice(archivePath.length + 1);
    return kMayHoldArchive.test(inner) ? null : {opened, inner, given};
  }
  return null;
}

// {opened, inner, given} when `value` names a path in an archive that opens
// ("" as `inner` for the archive itself), otherwise null.
function splitArchivePath(value) {
  const given = pathString(value);
  if (given === null || !kMayHoldArchive.test(given) || given.includes('\0'))
    return null;
  const module = getArchiveModule();
  if (!module)
    return null;
  // The module loader asks with absolute, normalised paths: those are used
  // as they are, which spares a resolve (and its working-directory call) on
  // every lookup.
  const absolute = kNormalAbsolute.test(given) ? given : path.resolve(given);
  const inOpenArchive = splitInOpenArchive(absolute, given);
  if (inOpenArchive)
    return inOpenArchive;
  const split = module.splitPath(absolute);
  if (!split || !split.inVpak)
    return null;
  const opened = openArchive(split.vpakPath);
  return opened ? {opened, inner: split.filePath, given} : null;
}

// A Node-style fs error; `detail`, when given, says what went wrong beyond
// the code.
function fsError(code, syscall, given, detail) {
  const error = new Error(
      `${code}: ${kErrorTexts[code]}, ${syscall} ` +
      `'${given}'${detail ? ` (${detail})` : ''}`);
  error.errno = kErrorNumbers[code];
  error.code = code;
  error.syscall = syscall;
  error.path = given;
  return error;
}

// Resolves every link on the way to `inner` (the last component's too).
// Returns {inner, entry} for the entry reached, or {code} when the walk fails:
// ENOENT for a missing component, ENOTDIR below a file, ELOOP for a loop.
function resolveLinks(archive, inner) {
  const pending = inner.split('/').filter((name) => name !== '');
  let resolved = '';
  let entry = kRootEntry;
  let links = 0;
  while (pending.length > 0) {
    const name = pending.shift();
    if (entry.kind !== kDirectoryKind)
      return {code: 'ENOTDIR'};
    const candidate = resolved === '' ? name : `${resolved}/${name}`;
    const next = archive.stat(candidate);
    if (!next)
      return {code: 'ENOENT'};
    if (next.kind !== kLinkKind) {
      resolved = candidate;
      entry = next;
      continue;
    }
    if (++links > kMaxLinks)
      return {code: 'ELOOP'};
    const target = archive.realpath(candidate);
    if (typeof target !== 'string')
      return {code: 'ENOENT'};
    // Link targets are paths from the archive's root.
    pending.unshift(...target.split('/').filter((part) => part !== ''));
    resolved = '';
    entry = kRootEntry;
  }
  return {inner: resolved, entry};
}

// The entry at the split path: {inner, entry}, links followed unless
// `lstat`. The archive's own lookups follow links before the last component,
// so `inner` names the entry for them but is a real path only when
// `realPath` asks for every link to be resolved.
function lookUp(split, syscall, options) {
  const found = findEntry(split, options);
  if (found.code)
    throw fsError(found.code, syscall, split.given);
  return found;
}

// lookUp without the error: {inner, entry}, or {code} when the walk fails.
// The module loader probes many paths that do not exist; an Error (with its
// stack trace) for each would cost more than the probe.
function findEntry(split, {lstat = false, realPath = false} = {}) {
  const {archive} = split.opened;
  if (split.inner === '')
    return {inner: '', entry: kRootEntry};
  if (!realPath) {
    const entry = archive.stat(split.inner);
    if (entry && (lstat || entry.kind !== kLinkKind))
      return {inner: split.inner, entry};
    if (!entry)
      return resolveLinksBelowKnownDirectory(split.opened, split.inner, true);
  }
  return resolveLinksBelowKnownDirectory(split.opened, split.inner);
}

// resolveLinks, with the real path of the entry's directory remembered: the
// loader asks for the real paths of every module in a folder and probes it
// for names that are not there, which costs a lookup for the last component
// instead of one per component. `inner` is normalised (no empty component).
// `missing` says a lookup of `inner` as it stands found nothing: in a
// directory that is its own real path that is the answer, without asking
// again.
function resolveLinksBelowKnownDirectory(opened, inner, missing = false) {
  const {archive, realDirectories} = opened;
  const slash = inner.lastIndexOf('/');
  if (slash <= 0)
    return missing ? {code: 'ENOENT'} : resolveLinks(archive, inner);
  const directory = inner.slice(0, slash);
  let parent = realDirectories.get(directory);
  if (parent === undefined) {
    const found = resolveLinks(archive, directory);
    if (found.code)
      return found;
    if (found.entry.kind !== kDirectoryKind)
      return {code: 'ENOTDIR'};
    parent = found.inner;
    realDirectories.set(directory, parent);
  }
  if (missing && parent === directory)
    return {code: 'ENOENT'};
  const name = inner.slice(slash + 1);
  const candidate = parent === '' ? name : `${parent}/${name}`;
  const entry = archive.stat(candidate);
  if (!entry)
    return {code: 'ENOENT'};
  // A link as the last component: the whole walk, with its count of links.
  if (entry.kind === kLinkKind)
    return resolveLinks(archive, inner);
  return {inner: candidate, entry};
}

function makeStats(opened, entry) {
  const base = opened.fileStats;
  let mode;
  let size = 0;
  if (entry.kind === kDirectoryKind) {
    mode = fs.constants.S_IFDIR | 0o755;
  } else if (entry.kind === kLinkKind) {
    mode = fs.constants.S_IFLNK | 0o777;
  } else {
    mode = fs.constants.S_IFREG | 0o644;
    size = entry.size;
  }
  return new fs.Stats(base.dev, mode, 1, base.uid, base.gid, 0, base.blksize,
                      0, size, Math.ceil(size / 512), base.atimeMs,
                      base.mtimeMs, base.ctimeMs, base.birthtimeMs);
}

function statInArchive(split, syscall, lstat) {
  return makeStats(split.opened, lookUp(split, syscall, {lstat}).entry);
}

// Stops the process when an archived file's bytes differ from what the
// archive's checked header records for them, as the native reader does.
function checkIntegrity(bytes, integrity, given) {
  if (!integrity)
    return;
  const digest =
      require('crypto').createHash('sha256').update(bytes).digest('hex');
  if (integrity.algorithm === 'SHA256' && digest === integrity.hash)
    return;
  process._rawDebug(`Integrity check failed for ${given}: expected ` +
                    `${integrity.hash}, got ${digest}`);
  process.abort();
}

// The error for an archived file whose bytes the archive file does not hold.
function truncatedError(split, detail) {
  return fsError('EIO', 'read', split.given, detail);
}

// The bytes of the file at the split path, as a Buffer.
function readInArchive(split, syscall) {
  const {archive, archivePath} = split.opened;
  const found = lookUp(split, syscall);
  if (found.entry.kind === kDirectoryKind)
    throw fsError('EISDIR', 'read', split.given);
  const info = archive.getFileInfo(found.inner);
  if (!info)
    throw fsError('ENOENT', syscall, split.given);
  if (info.unpacked) {
    const real = archive.copyFileOut(found.inner);
    if (typeof real !== 'string')
      throw fsError('ENOENT', syscall, split.given);
    return original.readFileSync(real);
  }
  // The header's size is checked against the archive file before anything is
  // allocated for it: a header may declare up to 4 GiB for any entry.
  const archiveLength = split.opened.fileStats.size;
  if (info.offset > archiveLength || info.size > archiveLength - info.offset) {
    throw truncatedError(
        split,
        `archive ${archivePath} is truncated: ${found.inner} ` +
            `declares ${info.size} bytes at offset ${info.offset}, ` +
            `past its end at ${archiveLength}`);
  }
  const bytes = Buffer.allocUnsafe(info.size);
  const fd = archive.getArchiveFileDescriptorNumber();
  let done = 0;
  while (done < info.size) {
    const read = original.readSync(fd, bytes, done, info.size - done,
                                   info.offset + done);
    if (read === 0) {
      // The archive file shrank since it was opened.
      throw truncatedError(
          split,
          `archive ${archivePath} is truncated: ${found.inner} ends ` +
              `after ${done} of ${info.size} bytes`);
    }
    done += read;
  }
  checkIntegrity(bytes, info.integrity, split.given);
  return bytes;
}

function encodingOf(options) {
  if (typeof options === 'string')
    return options;
  return options && typeof options === 'object' ? options.encoding : undefined;
}

function decode(bytes, options) {
  const encoding = encodingOf(options);
  return encoding && encoding !== 'buffer' ? bytes.toString(encoding) : bytes;
}

function readFileInArchive(split, options) {
  // The archive file itself reads as the file it is.
  if (split.inner === '')
    return original.readFileSync(split.opened.archivePath, options);
  return decode(readInArchive(split, 'open'), options);
}

// The names in the directory at the split path. With `recursive`, the names
// below it too, relative to it, directory by directory in the order they are
// met; links are listed, not followed, so a link loop cannot recurse.
function readdirInArchive(split, options) {
  const {archive} = split.opened;
  const found = lookUp(split, 'scandir');
  if (found.entry.kind !== kDirectoryKind)
    throw fsError('ENOTDIR', 'scandir', split.given);
  const objectOptions = options && typeof options === 'object' ? options : {};
  const asBuffers = encodingOf(options) === 'buffer';
  const encode = (name) => asBuffers ? Buffer.from(name) : name;
  const results = [];
  // [path inside the archive, path relative to the listed directory]
  const queue = [[found.inner, '']];
  for (let i = 0; i < queue.length; ++i) {
    const [directory, relativeDirectory] = queue[i];
    // A root without children lists as empty.
    const names = archive.readdir(directory) || [];
    for (const name of names) {
      const inner = directory === '' ? name : `${directory}/${name}`;
      const relativeName =
          relativeDirectory === '' ? name : `${relativeDirectory}/${name}`;
      const entry = archive.stat(inner);
      const kind = entry ? entry.kind : kFileKind;
      if (objectOptions.withFileTypes) {
        const parent = relativeDirectory === '' ?
            split.given : path.join(split.given, relativeDirectory);
        // As Node's own listings make them: path and parentPath alike.
        results.push(new fs.Dirent(encode(name), kind, parent, parent));
      } else {
        results.push(encode(relativeName));
      }
      if (objectOptions.recursive && kind === kDirectoryKind)
        queue.push([inner, relativeName]);
    }
  }
  return results;
}

// The options for resolving the archive file's own real path: the caller's
// (the module loader passes its cache of resolved paths in them, so the
// archive's path is not walked again for every module), always as text.
function archiveRealpathOptions(options) {
  return options && typeof options === 'object' ?
      {...options, encoding: 'utf8'} : undefined;
}

// `realArchivePath(path, options)` gives the archive file's own real path.
function realpathInArchive(split, realArchivePath, options) {
  const real = realArchivePath(split.opened.archivePath,
                               archiveRealpathOptions(options));
  const found = lookUp(split, 'realpath', {realPath: true});
  const result = found.inner === '' ? real : `${real}/${found.inner}`;
  return encodingOf(options) === 'buffer' ? Buffer.from(result) : result;
}

function accessInArchive(split, mode) {
  lookUp(split, 'access');
  if (typeof mode === 'number' && (mode & fs.constants.W_OK))
    throw fsError('EROFS', 'access', split.given);
}

function isReadOnlyFlag(flags) {
  if (flags === undefined || flags === null)
    return true;
  if (typeof flags === 'number')
    return (flags & 3) === fs.constants.O_RDONLY &&
           !(flags & (fs.constants.O_CREAT | fs.constants.O_TRUNC));
  return flags === 'r' || flags === 'rs' || flags === 'sr';
}

// The real file to open for the split path: the archive file itself, the
// unpacked file, or a packed file extracted once to a temporary file.
function realFileToOpen(split, flags) {
  if (split.inner === '')
    return split.opened.archivePath;
  if (!isReadOnlyFlag(flags))
    throw fsError('EROFS', 'open', split.given);
  const found = lookUp(split, 'open');
  if (found.entry.kind === kDirectoryKind)
    throw fsError('EISDIR', 'open', split.given);
  const real = split.opened.archive.copyFileOut(found.inner);
  if (typeof real !== 'string')
    throw fsError('ENOENT', 'open', split.given);
  return real;
}

// Runs `work` now and hands its result or error to `callback` on the next
// tick, as Node's asynchronous calls never call back synchronously. Archive
// lookups are in memory and reads are positioned reads of one descriptor, so
// doing them on the calling thread costs what the read costs.
function callBack(callback, work) {
  let result;
  try {
    result = work();
  } catch (error) {
    process.nextTick(callback, error);
    return;
  }
  process.nextTick(callback, null, result);
}

// The callback of an asynchronous call: its last argument.
function lastFunction(args) {
  const last = args[args.length - 1];
  return typeof last === 'function' ? last : null;
}

// The argument between the path and the callback of an asynchronous call
// (options, mode or flags), given the arguments after the path.
function optionsArgument(rest) {
  return rest.length > 1 ? rest[0] : undefined;
}

fs.readFileSync = function readFileSync(file, options) {
  const split = splitArchivePath(file);
  return split ? readFileInArchive(split, options) :
                 original.readFileSync.apply(this, arguments);
};

fs.readFile = function readFile(file, ...rest) {
  const callback = lastFunction(rest);
  const split = callback && splitArchivePath(file);
  if (!split)
    return original.readFile.apply(this, arguments);
  const options = optionsArgument(rest);
  callBack(callback, () => readFileInArchive(split, options));
};

// lstat of the archive's own path (without a trailing separator) reports
// the file the disk has there, so that walks of a folder tree (recursive
// removal, copying) treat the archive as the file it is; stat, listing and
// reading go on through it.
function isArchiveFileItself(split) {
  return split.inner === '' && !split.given.endsWith('/');
}

function statSyncOf(lstat, originalFunction) {
  return function statSync(file, options) {
    const split = splitArchivePath(file);
    if (!split || (lstat && isArchiveFileItself(split)))
      return originalFunction.apply(this, arguments);
    try {
      return statInArchive(split, lstat ? 'lstat' : 'stat', lstat);
    } catch (error) {
      if (error.code === 'ENOENT' && options && options.throwIfNoEntry === false)
        return undefined;
      throw error;
    }
  };
}
fs.statSync = statSyncOf(false, original.statSync);
fs.lstatSync = statSyncOf(true, original.lstatSync);

function statOf(lstat, originalFunction) {
  return function stat(file, ...rest) {
    const callback = lastFunction(rest);
    const split = callback && splitArchivePath(file);
    if (!split || (lstat && isArchiveFileItself(split)))
      return originalFunction.apply(this, arguments);
    callBack(callback,
             () => statInArchive(split, lstat ? 'lstat' : 'stat', lstat));
  };
}
fs.stat = statOf(false, original.stat);
fs.lstat = statOf(true, original.lstat);

fs.readdirSync = function readdirSync(file, options) {
  const split = splitArchivePath(file);
  return split ? readdirInArchive(split, options) :
                 original.readdirSync.apply(this, arguments);
};

fs.readdir = function readdir(file, ...rest) {
  const callback = lastFunction(rest);
  const split = callback && splitArchivePath(file);
  if (!split)
    return original.readdir.apply(this, arguments);
  const options = optionsArgument(rest);
  callBack(callback, () => readdirInArchive(split, options));
};

fs.existsSync = function existsSync(file) {
  const split = splitArchivePath(file);
  if (!split)
    return original.existsSync.apply(this, arguments);
  try {
    accessInArchive(split, fs.constants.F_OK);
    return true;
  } catch {
    return false;
  }
};

fs.accessSync = function accessSync(file, mode) {
  const split = splitArchivePath(file);
  if (!split)
    return original.accessSync.apply(this, arguments);
  accessInArchive(split, mode);
};

fs.access = function access(file, ...rest) {
  const callback = lastFunction(rest);
  const split = callback && splitArchivePath(file);
  if (!split)
    return original.access.apply(this, arguments);
  const mode = optionsArgument(rest);
  callBack(callback, () => accessInArchive(split, mode));
};

// realpathSync and realpath, each with its `native` variant: the archive
// file's own real path comes from the variant called.
function realpathSyncOf(originalFunction) {
  return function realpathSync(file, options) {
    const split = splitArchivePath(file);
    if (!split)
      return originalFunction.apply(this, arguments);
    return realpathInArchive(split, originalFunction, options);
  };
}
fs.realpathSync = realpathSyncOf(original.realpathSync);
fs.realpathSync.native = realpathSyncOf(original.realpathSyncNative);

function realpathOf(originalFunction, syncFunction) {
  return function realpath(file, ...rest) {
    const callback = lastFunction(rest);
    const split = callback && splitArchivePath(file);
    if (!split)
      return originalFunction.apply(this, arguments);
    const options = optionsArgument(rest);
    callBack(callback,
             () => realpathInArchive(split, syncFunction, options));
  };
}
fs.realpath =
    realpathOf(original.realpath, original.realpathSync);
fs.realpath.native =
    realpathOf(original.realpathNative, original.realpathSyncNative);

fs.openSync = function openSync(file, flags, mode) {
  const split = splitArchivePath(file);
  if (!split)
    return original.openSync.apply(this, arguments);
  return original.openSync(realFileToOpen(split, flags), flags, mode);
};

fs.open = function open(file, ...rest) {
  const callback = lastFunction(rest);
  const split = callback && splitArchivePath(file);
  if (!split)
    return original.open.apply(this, arguments);
  const flags = optionsArgument(rest);
  let real;
  try {
    real = realFileToOpen(split, flags);
  } catch (error) {
    process.nextTick(callback, error);
    return;
  }
  original.open(real, ...rest);
};

// Removing and renaming: an archive is read-only, so a path inside one is
// refused before anything is touched; the archive's own path is the file on
// the disk (an updater replaces it, a cleanup deletes it), which is removed
// or renamed there by Node's own functions.
// [function, syscall, number of path arguments]
const kRemovals = [
  ['unlink', 'unlink', 1],
  ['rmdir', 'rmdir', 1],
  ['rm', 'rm', 1],
  ['rename', 'rename', 2],
];

function checkRemoval(syscall, args, paths) {
  for (let index = 0; index < paths && index < args.length; ++index) {
    const split = splitArchivePath(args[index]);
    if (!split)
      continue;
    if (split.inner !== '')
      throw fsError('EROFS', syscall, split.given);
  }
}

for (const [name, syscall, paths] of kRemovals) {
  const originalSync = original[`${name}Sync`];
  fs[`${name}Sync`] = function(...args) {
    checkRemoval(syscall, args, paths);
    return originalSync.apply(this, args);
  };
  const originalAsync = original[name];
  fs[name] = function(...args) {
    const callback = lastFunction(args);
    if (callback) {
      try {
        checkRemoval(syscall, args, paths);
      } catch (error) {
        process.nextTick(callback, error);
        return;
      }
    }
    return originalAsync.apply(this, args);
  };
}

// The promise forms of the same calls. Node loads them on first use, and
// every road to them (fs.promises, 'fs/promises' and 'node:fs/promises'
// through require() or import, Node's own ES module loader reading sources)
// takes the one exports object of the internal module that makes them, when
// its builtin first compiles; that object is patched right then, before
// anything holds it or copies it to an ES module's named exports.
function promiseOf(promises, name, work) {
  const originalFunction = original.promises[name];
  promises[name] = async function(file, ...rest) {
    const split = splitArchivePath(file);
    if (!split)
      return originalFunction.call(this, file, ...rest);
    return work(split, ...rest);
  };
}

function patchPromises(promises) {
  if (original.promises)
    return;
  original.promises = {...promises};
  promiseOf(promises, 'readFile', readFileInArchive);
  promiseOf(promises, 'stat', (split) => statInArchive(split, 'stat', false));
  promiseOf(promises, 'lstat',
            (split, ...rest) => isArchiveFileItself(split) ?
                original.promises.lstat(split.given, ...rest) :
                statInArchive(split, 'lstat', true));
  promiseOf(promises, 'readdir', readdirInArchive);
  promiseOf(
      promises, 'realpath',
      (split, options) =>
          realpathInArchive(split, original.realpathSync, options));
  promiseOf(promises, 'access', accessInArchive);
  for (const [name, syscall, paths] of kRemovals) {
    const originalFunction = original.promises[name];
    promises[name] = async function(...args) {
      checkRemoval(syscall, args, paths);
      return originalFunction.apply(this, args);
    };
  }
}

// The builtin that makes the promise forms; null where this script was given
// a require() that cannot reach Node's builtins (it then patches at once).
function promisesBuiltin() {
  let builtins;
  try {
    builtins = require('internal/bootstrap/realm').BuiltinModule;
  } catch {
    return null;
  }
  const builtin = builtins && builtins.map &&
      builtins.map.get('internal/fs/promises');
  return builtin && typeof builtin.compileForInternalLoader === 'function' ?
      builtin :
      null;
}

{
  const builtin = promisesBuiltin();
  if (!builtin || builtin.loaded) {
    patchPromises(fs.promises);
  } else {
    const compileForInternalLoader = builtin.compileForInternalLoader;
    builtin.compileForInternalLoader = function() {
      const exports = compileForInternalLoader.call(this);
      // Asked again while it runs (a require cycle) it gives what is there
      // so far; the patch waits for the finished object.
      if (this.loaded && exports && typeof exports.exports === 'object')
        patchPromises(exports.exports);
      return exports;
    };
  }
}

// The module loader. It finds files with its own stat (Module._stat: 0 for a
// file, 1 for a directory, a negative error number otherwise) and reads a
// folder's package.json with its own reader (Module._readPackage); reading
// module files and resolving real paths go through fs above.
function archiveAwareStat(originalStat) {
  return function stat(filename) {
    const split = splitArchivePath(filename);
    if (!split)
      return originalStat(filename);
    // Only the kind counts here: asked for alone, without a record made for
    // it. Links and missing entries take the walk that names their error.
    const kind =
        split.inner === '' ? kDirectoryKind :
                             split.opened.archive.getEntryKind(split.inner);
    if (kind === kFileKind)
      return 0;
    if (kind === kDirectoryKind)
      return 1;
    const found = kind === false ?
        resolveLinksBelowKnownDirectory(split.opened, split.inner, true) :
        findEntry(split);
    if (found.code)
      return kErrorNumbers[found.code];
    return found.entry.kind === kDirectoryKind ? 1 : 0;
  };
}

// package.json records of folders in archives, by the file's path; archives
// never change while the process runs.
const packageRecords = new Map();

// A folder's package.json record in the loader's shape; the file's missing or
// unreadable text gives a record that does not exist, invalid JSON throws as
// Node's reader does.
function readArchivePackage(jsonPath, split) {
  const known = packageRecords.get(jsonPath);
  if (known)
    return known;
  const record = {
    __proto__: null,
    exists: false,
    pjsonPath: jsonPath,
    main: undefined,
    name: undefined,
    type: 'none',
    exports: undefined,
    imports: undefined,
  };
  let text;
  try {
    text = readInArchive(split, 'open').toString('utf8');
  } catch {
    packageRecords.set(jsonPath, record);
    return record;
  }
  let parsed;
  try {
    parsed = JSON.parse(text);
  } catch (error) {
    error.message = `Error parsing ${jsonPath}: ${error.message}`;
    error.path = jsonPath;
    throw error;
  }
  record.exists = true;
  if (parsed !== null && typeof parsed === 'object') {
    const own = (key) => Object.prototype.hasOwnProperty.call(parsed, key);
    if (own('name') && typeof parsed.name === 'string')
      record.name = parsed.name;
    if (own('main') && typeof parsed.main === 'string')
      record.main = parsed.main;
    if (own('exports'))
      record.exports = parsed.exports;
    if (own('imports'))
      record.imports = parsed.imports;
    if (own('type') && (parsed.type === 'commonjs' || parsed.type === 'module'))
      record.type = parsed.type;
  }
  packageRecords.set(jsonPath, record);
  return record;
}

function archiveAwareReadPackage(originalReadPackage) {
  return function readPackage(requestPath) {
    const jsonPath = path.resolve(requestPath, 'package.json');
    const split = splitArchivePath(jsonPath);
    return split ? readArchivePackage(jsonPath, split) :
                   originalReadPackage(requestPath);
  };
}

// The nearest package.json above a file, for the loader's checks of a
// package's "type" and self-references: inside an archive it is looked for up
// to the archive's root, then outside it as before.
function archiveAwareReadPackageScope(originalReadPackageScope) {
  return function readPackageScope(checkPath) {
    const split = typeof checkPath === 'string' && splitArchivePath(checkPath);
    if (!split)
      return originalReadPackageScope(checkPath);
    const archivePath = split.opened.archivePath;
    // Folders are cut off an absolute, normalised path at its separators
    // (what dirname and join would give for it, without their work on every
    // module the loader loads).
    let directory =
        kNormalAbsolute.test(checkPath) ? checkPath : path.resolve(checkPath);
    let separator = directory.lastIndexOf('/');
    while (separator >= archivePath.length) {
      directory = directory.slice(0, separator);
      if (directory.endsWith('/node_modules'))
        return false;
      const jsonPath = `${directory}/package.json`;
      const jsonSplit = splitArchivePath(jsonPath);
      if (jsonSplit) {
        const record = readArchivePackage(jsonPath, jsonSplit);
        if (record.exists)
          return {data: record, path: directory};
      }
      separator = directory.lastIndexOf('/');
    }
    // Looks on from the archive's own directory.
    return originalReadPackageScope(archivePath);
  };
}

// Node warns once that its loader hooks are experimental when they are set;
// setting them is the runtime's business, not the application's, so the
// warning is not shown.
function setLoaderHook(name, makeHook) {
  const descriptor = Object.getOwnPropertyDescriptor(Module, name);
  if (!descriptor || typeof descriptor.set !== 'function')
    return;
  const hook = makeHook(Module[name]);
  const emitWarning = process.emitWarning;
  process.emitWarning = () => {};
  try {
    Module[name] = hook;
  } finally {
    process.emitWarning = emitWarning;
  }
}
setLoaderHook('_stat', archiveAwareStat);
setLoaderHook('_readPackage', archiveAwareReadPackage);

// The package scope reader is internal to Node; `require` reaches it only
// where it is Node's loader of its built-in modules (the runtime's
// environments, not embedders that pass a public require).
try {
  const reader = require('internal/modules/package_json_reader');
  if (reader && typeof reader.readPackageScope === 'function') {
    reader.readPackageScope =
        archiveAwareReadPackageScope(reader.readPackageScope);
  }
} catch {
  // Without it, the loader's package-scope checks look on the file system.
}
