// The process-wide entry points to archives: the cache through which every
// Archive is obtained, the split of a file path into an archive and a path
// inside it, and a whole-file read that works for both kinds of path. Any
// thread; file work blocks.
#ifndef COMMON_ARCHIVE_ARCHIVE_CACHE_H_
#define COMMON_ARCHIVE_ARCHIVE_CACHE_H_

#include <memory>
#include <string>
#include <string_view>

#include "engine/base/native_path.h"

namespace vornelle {

class Archive;

// Extension of archive files, compared without regard to ASCII letter case.
inline constexpr std::string_view kArchiveExtension = ".vpak";

// The shared archive for |path| (keys are exact paths: another spelling opens
// another archive), opened and initialised on the first request under the cache
// lock, so concurrent first requests open it once. nullptr when it cannot be
// opened or its header is bad; nothing is cached then and the next request
// tries again. Each request stats |path| once: a cached archive whose file
// was replaced or changed since it was opened (another device, inode, length
// or modification time) leaves the cache and the file is opened anew, while
// holders of the old Archive keep reading the file it opened. Otherwise cached
// archives live to process exit.
std::shared_ptr<Archive> GetOrCreateArchive(const engine::NativePath& path);

// Splits |path| at its last component that has the archive extension and is not
// a directory (a file, or nothing at all). |archive_path| receives the path up
// to it and |inner_path| the rest, components joined with '/'. A path that is
// the archive itself splits, with an empty inner path, only when
// |allow_archive_itself| is set. False when no component qualifies. Whether a
// component is a directory is asked of the file system once per process.
bool GetArchivePathOf(const engine::NativePath& path,
                      engine::NativePath* archive_path,
                      engine::NativePath* inner_path,
                      bool allow_archive_itself);

// |path| made absolute against the working directory and normalised without
// touching the file system, as Node's path.resolve does: "/a/./b//../c" ->
// "/a/c" ("/.." stays "/"). Links are not followed, so ".." drops the
// component written before it. A path that cannot be made absolute is
// returned as "" (under no directory).
std::string LexicallyNormalAbsolutePath(const std::string& path);

// Reads a whole file that may lie inside an archive into |out|. Packed files
// are read from the archive's open descriptor and checked against their
// integrity data when they have some; unpacked files and paths outside archives
// are read from the file system.
bool ReadFileMaybeInArchive(const engine::NativePath& path, std::string* out);

}  // namespace vornelle

#endif  // COMMON_ARCHIVE_ARCHIVE_CACHE_H_
