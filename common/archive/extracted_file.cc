// Temporary files for extracted archive contents, and their removal at exit.
#include "common/archive/extracted_file.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace vornelle {

namespace {

// Paths of the temporary files alive now, deleted by an exit handler. Never
// destroyed, so the handler can run after other statics are gone.
struct LiveFiles {
  std::mutex lock;
  std::unordered_set<std::string> paths;
};

LiveFiles& GetLiveFiles() {
  static LiveFiles* files = new LiveFiles();
  return *files;
}

void DeleteLiveFilesAtExit() {
  LiveFiles& files = GetLiveFiles();
  std::lock_guard<std::mutex> guard(files.lock);
  for (const std::string& path : files.paths)
    unlink(path.c_str());
  files.paths.clear();
}

void RegisterLiveFile(const std::string& path) {
  static std::once_flag registered;
  std::call_once(registered, [] { std::atexit(DeleteLiveFilesAtExit); });
  LiveFiles& files = GetLiveFiles();
  std::lock_guard<std::mutex> guard(files.lock);
  files.paths.insert(path);
}

void UnregisterLiveFile(const std::string& path) {
  LiveFiles& files = GetLiveFiles();
  std::lock_guard<std::mutex> guard(files.lock);
  files.paths.erase(path);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

bool ReadFileRange(int fd,
                   uint64_t offset,
                   uint32_t size,
                   char* out,
                   std::string* error) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n =
        pread(fd, out + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      if (error)
        *error = strerror(errno);
      return false;
    }
    if (n == 0) {
      // End of file: pread reports no error, so errno says nothing here.
      if (error) {
        *error = "archive truncated (" + std::to_string(done) + " of " +
                 std::to_string(size) + " bytes at offset " +
                 std::to_string(offset) + ")";
      }
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool ReadFileRange(int fd,
                   uint64_t offset,
                   uint32_t size,
                   std::string* out,
                   std::string* error) {
  out->resize(size);
  return ReadFileRange(fd, offset, size, out->data(), error);
}

ExtractedFile::ExtractedFile() = default;

ExtractedFile::~ExtractedFile() {
  if (fd_ >= 0)
    close(fd_);
  if (!path_.empty()) {
    unlink(path_.c_str());
    UnregisterLiveFile(path_);
  }
}

bool ExtractedFile::CreateWithExtension(std::string_view extension) {
  if (!path_.empty())
    return true;
  std::string suffix;
  // A name taken from the archive that the file system cannot hold is left off.
  if (!extension.empty() && extension.find('/') == std::string_view::npos &&
      extension.find('\0') == std::string_view::npos && extension.size() < 64) {
    if (extension.front() != '.')
      suffix = ".";
    suffix.append(extension);
  }
  std::error_code error;
  std::string directory = std::filesystem::temp_directory_path(error).string();
  if (error || directory.empty())
    directory = "/tmp";
  // The unique name and the extension are made in one step (no rename that
  // could replace someone else's file).
  std::string name = directory + "/vornelle-vpak-XXXXXX" + suffix;
  const int fd = mkstemps(name.data(), static_cast<int>(suffix.size()));
  if (fd < 0)
    return false;
  fd_ = fd;
  path_ = name;
  RegisterLiveFile(path_);
  return true;
}

bool ExtractedFile::FillFrom(int archive_fd,
                             std::string_view extension,
                             uint64_t offset,
                             uint32_t size,
                             const std::optional<IntegrityPayload>& integrity) {
  if (archive_fd < 0)
    return false;
  // Checked before the temporary file exists: a mismatch ends the process,
  // and no exit handler would delete the file then.
  std::string bytes;
  if (!ReadFileRange(archive_fd, offset, size, &bytes))
    return false;
  if (integrity)
    VerifyContentDigest(bytes, *integrity);
  if (!CreateWithExtension(extension) || fd_ < 0)
    return false;
  const bool written = WriteAll(fd_, bytes);
  close(fd_);
  fd_ = -1;
  return written;
}

}  // namespace vornelle
