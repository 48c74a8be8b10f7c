// File on POSIX descriptors: open, pread/pwrite loops, seek, length, fsync.
#include "engine/base/file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <limits>
#include <utility>

#include "engine/base/check.h"
#include "engine/base/retry_on_eintr.h"
#include "engine/base/thread_restrictions.h"

namespace engine {

namespace {

// Wraps a POSIX descriptor that one File owns at a time. Opening turns the flag bits into open()
// flags and sets fd_ only after every check has passed; moving, taking or closing leaves the old
// holder with -1 and an error. Transfers loop over short results until the request is filled, the
// file ends or a call fails, and report the bytes moved beside the error. Failed system calls have
// their errno translated by one shared function.
constexpr uint32_t kDispositionFlags =
    File::kFlagOpen | File::kFlagCreate | File::kFlagOpenAlways |
    File::kFlagCreateAlways | File::kFlagOpenTruncated;

// A path that the system would silently cut short (at a NUL) or that names
// nothing must not reach open().
bool IsUsablePath(const NativePath& path) {
  return !path.empty() && path.value().find('\0') == std::string::npos;
}

// Largest single transfer handed to the kernel; it caps reads and writes at
// about 2 GiB anyway.
constexpr size_t kMaxChunk = std::numeric_limits<int32_t>::max();

}  // namespace

File::File(const NativePath& path, uint32_t flags) {
  // The mask keeps the bits that say how to open, and popcount counts them: kFlagOpen | kFlagRead
  // leaves one and passes, kFlagOpen | kFlagCreate leaves two and fails.
  CHECK_EQ(std::popcount(flags & kDispositionFlags), 1)
      << "exactly one way to open the file";
  CHECK(flags & (kFlagRead | kFlagWrite | kFlagAppend))
      << "open for reading, writing or appending";
  AssertBlockingAllowed();
  if (!IsUsablePath(path)) {
    error_ = Error::kInvalidPath;
    return;
  }

  // Setting close-on-exec in open() itself leaves no gap in which another thread could fork and
  // exec with the descriptor still inheritable.
  int open_flags = O_CLOEXEC;
  if (flags & kFlagCreate) {
    // O_EXCL makes the existence test and the creation one atomic step; a file already there gives
    // EEXIST, reported as kExists.
    open_flags |= O_CREAT | O_EXCL;
  } else if (flags & kFlagOpenAlways) {
    open_flags |= O_CREAT;
  } else if (flags & kFlagCreateAlways) {
    open_flags |= O_CREAT | O_TRUNC;
  } else if (flags & kFlagOpenTruncated) {
    open_flags |= O_TRUNC;
  }
  // kFlagAppend alone counts as writing and ends as O_WRONLY | O_APPEND; together with kFlagRead
  // it ends as O_RDWR | O_APPEND.
  const bool writes = flags & (kFlagWrite | kFlagAppend);
  if (flags & kFlagAppend) {
    open_flags |= O_APPEND;
  }
  if ((flags & kFlagRead) && writes) {
    open_flags |= O_RDWR;
  } else if (writes) {
    open_flags |= O_WRONLY;
  } else {
    open_flags |= O_RDONLY;
  }
  if ((open_flags & O_TRUNC) && !writes) {
    // Truncating needs write access; O_RDONLY|O_TRUNC is unspecified.
    error_ = Error::kInvalidOperation;
    return;
  }

  // New files are the user's alone: they hold user data (preferences,
  // cookies, caches).
  const int fd = RetryOnEintr([&] {
    // The mode matters only when this call creates the file, and the umask can narrow it further;
    // an existing file keeps its permissions.
    return open(path.value().c_str(), open_flags, S_IRUSR | S_IWUSR);
  });
  if (fd < 0) {
    error_ = OSErrorToFileError(errno);
    return;
  }
  struct stat info;
  Error error = Error::kOk;
  if (fstat(fd, &info) != 0) {
    error = OSErrorToFileError(errno);
  } else if (S_ISDIR(info.st_mode)) {
    // Opening a directory read-only succeeds; refuse it here rather than
    // failing every read later.
    error = Error::kNotAFile;
  }
  // fd_ is not set yet, so the destructor would not close this descriptor. The error was
  // translated before this point because close() may change errno.
  if (error != Error::kOk) {
    close(fd);
    error_ = error;
    return;
  }
  fd_ = fd;
  error_ = Error::kOk;
}

// Any negative value is stored as -1, so File(-5) is the same invalid File as File(-1), with
// kFailed.
File::File(int fd) : fd_(fd < 0 ? -1 : fd) {
  error_ = fd_ >= 0 ? Error::kOk : Error::kFailed;
}

File::File(Error error) : error_(error) {}

// The source is left with -1, so its destructor closes nothing, and with kFailed, so it no longer
// reports kOk.
File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      error_(std::exchange(other.error_, Error::kFailed)) {}

File& File::operator=(File&& other) noexcept {
  // Without this test a self-move would close the descriptor it is meant to keep. For two distinct
  // objects, Close() has to come before fd_ is overwritten or the old descriptor would leak.
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    error_ = std::exchange(other.error_, Error::kFailed);
  }
  return *this;
}

File::~File() {
  Close();
}

int File::TakePlatformFile() {
  error_ = Error::kFailed;
  return std::exchange(fd_, -1);
}

void File::Close() {
  // Returning early makes a second Close() harmless and keeps error_ as it was, so closing a File
  // that failed to open does not hide the reason.
  if (fd_ < 0) {
    return;
  }
  // Linux closes the descriptor even when close() reports EINTR; retrying
  // could close a descriptor another thread just opened.
  close(fd_);
  fd_ = -1;
  error_ = Error::kFailed;
}

File::IoResult File::Read(int64_t offset, char* data, size_t size) {
  AssertBlockingAllowed();
  IoResult result;
  if (!IsValid()) {
    result.error = Error::kInvalidOperation;
    return result;
  }
  if (offset < 0) {
    result.error = Error::kInvalidOperation;
    return result;
  }
  while (result.bytes < size) {
    // A request for 3000000000 bytes asks for 2147483647 first and, if that is filled, for the
    // remaining 852516353.
    const size_t chunk = std::min(size - result.bytes, kMaxChunk);
    const int64_t position = offset + static_cast<int64_t>(result.bytes);
    if (position < 0) {  // offset + bytes overflowed
      result.error = Error::kInvalidOperation;
      return result;
    }
    const ssize_t got = RetryOnEintr(
        [&] { return pread(fd_, data + result.bytes, chunk, position); });
    // Bytes from earlier rounds stay counted, so on failure the first result.bytes bytes of data
    // are still valid.
    if (got < 0) {
      result.error = OSErrorToFileError(errno);
      return result;
    }
    // Asking for 10 bytes at offset 4 of an 8-byte file reads 4, then gets 0 here and returns 4
    // with kOk. A short count without an error therefore means the end was reached.
    if (got == 0) {
      break;  // end of file
    }
    result.bytes += static_cast<size_t>(got);
  }
  return result;
}

// read() advances the descriptor's own position, so each round resumes where the last one stopped
// and no offset is computed. After an error the position stays past the bytes already counted.
// Read() neither uses nor moves this position.
File::IoResult File::ReadAtCurrentPos(char* data, size_t size) {
  AssertBlockingAllowed();
  IoResult result;
  if (!IsValid()) {
    result.error = Error::kInvalidOperation;
    return result;
  }
  while (result.bytes < size) {
    const size_t chunk = std::min(size - result.bytes, kMaxChunk);
    const ssize_t got =
        RetryOnEintr([&] { return read(fd_, data + result.bytes, chunk); });
    if (got < 0) {
      result.error = OSErrorToFileError(errno);
      return result;
    }
    if (got == 0) {
      break;
    }
    result.bytes += static_cast<size_t>(got);
  }
  return result;
}

// Empty data skips the loop and returns 0 bytes with kOk, without a system call, but only after
// the validity and offset checks.
File::IoResult File::Write(int64_t offset, std::string_view data) {
  AssertBlockingAllowed();
  IoResult result;
  if (!IsValid() || offset < 0) {
    result.error = Error::kInvalidOperation;
    return result;
  }
  while (result.bytes < data.size()) {
    const size_t chunk = std::min(data.size() - result.bytes, kMaxChunk);
    const int64_t position = offset + static_cast<int64_t>(result.bytes);
    if (position < 0) {
      result.error = Error::kInvalidOperation;
      return result;
    }
    const ssize_t put = RetryOnEintr([&] {
      return pwrite(fd_, data.data() + result.bytes, chunk, position);
    });
    if (put < 0) {
      result.error = OSErrorToFileError(errno);
      return result;
    }
    // chunk is at least 1 here, so a return of 0 means no progress and no errno to translate.
    // Reporting kIo keeps the loop from spinning forever.
    if (put == 0) {
      result.error = Error::kIo;
      return result;
    }
    result.bytes += static_cast<size_t>(put);
  }
  return result;
}

// Starts at the position shared with ReadAtCurrentPos() and Seek(), and moves it past what was
// written. On a kFlagAppend file the system goes to the end before each write() call, so a
// transfer split over several calls can be interleaved with another writer's data.
File::IoResult File::WriteAtCurrentPos(std::string_view data) {
  AssertBlockingAllowed();
  IoResult result;
  if (!IsValid()) {
    result.error = Error::kInvalidOperation;
    return result;
  }
  while (result.bytes < data.size()) {
    const size_t chunk = std::min(data.size() - result.bytes, kMaxChunk);
    const ssize_t put = RetryOnEintr(
        [&] { return write(fd_, data.data() + result.bytes, chunk); });
    if (put < 0) {
      result.error = OSErrorToFileError(errno);
      return result;
    }
    if (put == 0) {
      result.error = Error::kIo;
      return result;
    }
    result.bytes += static_cast<size_t>(put);
  }
  return result;
}

// With kFromEnd and -10, a 100-byte file gives position 90; kFromCurrent with 0 reports the
// position without moving it. Seeking past the end succeeds and does not change the length. A
// descriptor that cannot seek, such as a pipe, gives kInvalidOperation through ESPIPE.
std::optional<int64_t> File::Seek(Whence whence, int64_t offset, Error* error) {
  Error failure = Error::kInvalidOperation;
  if (IsValid()) {
    const int how = whence == Whence::kFromBegin     ? SEEK_SET
                    : whence == Whence::kFromCurrent ? SEEK_CUR
                                                     : SEEK_END;
    const off_t position = lseek(fd_, static_cast<off_t>(offset), how);
    if (position >= 0) {
      if (error) {
        *error = Error::kOk;
      }
      return static_cast<int64_t>(position);
    }
    failure = OSErrorToFileError(errno);
  }
  if (error) {
    *error = failure;
  }
  return std::nullopt;
}

// Asks fstat() rather than seeking to the end, so the file position is undisturbed. When error is
// given it is written on success too, so a stale value cannot be mistaken for a failure.
std::optional<int64_t> File::GetLength(Error* error) const {
  Error failure = Error::kInvalidOperation;
  if (IsValid()) {
    struct stat info;
    if (fstat(fd_, &info) == 0) {
      if (error) {
        *error = Error::kOk;
      }
      return static_cast<int64_t>(info.st_size);
    }
    failure = OSErrorToFileError(errno);
  }
  if (error) {
    *error = failure;
  }
  return std::nullopt;
}

// Works in both directions: a smaller length cuts the file, a larger one extends it with bytes
// that read as zero. The file position does not move, so after a cut it may lie beyond the new
// end.
File::Error File::SetLength(int64_t length) {
  AssertBlockingAllowed();
  if (!IsValid() || length < 0) {
    return Error::kInvalidOperation;
  }
  const int rv =
      RetryOnEintr([&] { return ftruncate(fd_, static_cast<off_t>(length)); });
  return rv == 0 ? Error::kOk : OSErrorToFileError(errno);
}

// A write that returned kOk may have reached only the page cache, and a later failure to store it
// can surface here, so callers that need durability must check this result.
File::Error File::Flush() {
  AssertBlockingAllowed();
  if (!IsValid()) {
    return Error::kInvalidOperation;
  }
  const int rv = RetryOnEintr([&] { return fsync(fd_); });
  return rv == 0 ? Error::kOk : OSErrorToFileError(errno);
}

// static
File::Error File::OSErrorToFileError(int saved_errno) {
  // Callers pass errno directly after the failing call, before anything else can overwrite it.
  // Several values share one result, so the original errno cannot be recovered from the Error.
  switch (saved_errno) {
    case 0:
      return Error::kOk;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return Error::kAccessDenied;
    case EBUSY:
      return Error::kInUse;
    case EEXIST:
      return Error::kExists;
    case ENOENT:
      return Error::kNotFound;
    case EMFILE:
    case ENFILE:
      return Error::kTooManyOpened;
    case ENOMEM:
      return Error::kNoMemory;
    case ENOSPC:
    case EDQUOT:
      return Error::kNoSpace;
    case ENOTDIR:
      return Error::kNotADirectory;
    case EISDIR:
      // Opening a directory for writing fails in open() with EISDIR, so it yields the same error
      // as the constructor's own directory check for read-only opens.
      return Error::kNotAFile;
    case ENOTEMPTY:
      return Error::kNotEmpty;
    case EIO:
      return Error::kIo;
    case EFBIG:
    case EOVERFLOW:
      return Error::kTooLarge;
    case EINVAL:
    case EBADF:
    case ESPIPE:
    case EXDEV:
      return Error::kInvalidOperation;
    case ENAMETOOLONG:
    case ELOOP:
      return Error::kInvalidPath;
    default:
      return Error::kFailed;
  }
}

// static
const char* File::ErrorToString(Error error) {
  switch (error) {
    case Error::kOk:
      return "ok";
    case Error::kFailed:
      return "failed";
    case Error::kInUse:
      return "in use";
    case Error::kExists:
      return "already exists";
    case Error::kNotFound:
      return "not found";
    case Error::kAccessDenied:
      return "access denied";
    case Error::kTooManyOpened:
      return "too many open files";
    case Error::kNoMemory:
      return "out of memory";
    case Error::kNoSpace:
      return "no space left";
    case Error::kNotADirectory:
      return "not a directory";
    case Error::kInvalidOperation:
      return "invalid operation";
    case Error::kNotAFile:
      return "not a file";
    case Error::kNotEmpty:
      return "directory not empty";
    case Error::kIo:
      return "input/output error";
    case Error::kTooLarge:
      return "too large";
    case Error::kInvalidPath:
      return "invalid path";
  }
  // Reached only by a value outside the enumerators. Leaving default out of the switch lets the
  // compiler warn when a new Error has no text.
  return "unknown error";
}

}  // namespace engine
