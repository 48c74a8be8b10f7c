// One opened vpak archive: its file, kept open for the archive's life, and its
// parsed header, which answers lookups of files, directories and links inside
// the archive.
//
// Format: an 8-byte size record giving N, an N-byte header record holding the
// JSON directory, then the file data; a file's node gives its offset counted
// from the header size N + 8.
//
// Archives are made and initialised only by GetOrCreateArchive
// (archive_cache.h) and shared from there. Lookups only read the immutable
// header and may run on any thread at once; file data is copied out of a
// read-only mapping of the archive file made at Init (positioned reads on the
// one descriptor when it cannot be mapped), which is thread-safe too.
// CopyFileOut is serialised by the archive's extraction lock.
#ifndef COMMON_ARCHIVE_ARCHIVE_H_
#define COMMON_ARCHIVE_ARCHIVE_H_

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/archive/integrity_payload.h"
#include "engine/base/native_path.h"

namespace vornelle {

class ArchiveHeader;
class ExtractedFile;

// The record of one archived file.
struct ArchiveFileInfo {
  ArchiveFileInfo();
  ArchiveFileInfo(const ArchiveFileInfo&);
  ArchiveFileInfo& operator=(const ArchiveFileInfo&);
  ~ArchiveFileInfo();

  // The bytes are not in the archive but in the unpacked directory beside it.
  bool unpacked = false;
  bool executable = false;
  uint32_t size = 0;
  // Offset of the first byte in the archive file (the node's offset plus the
  // header size).
  uint64_t offset = 0;
  // Present only for files of an archive whose header passed its integrity
  // check.
  std::optional<IntegrityPayload> integrity;
};

enum class ArchiveEntryKind : int32_t {
  kFile = 1,
  kDirectory = 2,
  kLink = 3,
};

struct ArchiveEntryStats : ArchiveFileInfo {
  ArchiveEntryKind kind = ArchiveEntryKind::kFile;
};

// Suffix of the directory beside an archive that holds its unpacked files
// ("app.vpak" -> "app.vpak.unpacked").
inline constexpr std::string_view kUnpackedDirectoryExtension = "unpacked";

class Archive {
 public:
  // Opens |path| for reading (existing files only). Never fails: Init reports a
  // failed open.
  explicit Archive(engine::NativePath path);
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;
  // Closes the file and deletes every file extracted from this archive.
  virtual ~Archive();

  // Reads and checks the header. Called exactly once (a second call is a
  // programming error). False, with an error logged for header problems, when
  // the archive cannot be used; with the integrity fuse on, a header under the
  // executable's directory that does not match the executable's table ends the
  // process.
  bool Init();

  // Paths inside the archive are UTF-8 text (a NativePath's value()) with
  // slashes or backslashes as separators. Every lookup answers false without a
  // header.

  // The record of a file, following links.
  bool GetFileInfo(std::string_view path, ArchiveFileInfo* info) const;
  // The kind of an entry (the caller sets stats->kind to kFile first) and, for
  // a file, its record.
  bool StatEntry(std::string_view path, ArchiveEntryStats* stats) const;
  // Appends the names of a directory's entries in ascending byte order.
  bool ListDirectory(std::string_view path,
                     std::vector<std::string>* names) const;
  // The target of a link (one level), or |path| itself for any other entry.
  bool ResolveLinkPath(std::string_view path, std::string* out) const;

  // Reads a packed file's bytes (from the mapping, or a positioned read on the
  // archive's descriptor) and checks them against its integrity data when it
  // has some. False for unpacked files, short reads, or a range beyond the
  // archive file as it is now (a file shrunk since Init is no crash).
  bool ReadFile(const ArchiveFileInfo& info, std::string* out) const;

  // A real file with the bytes of the archived file at |path|: for an unpacked
  // file its path in the unpacked directory; for a packed file a temporary
  // file, made once per path and deleted with the archive or at process exit.
  bool CopyFileOut(std::string_view path, engine::NativePath* out);

  // The descriptor of the open archive file; -1 when it could not be opened.
  int GetDescriptor() const { return descriptor_; }

  // The archive's path relative to the directory of the running executable
  // (the path service's DIR_EXE), components joined with '/': its canonical
  // path below the canonical directory when it lies there; otherwise its given
  // path, made absolute and lexically normalised (links not followed), below
  // the directory; std::nullopt when neither lies under it. So a link under
  // the directory to an archive elsewhere, or under a linked folder, still
  // counts as under it and is checked.
  std::optional<engine::NativePath> RelativeToExecutableDir() const;
  // The executable's integrity record for this archive. Ends the process when
  // the table has none. Only for archives with a relative path.
  std::optional<IntegrityPayload> LookUpHeaderIntegrity() const;

  const engine::NativePath& path() const { return path_; }
  // Whether |now| (a stat of path()) describes the file Init opened: same
  // device, inode, length and modification time. False before a successful
  // Init.
  bool IsOpenedFile(const struct stat& now) const;
  bool header_validated() const { return header_validated_; }
  // N + 8: where the file data begins.
  uint32_t header_size() const { return header_size_; }

  // Directories of the header indexed so far (they are indexed when a lookup
  // first enters them); 0 before Init.
  size_t indexed_directory_count_for_testing() const;

 private:
  // Like GetFileInfo; |resolved| (optional) receives the entry's real position
  // (after links).
  bool GetFileInfoImpl(std::string_view path,
                       ArchiveFileInfo* info,
                       std::vector<std::string_view>* resolved) const;
  bool ReadRange(uint64_t offset, uint32_t size, std::string* out) const;
  // The table's record for an archive at |relative| to the executable's
  // directory (ends the process when there is none).
  static std::optional<IntegrityPayload> LookUpHeaderIntegrityFor(
      const engine::NativePath& relative);

  bool initialized_ = false;
  bool header_validated_ = false;
  const engine::NativePath path_;
  int descriptor_ = -1;
  int open_error_ = 0;
  // Length of the archive file when Init ran; reads beyond it are refused
  // before allocating.
  uint64_t file_length_ = 0;
  // The opened file's identity at Init, for IsOpenedFile.
  uint64_t file_device_ = 0;
  uint64_t file_inode_ = 0;
  int64_t file_modified_seconds_ = 0;
  int64_t file_modified_nanoseconds_ = 0;
  uint32_t header_size_ = 0;
  // The header text when it could not be read through the mapping; kept for
  // the header's lazy index, so declared before it.
  std::unique_ptr<char[]> header_copy_;
  std::unique_ptr<ArchiveHeader> header_;
  // The whole file as Init found it, read-only; nullptr when it could not be
  // mapped. The mapping keeps the opened file (a file replaced on disk keeps
  // its bytes here), but a truncation of that same file would leave pages
  // past its new end that fault when touched: every read first checks the
  // file's current length.
  const char* mapping_ = nullptr;

  // Held across a whole CopyFileOut.
  std::mutex extraction_lock_;
  std::unordered_map<std::string, std::unique_ptr<ExtractedFile>>
      extracted_files_;
};

}  // namespace vornelle

#endif  // COMMON_ARCHIVE_ARCHIVE_H_
