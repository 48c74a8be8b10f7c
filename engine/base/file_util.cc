// File-system helpers on POSIX calls; see file_util.h for the contracts.
#include "engine/base/file_util.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "engine/base/environment.h"
#include "engine/base/retry_on_eintr.h"
#include "engine/base/thread_restrictions.h"

namespace engine {

namespace {

constexpr size_t kReadChunk = 64 * 1024;
// Keeps temporary names within NAME_MAX (255) whatever the target's length.
constexpr size_t kMaxTempBaseLength = 200;

bool IsUsablePath(const NativePath& path) {
  return !path.empty() && path.value().find('\0') == std::string::npos;
}

bool Fail(File::Error* error, File::Error value) {
  if (error) {
    *error = value;
  }
  return false;
}

bool FailWithErrno(File::Error* error) {
  return Fail(error, File::OSErrorToFileError(errno));
}

bool Succeed(File::Error* error) {
  if (error) {
    *error = File::Error::kOk;
  }
  return true;
}

bool FsyncRetrying(int fd) {
  return RetryOnEintr([&] { return fsync(fd); }) == 0;
}

// Creates a uniquely named, empty file beside |target| (same directory, so
// the later rename stays on one file system). Returns the descriptor, or -1
// with errno set.
int CreateSiblingTemporaryFile(const NativePath& target, std::string* name) {
  std::string base = target.BaseName().value();
  if (base.size() > kMaxTempBaseLength) {
    base.resize(kMaxTempBaseLength);
  }
  *name = target.DirName().Append("." + base + ".tmp-XXXXXX").value();
  return mkostemp(name->data(), O_CLOEXEC);
}

// Flushes the directory entry of a just-renamed file. A failure here is not
// reported: the new content is already in place.
void FsyncDirectory(const NativePath& dir) {
  const int fd = RetryOnEintr([&] {
    return open(dir.value().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  });
  if (fd >= 0) {
    FsyncRetrying(fd);
    close(fd);
  }
}

// Removes |name| relative to |parent_fd| and, when it is a directory (not a
// link to one), everything below it first. Recursion depth follows the tree;
// an absurdly deep tree runs out of descriptors and fails, it does not crash.
bool RemoveTree(int parent_fd, const char* name, File::Error* error) {
  const int fd =
      openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) {
      return true;
    }
    if (errno == ENOTDIR || errno == ELOOP) {
      // A file, or a symbolic link (to anything): remove the entry itself.
      if (unlinkat(parent_fd, name, 0) == 0 || errno == ENOENT) {
        return true;
      }
    }
    return FailWithErrno(error);
  }
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return FailWithErrno(error);
  }
  bool ok = true;
  while (dirent* entry = readdir(dir)) {
    const std::string_view child = entry->d_name;
    if (child == "." || child == "..") {
      continue;
    }
    if (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN) {
      ok = RemoveTree(dirfd(dir), entry->d_name, error) && ok;
    } else if (unlinkat(dirfd(dir), entry->d_name, 0) != 0 && errno != ENOENT) {
      ok = FailWithErrno(error);
    }
  }
  closedir(dir);
  if (!ok) {
    return false;
  }
  if (unlinkat(parent_fd, name, AT_REMOVEDIR) != 0 && errno != ENOENT) {
    return FailWithErrno(error);
  }
  return true;
}

}  // namespace

bool PathExists(const NativePath& path) {
  AssertBlockingAllowed();
  struct stat info;
  return IsUsablePath(path) && stat(path.value().c_str(), &info) == 0;
}

bool DirectoryExists(const NativePath& path) {
  AssertBlockingAllowed();
  struct stat info;
  return IsUsablePath(path) && stat(path.value().c_str(), &info) == 0 &&
         S_ISDIR(info.st_mode);
}

bool CreateDirectory(const NativePath& path, File::Error* error) {
  AssertBlockingAllowed();
  if (!IsUsablePath(path)) {
    return Fail(error, File::Error::kInvalidPath);
  }
  // Walk down from the top, creating what is missing. Another process may
  // create the same directories at the same time; EEXIST on a directory is
  // success.
  NativePath prefix;
  for (const std::string& component : path.GetComponents()) {
    prefix = prefix.empty() ? NativePath(component) : prefix.Append(component);
    if (DirectoryExists(prefix)) {
      continue;
    }
    if (mkdir(prefix.value().c_str(), S_IRWXU) == 0) {
      continue;
    }
    if (errno == EEXIST) {
      if (DirectoryExists(prefix)) {
        continue;
      }
      return Fail(error, File::Error::kNotADirectory);
    }
    return FailWithErrno(error);
  }
  return Succeed(error);
}

bool ReadFileToString(const NativePath& path,
                      std::string* contents,
                      size_t max_size,
                      File::Error* error) {
  AssertBlockingAllowed();
  contents->clear();
  File file(path, File::kFlagOpen | File::kFlagRead);
  if (!file.IsValid()) {
    return Fail(error, file.error_details());
  }
  const std::optional<int64_t> length = file.GetLength();
  if (length && *length > 0) {
    // A hint only (the file may change while it is read); bounded so that a
    // huge file does not reserve memory it will never fill.
    contents->reserve(std::min<uint64_t>(
        {static_cast<uint64_t>(*length), max_size, 64u * 1024 * 1024}));
  }
  while (true) {
    if (contents->size() == max_size) {
      // At the cap: one more byte means the file is too large.
      char probe;
      const File::IoResult result = file.ReadAtCurrentPos(&probe, 1);
      if (!result.ok()) {
        return Fail(error, result.error);
      }
      if (result.bytes > 0) {
        return Fail(error, File::Error::kTooLarge);
      }
      break;
    }
    const size_t want = std::min(kReadChunk, max_size - contents->size());
    const size_t old_size = contents->size();
    contents->resize(old_size + want);
    const File::IoResult result =
        file.ReadAtCurrentPos(contents->data() + old_size, want);
    contents->resize(old_size + result.bytes);
    if (!result.ok()) {
      return Fail(error, result.error);
    }
    if (result.bytes < want) {
      break;  // end of file
    }
  }
  return Succeed(error);
}

bool WriteFileDescriptor(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t put =
        RetryOnEintr([&] { return write(fd, data.data(), data.size()); });
    if (put < 0) {
      return false;
    }
    if (put == 0) {
      errno = EIO;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(put));
  }
  return true;
}

bool WriteFile(const NativePath& path,
               std::string_view data,
               File::Error* error) {
  File file(path, File::kFlagCreateAlways | File::kFlagWrite);
  if (!file.IsValid()) {
    return Fail(error, file.error_details());
  }
  const File::IoResult result = file.WriteAtCurrentPos(data);
  if (!result.ok()) {
    return Fail(error, result.error);
  }
  return Succeed(error);
}

bool WriteFileAtomically(const NativePath& path,
                         std::string_view data,
                         File::Error* error) {
  AssertBlockingAllowed();
  if (!IsUsablePath(path)) {
    return Fail(error, File::Error::kInvalidPath);
  }
  std::string temp_name;
  const int fd = CreateSiblingTemporaryFile(path, &temp_name);
  if (fd < 0) {
    return FailWithErrno(error);
  }
  struct stat existing;
  if (stat(path.value().c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    // Replacing must not widen or narrow who may read the file.
    fchmod(fd, existing.st_mode & 07777);
  }
  bool ok = WriteFileDescriptor(fd, data) && FsyncRetrying(fd);
  int saved_errno = errno;
  // close() can report a deferred write error (network file systems).
  if (close(fd) != 0 && ok) {
    ok = false;
    saved_errno = errno;
  }
  if (ok && rename(temp_name.c_str(), path.value().c_str()) != 0) {
    ok = false;
    saved_errno = errno;
  }
  if (!ok) {
    unlink(temp_name.c_str());
    return Fail(error, File::OSErrorToFileError(saved_errno));
  }
  FsyncDirectory(path.DirName());
  return Succeed(error);
}

bool GetTempDir(NativePath* path) {
  const std::optional<std::string> tmpdir = ProcessEnvironment::Get("TMPDIR");
  if (tmpdir && !tmpdir->empty() && (*tmpdir)[0] == '/' &&
      DirectoryExists(NativePath(*tmpdir))) {
    *path = NativePath(*tmpdir).StripTrailingSeparators();
  } else {
    *path = NativePath(std::string_view("/tmp"));
  }
  return true;
}

bool CreateTemporaryFile(NativePath* path) {
  NativePath dir;
  return GetTempDir(&dir) && CreateTemporaryFileInDir(dir, path);
}

bool CreateTemporaryFileInDir(const NativePath& dir, NativePath* path) {
  AssertBlockingAllowed();
  if (!IsUsablePath(dir)) {
    return false;
  }
  std::string name = dir.Append("tmp-XXXXXX").value();
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  close(fd);
  *path = NativePath(name);
  return true;
}

bool CreateTemporaryDirInDir(const NativePath& base_dir,
                             std::string_view prefix,
                             NativePath* new_dir) {
  AssertBlockingAllowed();
  if (!IsUsablePath(base_dir) ||
      prefix.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
    return false;
  }
  std::string name = base_dir.Append(std::string(prefix) + "XXXXXX").value();
  if (!mkdtemp(name.data())) {
    return false;
  }
  *new_dir = NativePath(name);
  return true;
}

bool DeleteFile(const NativePath& path, File::Error* error) {
  AssertBlockingAllowed();
  if (!IsUsablePath(path)) {
    return Fail(error, File::Error::kInvalidPath);
  }
  struct stat info;
  if (lstat(path.value().c_str(), &info) != 0) {
    return errno == ENOENT ? Succeed(error) : FailWithErrno(error);
  }
  const int rv = S_ISDIR(info.st_mode) ? rmdir(path.value().c_str())
                                       : unlink(path.value().c_str());
  if (rv != 0 && errno != ENOENT) {
    return FailWithErrno(error);
  }
  return Succeed(error);
}

bool DeletePathRecursively(const NativePath& path, File::Error* error) {
  AssertBlockingAllowed();
  if (!IsUsablePath(path)) {
    return Fail(error, File::Error::kInvalidPath);
  }
  return RemoveTree(AT_FDCWD, path.value().c_str(), error) && Succeed(error);
}

bool Move(const NativePath& from, const NativePath& to, File::Error* error) {
  AssertBlockingAllowed();
  if (!IsUsablePath(from) || !IsUsablePath(to)) {
    return Fail(error, File::Error::kInvalidPath);
  }
  if (rename(from.value().c_str(), to.value().c_str()) == 0) {
    return Succeed(error);
  }
  if (errno != EXDEV) {
    return FailWithErrno(error);
  }
  struct stat info;
  if (lstat(from.value().c_str(), &info) != 0) {
    return FailWithErrno(error);
  }
  if (!S_ISREG(info.st_mode)) {
    return Fail(error, File::Error::kInvalidOperation);
  }
  // CopyFile replaces |to| only once the copy is complete, so a failure here
  // loses neither file.
  if (!CopyFile(from, to, error)) {
    return false;
  }
  return DeleteFile(from, error);
}

bool CopyFile(const NativePath& from,
              const NativePath& to,
              File::Error* error) {
  if (!IsUsablePath(from) || !IsUsablePath(to)) {
    return Fail(error, File::Error::kInvalidPath);
  }
  File source(from, File::kFlagOpen | File::kFlagRead);
  if (!source.IsValid()) {
    return Fail(error, source.error_details());
  }
  struct stat source_info;
  if (fstat(source.GetPlatformFile(), &source_info) != 0) {
    return FailWithErrno(error);
  }
  if (!S_ISREG(source_info.st_mode)) {
    return Fail(error, File::Error::kNotAFile);
  }

  // Copy into a sibling of |to| and rename it into place: an existing |to|
  // survives a failed copy, and copying a file onto itself (or onto another
  // name of itself) cannot truncate the source before it is read.
  std::string temp_name;
  const int fd = CreateSiblingTemporaryFile(to, &temp_name);
  if (fd < 0) {
    return FailWithErrno(error);
  }
  fchmod(fd, source_info.st_mode & 0777);
  std::unique_ptr<char[]> buffer(new char[kReadChunk]);
  bool ok = true;
  File::Error failure = File::Error::kOk;
  while (ok) {
    const File::IoResult got =
        source.ReadAtCurrentPos(buffer.get(), kReadChunk);
    if (!got.ok()) {
      ok = false;
      failure = got.error;
      break;
    }
    if (got.bytes == 0) {
      break;
    }
    if (!WriteFileDescriptor(fd, std::string_view(buffer.get(), got.bytes))) {
      ok = false;
      failure = File::OSErrorToFileError(errno);
    }
    if (got.bytes < kReadChunk) {
      break;
    }
  }
  if (close(fd) != 0 && ok) {
    ok = false;
    failure = File::OSErrorToFileError(errno);
  }
  if (ok && rename(temp_name.c_str(), to.value().c_str()) != 0) {
    ok = false;
    failure = File::OSErrorToFileError(errno);
  }
  if (!ok) {
    unlink(temp_name.c_str());
    return Fail(error, failure);
  }
  return Succeed(error);
}

bool GetFileSize(const NativePath& path, int64_t* size) {
  AssertBlockingAllowed();
  struct stat info;
  if (!IsUsablePath(path) || stat(path.value().c_str(), &info) != 0) {
    return false;
  }
  *size = static_cast<int64_t>(info.st_size);
  return true;
}

NativePath MakeAbsolutePath(const NativePath& path) {
  AssertBlockingAllowed();
  if (!IsUsablePath(path)) {
    return NativePath();
  }
  char* resolved = realpath(path.value().c_str(), nullptr);
  if (!resolved) {
    return NativePath();
  }
  NativePath result{std::string_view(resolved)};
  free(resolved);
  return result;
}

bool GetCurrentDirectory(NativePath* path) {
  char* cwd = getcwd(nullptr, 0);
  if (!cwd) {
    return false;
  }
  *path = NativePath(std::string_view(cwd));
  free(cwd);
  return true;
}

}  // namespace engine
