// A temporary file holding the bytes of one packed file, for consumers that can
// only read real files. Owned by its archive's extracted-files table; the file
// is deleted with the object, or at process exit for the objects still alive
// then.
#ifndef COMMON_ARCHIVE_EXTRACTED_FILE_H_
#define COMMON_ARCHIVE_EXTRACTED_FILE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/archive/integrity_payload.h"

namespace vornelle {

class ExtractedFile {
 public:
  ExtractedFile();
  ExtractedFile(const ExtractedFile&) = delete;
  ExtractedFile& operator=(const ExtractedFile&) = delete;
  virtual ~ExtractedFile();

  // Creates a new, uniquely named, empty file in the system temporary directory
  // whose name ends with |extension| (a '.' is put in front unless it starts
  // with one). True when the file exists (also when it already did).
  bool CreateWithExtension(std::string_view extension);

  // Creates the file and writes |size| bytes read at |offset| of the archive
  // file |archive_fd| into it, after checking them against |integrity| when
  // given (a mismatch ends the process).
  bool FillFrom(int archive_fd,
                std::string_view extension,
                uint64_t offset,
                uint32_t size,
                const std::optional<IntegrityPayload>& integrity);

  // Empty until the file has been created.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
};

// Reads exactly |size| bytes at |offset| of |fd| into |out|. False on an error
// or end of file, with the reason in |error| when given (the system's text, or
// "archive truncated" and how far the read got).
bool ReadFileRange(int fd,
                   uint64_t offset,
                   uint32_t size,
                   std::string* out,
                   std::string* error = nullptr);
// The same into the |size| bytes at |out|, which are left as they are past
// what was read when it fails.
bool ReadFileRange(int fd,
                   uint64_t offset,
                   uint32_t size,
                   char* out,
                   std::string* error = nullptr);

}  // namespace vornelle

#endif  // COMMON_ARCHIVE_EXTRACTED_FILE_H_
