// File-system helpers over NativePath: existence, directories, whole-file
// reads and writes (atomic replacement included), temporary files, deletion,
// moving, copying and sizes.
//
// Every function that touches the disk asserts that the calling thread may
// block (AssertBlockingAllowed): call them from MayBlock tasks, or inside a
// ScopedAllowBlocking.
// Failures are return values; the optional File::Error out-parameters say
// why. A path holding a NUL byte or an empty path is refused (kInvalidPath),
// never cut short by the system.
#ifndef ENGINE_BASE_FILE_UTIL_H_
#define ENGINE_BASE_FILE_UTIL_H_

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "engine/base/file.h"
#include "engine/base/native_path.h"

namespace engine {

// True when something (of any kind) exists at |path|; a dangling symbolic
// link counts as absent.
bool PathExists(const NativePath& path);
bool DirectoryExists(const NativePath& path);

// Creates |path| and any missing parents (mode 0700, as user data). True when
// the directory exists afterwards, also when it already did; false when a
// component exists but is not a directory, or creation fails.
bool CreateDirectory(const NativePath& path, File::Error* error = nullptr);

// Reads the whole file into *contents (replaced). Fails on a missing or
// unreadable file and on a directory. When the file holds more than
// |max_size| bytes, returns false with error kTooLarge and *contents holding
// the first |max_size| bytes; nothing past the cap is ever read into memory.
// Files whose size the system reports as 0 (/proc) are read to their end.
bool ReadFileToString(const NativePath& path,
                      std::string* contents,
                      size_t max_size = std::numeric_limits<size_t>::max(),
                      File::Error* error = nullptr);

// Writes all of |data| to the open descriptor |fd| at its current position,
// retrying short and interrupted writes. False (errno says why) on failure,
// with an unknown part of |data| written.
bool WriteFileDescriptor(int fd, std::string_view data);

// Creates or truncates |path| and writes |data| to it. Not atomic: a crash
// can leave a partial file. New files get mode 0600.
bool WriteFile(const NativePath& path,
               std::string_view data,
               File::Error* error = nullptr);

// Replaces |path| with |data| so that a reader, or the file after a crash,
// sees either the old content or the new one in full: the data goes to a
// temporary file in the same directory, is flushed to disk (fsync), and is
// renamed over |path|; the directory is then flushed so the rename itself
// survives a crash. An existing file keeps its permission bits; a new one
// gets 0600. On failure the temporary file is removed and |path| is left as
// it was.
bool WriteFileAtomically(const NativePath& path,
                         std::string_view data,
                         File::Error* error = nullptr);

// The directory for temporary files: $TMPDIR when it names an absolute path
// of an existing directory, otherwise /tmp. Never fails; creates nothing.
bool GetTempDir(NativePath* path);

// Creates a new, empty file with a unique name (mode 0600) and returns its
// path; the file stays until deleted.
bool CreateTemporaryFile(NativePath* path);
bool CreateTemporaryFileInDir(const NativePath& dir, NativePath* path);

// Creates a new directory with a unique name starting with |prefix| inside
// |base_dir| (mode 0700). |prefix| must not contain '/'.
bool CreateTemporaryDirInDir(const NativePath& base_dir,
                             std::string_view prefix,
                             NativePath* new_dir);

// Removes a file, a symbolic link (not its target) or an empty directory.
// True when nothing exists at |path| afterwards (also when nothing did).
bool DeleteFile(const NativePath& path, File::Error* error = nullptr);

// Removes |path| and, for a directory, everything below it. Symbolic links
// are removed, never followed, so nothing outside |path| is touched. True
// when nothing exists at |path| afterwards.
bool DeletePathRecursively(const NativePath& path,
                           File::Error* error = nullptr);

// Renames |from| to |to|, replacing a file at |to|. Across file systems a
// regular file is copied and the original deleted; a directory is not moved
// across file systems (kInvalidOperation).
bool Move(const NativePath& from,
          const NativePath& to,
          File::Error* error = nullptr);

// Copies the content and permission bits of the regular file |from| to |to|.
// The copy is written beside |to| and renamed over it when complete, so a
// failed copy leaves an existing |to| as it was, and copying a file onto
// itself (by any name) leaves its content intact.
bool CopyFile(const NativePath& from,
              const NativePath& to,
              File::Error* error = nullptr);

// The size in bytes of the file at |path| (following links).
bool GetFileSize(const NativePath& path, int64_t* size);

// The absolute, canonical form of an existing path (symbolic links, "." and
// ".." resolved); empty when |path| does not exist or cannot be resolved.
NativePath MakeAbsolutePath(const NativePath& path);

bool GetCurrentDirectory(NativePath* path);

}  // namespace engine

#endif  // ENGINE_BASE_FILE_UTIL_H_
