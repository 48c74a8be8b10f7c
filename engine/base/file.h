// File: an owned, open file descriptor with positioned reads and writes.
// Every operation reports failure as a value (File::Error); none throws or
// ends the process on bad input.
#ifndef ENGINE_BASE_FILE_H_
#define ENGINE_BASE_FILE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/base/native_path.h"

namespace engine {

// Move-only. Not synchronised: one thread (or sequence) uses a File at a
// time, though positioned reads and writes do not move the file position, so
// concurrent Read/Write calls at offsets on the same descriptor are safe at
// the system-call level. Opening, reading, writing, resizing and flushing
// block on the disk and assert that the thread may block
// (AssertBlockingAllowed, thread_restrictions.h).
class File {
 public:
  enum class Error {
    kOk = 0,
    kFailed,  // anything not listed below
    kInUse,
    kExists,
    kNotFound,
    kAccessDenied,
    kTooManyOpened,
    kNoMemory,
    kNoSpace,
    kNotADirectory,
    kInvalidOperation,  // a bad argument or an operation the file refuses
    kNotAFile,          // a directory (or other non-file) where a file was
                        // expected
    kNotEmpty,
    kIo,
    kTooLarge,     // larger than the caller's limit
    kInvalidPath,  // empty, or holding a NUL byte
  };

  // Exactly one of the first five (how to open) plus kFlagRead and/or
  // kFlagWrite or kFlagAppend.
  enum Flags : uint32_t {
    kFlagOpen = 1 << 0,           // the file must exist
    kFlagCreate = 1 << 1,         // the file must not exist; create it
    kFlagOpenAlways = 1 << 2,     // open, creating when missing
    kFlagCreateAlways = 1 << 3,   // create, truncating when present
    kFlagOpenTruncated = 1 << 4,  // the file must exist; truncate it
    kFlagRead = 1 << 5,
    kFlagWrite = 1 << 6,
    kFlagAppend = 1 << 7,  // every write goes to the end
  };

  // Bytes moved by a read or a write, or why nothing (more) could be.
  struct IoResult {
    size_t bytes = 0;
    Error error = Error::kOk;
    bool ok() const { return error == Error::kOk; }
  };

  // An invalid File (error kFailed).
  File() = default;
  // Opens |path|; check IsValid() and error_details(). An invalid combination
  // of flags is a programming error.
  File(const NativePath& path, uint32_t flags);
  // Takes ownership of an open descriptor (-1 gives an invalid File).
  explicit File(int fd);
  // An invalid File carrying |error|.
  explicit File(Error error);

  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  bool IsValid() const { return fd_ >= 0; }
  // Why opening failed; kOk for a valid File.
  Error error_details() const { return error_; }
  int GetPlatformFile() const { return fd_; }
  // Gives up ownership of the descriptor; the File becomes invalid.
  [[nodiscard]] int TakePlatformFile();
  void Close();

  // Reads up to |size| bytes at |offset| into |data|, retrying short reads
  // until |size| bytes or the end of the file. A result of 0 bytes with kOk
  // is the end of the file. A negative offset is kInvalidOperation.
  IoResult Read(int64_t offset, char* data, size_t size);
  IoResult ReadAtCurrentPos(char* data, size_t size);
  // Writes all of |data| at |offset| (at the end for a kFlagAppend file,
  // whatever the offset), retrying short writes. On failure, bytes holds what
  // was written before the error.
  IoResult Write(int64_t offset, std::string_view data);
  IoResult WriteAtCurrentPos(std::string_view data);

  enum class Whence { kFromBegin, kFromCurrent, kFromEnd };
  // The new position, or nullopt (see error out-parameter) on failure.
  std::optional<int64_t> Seek(Whence whence,
                              int64_t offset,
                              Error* error = nullptr);

  std::optional<int64_t> GetLength(Error* error = nullptr) const;
  Error SetLength(int64_t length);
  // Waits until the data and metadata are on the disk (fsync).
  Error Flush();

  static Error OSErrorToFileError(int saved_errno);
  static const char* ErrorToString(Error error);

 private:
  int fd_ = -1;
  Error error_ = Error::kFailed;
};

}  // namespace engine

#endif  // ENGINE_BASE_FILE_H_
