// Opening an archive, reading and checking its header, and the lookups on it.
#include "common/archive/archive.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

#include "common/archive/archive_cache.h"
#include "common/archive/archive_framing.h"
#include "common/archive/archive_header.h"
#include "common/archive/extracted_file.h"
#include "common/archive/header_integrity_table.h"
#include "common/archive/header_text_checker.h"
#include "common/archive/integrity_fuse.h"
#include "engine/base/base_paths.h"
#include "engine/base/check.h"
#include "engine/base/logging.h"
#include "engine/base/path_service.h"
#include "engine/base/thread_restrictions.h"

namespace vornelle {

namespace {

// Reads a file node into |info|; header_size and validation as of Init.
bool FillFileInfoWithNode(ArchiveFileInfo* info,
                          uint32_t header_size,
                          bool header_validated,
                          const ArchiveHeader& header,
                          const ArchiveHeader::Node& node) {
  if (!node.size_valid)
    return false;
  info->size = node.size;
  if (node.unpacked >= 0) {
    info->unpacked = node.unpacked == 1;
    if (info->unpacked)
      return true;
  }
  // The file's end must still be a 64-bit file offset.
  if (!node.offset_valid || node.offset > std::numeric_limits<uint64_t>::max() -
                                              header_size - info->size)
    return false;
  info->offset = node.offset + header_size;
  if (node.executable >= 0)
    info->executable = node.executable == 1;

  if (!header_validated || !IsArchiveIntegrityFuseSet())
    return true;
  const ArchiveHeader::IntegrityRecord* record = header.IntegrityOf(node);
  if (record && record->invalid_block_hash)
    LOG(FATAL)
        << "Invalid block hash in the integrity data of an archived file";
  if (record)
    info->integrity = record->payload;
  if (!info->integrity)
    LOG(FATAL)
        << "Failed to read integrity data of a file in a checked archive";
  return true;
}

// "a", "b" -> "a/b".
std::string JoinComponents(const ArchiveHeader::ResolvedPath& components) {
  std::string path;
  for (std::string_view component : components) {
    if (!path.empty())
      path.push_back('/');
    path.append(component);
  }
  return path;
}

// Components of a real path below the unpacked directory: no empty, "." or ".."
// component and nothing the file system would read as a separator or an end.
bool IsSafeRelativePath(const ArchiveHeader::ResolvedPath& components) {
  if (components.empty())
    return false;
  for (std::string_view component : components) {
    if (component.empty() || component == "." || component == ".." ||
        component.find('/') != std::string_view::npos ||
        component.find('\0') != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

// The extension of the last component, with its dot; empty when there is none.
std::string_view ExtensionOf(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  std::string_view name =
      slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name == "." || name == "..")
    return {};
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

// The part of the absolute |path| below the absolute |directory| (both without
// a trailing separator, "/" for the root), or std::nullopt when |path| is not
// strictly below it. Compared byte by byte.
std::optional<std::string> RelativeToDirectory(std::string_view path,
                                               std::string_view directory) {
  if (directory == "/")
    directory = std::string_view();
  if (path.size() <= directory.size() + 1 ||
      path.compare(0, directory.size(), directory) != 0 ||
      path[directory.size()] != '/') {
    return std::nullopt;
  }
  return std::string(path.substr(directory.size() + 1));
}

// Bytes of the header hashed and checked at a time when the archive opens.
constexpr size_t kHeaderCheckWindowSize = 256 * 1024;

// A buffer for one window of the header, mapped apart from the C library's
// heap: a large block freed there would raise its threshold for mapping
// blocks of their own, and the rest of the process's large blocks would then
// stay on the heap once freed.
class HeaderWindow {
 public:
  explicit HeaderWindow(size_t size) : size_(size) {
    if (size_ == 0)
      return;
    void* pages = mmap(nullptr, size_, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages != MAP_FAILED)
      data_ = static_cast<char*>(pages);
  }
  HeaderWindow(const HeaderWindow&) = delete;
  HeaderWindow& operator=(const HeaderWindow&) = delete;
  ~HeaderWindow() {
    if (data_)
      munmap(data_, size_);
  }

  char* data() const { return data_; }

 private:
  const size_t size_;
  char* data_ = nullptr;
};

}  // namespace

ArchiveFileInfo::ArchiveFileInfo() = default;
ArchiveFileInfo::ArchiveFileInfo(const ArchiveFileInfo&) = default;
ArchiveFileInfo& ArchiveFileInfo::operator=(const ArchiveFileInfo&) = default;
ArchiveFileInfo::~ArchiveFileInfo() = default;

Archive::Archive(engine::NativePath path) : path_(std::move(path)) {
  engine::ScopedAllowBlocking allow_blocking;
  // Non-blocking, so a FIFO or device under an archive's name cannot stall the
  // open; Init refuses anything but a regular file (for which the flag has no
  // effect).
  descriptor_ = open(path_.value().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor_ < 0)
    open_error_ = errno;
}

Archive::~Archive() {
  engine::ScopedAllowBlocking allow_blocking;
  {
    std::lock_guard<std::mutex> guard(extraction_lock_);
    extracted_files_.clear();
  }
  if (mapping_)
    munmap(const_cast<char*>(mapping_), file_length_);
  if (descriptor_ >= 0)
    close(descriptor_);
}

bool Archive::IsOpenedFile(const struct stat& now) const {
  return initialized_ && descriptor_ >= 0 &&
         static_cast<uint64_t>(now.st_dev) == file_device_ &&
         static_cast<uint64_t>(now.st_ino) == file_inode_ &&
         static_cast<uint64_t>(now.st_size) == file_length_ &&
         static_cast<int64_t>(now.st_mtim.tv_sec) == file_modified_seconds_ &&
         static_cast<int64_t>(now.st_mtim.tv_nsec) ==
             file_modified_nanoseconds_;
}

bool Archive::Init() {
  CHECK(!initialized_) << "Archive::Init called twice";
  initialized_ = true;
  engine::ScopedAllowBlocking allow_blocking;

  if (descriptor_ < 0) {
    if (open_error_ != ENOENT)
      LOG(WARNING) << "Opening " << path_.value() << ": "
                   << strerror(open_error_);
    return false;
  }
  struct stat info;
  if (fstat(descriptor_, &info) != 0 || !S_ISREG(info.st_mode)) {
    LOG(ERROR) << "Failed to read header size from " << path_.value()
               << ": not a regular file";
    return false;
  }
  file_length_ = static_cast<uint64_t>(info.st_size);
  file_device_ = static_cast<uint64_t>(info.st_dev);
  file_inode_ = static_cast<uint64_t>(info.st_ino);
  file_modified_seconds_ = static_cast<int64_t>(info.st_mtim.tv_sec);
  file_modified_nanoseconds_ = static_cast<int64_t>(info.st_mtim.tv_nsec);

  // A file shorter than the size record is refused before reading it: a short
  // read sets no errno to report.
  if (file_length_ < kArchiveSizeRecordLength) {
    LOG(ERROR) << "Failed to read header size from " << path_.value()
               << ": archive truncated (" << file_length_ << " bytes, the size "
               << "record needs " << kArchiveSizeRecordLength << ")";
    return false;
  }
  std::string size_record;
  std::string read_error;
  if (!ReadFileRange(descriptor_, 0, kArchiveSizeRecordLength, &size_record,
                     &read_error)) {
    LOG(ERROR) << "Failed to read header size from " << path_.value() << ": "
               << read_error;
    return false;
  }
  std::optional<uint32_t> header_record_length =
      ParseArchiveSizeRecord(size_record);
  if (!header_record_length) {
    LOG(ERROR) << "Failed to parse header size from " << path_.value();
    return false;
  }
  // Refused before anything is allocated: a record longer than the file, or one
  // whose end (the header size) does not fit in 32 bits.
  const uint32_t n = *header_record_length;
  if (n > std::numeric_limits<uint32_t>::max() - kArchiveSizeRecordLength ||
      n > file_length_ - kArchiveSizeRecordLength) {
    LOG(ERROR) << "Failed to read header from " << path_.value()
               << ": archive truncated (the header record needs " << n
               << " bytes after the size record, the file has " << file_length_
               << " bytes)";
    return false;
  }
  // The header is read where it lies, through the mapping of the whole file
  // that file reads use too, so its pages stay in the page cache rather than
  // in this process. Without a mapping, or when the parser's padding after
  // the text would fall past the mapped pages, it is read once into a buffer
  // the archive keeps.
  void* mapping =
      mmap(nullptr, file_length_, PROT_READ, MAP_PRIVATE, descriptor_, 0);
  if (mapping != MAP_FAILED)
    mapping_ = static_cast<const char*>(mapping);
  const uint64_t record_end = uint64_t{kArchiveSizeRecordLength} + n;
  const uint64_t page_size = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  const uint64_t mapped_length =
      (file_length_ + page_size - 1) / page_size * page_size;
  std::string_view header_record;
  const bool header_in_mapping =
      mapping_ && record_end + kArchiveHeaderTextPadding <= mapped_length;
  if (header_in_mapping) {
    header_record = std::string_view(mapping_ + kArchiveSizeRecordLength, n);
  } else {
    // Not cleared first: the read fills it.
    header_copy_.reset(new char[size_t{n} + kArchiveHeaderTextPadding]);
    std::fill_n(header_copy_.get() + n, kArchiveHeaderTextPadding, '\0');
    if (!ReadFileRange(descriptor_, kArchiveSizeRecordLength, n,
                       header_copy_.get(), &read_error)) {
      LOG(ERROR) << "Failed to read header from " << path_.value() << ": "
                 << read_error;
      return false;
    }
    header_record = std::string_view(header_copy_.get(), n);
  }
  std::optional<std::string_view> header_text =
      ParseArchiveHeaderRecord(header_record);
  if (!header_text) {
    LOG(ERROR) << "Failed to parse header from " << path_.value();
    return false;
  }

  std::optional<IntegrityPayload> expected;
  if (IsArchiveIntegrityFuseSet()) {
    if (std::optional<engine::NativePath> relative =
            RelativeToExecutableDir()) {
      // The relative path found once is used for the lookup too: the file may
      // be renamed meanwhile.
      expected = LookUpHeaderIntegrityFor(*relative);
      if (!expected) {
        LOG(FATAL) << "Failed to get integrity information for the archive: "
                   << relative->value();
      }
      if (expected->algorithm == IntegrityAlgorithm::kUnknown) {
        LOG(FATAL) << "Unsupported header integrity algorithm for archive "
                   << relative->value();
      }
    }
  }

  // The text is hashed and checked as JSON one window at a time, so only a
  // window of it is ever resident here: from the mapping it is read through
  // the descriptor into one reused buffer (the mapping's pages stay in the
  // page cache, and a file cut short meanwhile is a short read, not a
  // fault). A header that fails its hash ends the process before its JSON
  // counts.
  std::optional<Sha256Stream> digest;
  if (expected)
    digest.emplace();
  HeaderTextChecker checker;
  bool text_is_json = true;
  HeaderWindow window(header_in_mapping ? kHeaderCheckWindowSize : 0);
  if (header_in_mapping && !window.data()) {
    LOG(ERROR) << "Failed to read header from " << path_.value()
               << ": no memory for the read window";
    return false;
  }
  const uint64_t text_file_offset =
      header_in_mapping ? static_cast<uint64_t>(header_text->data() - mapping_)
                        : 0;
  for (size_t done = 0; done < header_text->size();) {
    const size_t length =
        std::min(kHeaderCheckWindowSize, header_text->size() - done);
    std::string_view piece = header_text->substr(done, length);
    if (header_in_mapping) {
      if (!ReadFileRange(descriptor_, text_file_offset + done,
                         static_cast<uint32_t>(length), window.data(),
                         &read_error)) {
        LOG(ERROR) << "Failed to read header from " << path_.value() << ": "
                   << read_error;
        return false;
      }
      piece = std::string_view(window.data(), length);
    }
    if (digest)
      digest->Update(piece);
    if (text_is_json)
      text_is_json = checker.Feed(piece);
    // Without a hash to finish, a bad text needs no more reading.
    if (!text_is_json && !digest)
      break;
    done += length;
  }
  if (digest) {
    VerifyComputedDigest(digest->FinishHex(), *expected);
    header_validated_ = true;
  }
  text_is_json = text_is_json && checker.Finish();

  // The text lies inside the header record, which has the parser's padding
  // after it. Directories are indexed from it as lookups enter them: in the
  // mapping, by positioned reads of the parts they need, so the mapping's
  // header pages are never made resident (the page cache may hold the file
  // in large folios, and touching one byte would map a whole folio), and a
  // file cut short since is a short read, not a fault.
  ArchiveHeader::TextHooks hooks;
  if (header_in_mapping) {
    hooks.read_text = [descriptor = descriptor_, text_file_offset](
                          uint32_t offset, uint32_t length, char* out) {
      return ReadFileRange(descriptor, text_file_offset + offset, length, out);
    };
  }
  if (text_is_json) {
    header_ = ArchiveHeader::ParseChecked(
        *header_text, checker.TakeSpans(),
        header_validated_ && IsArchiveIntegrityFuseSet(), hooks);
  }
  // Reading the framing touched the mapping where the record starts; those
  // pages (a whole folio, maybe) are let go.
  if (header_in_mapping) {
    madvise(const_cast<char*>(mapping_),
            (record_end + page_size - 1) / page_size * page_size,
            MADV_DONTNEED);
  }
  if (!header_) {
    header_validated_ = false;
    LOG(ERROR) << "Failed to parse header";
    return false;
  }
  header_size_ = n + static_cast<uint32_t>(kArchiveSizeRecordLength);
  return true;
}

size_t Archive::indexed_directory_count_for_testing() const {
  return header_ ? header_->indexed_directory_count_for_testing() : 0;
}

bool Archive::GetFileInfoImpl(std::string_view path,
                              ArchiveFileInfo* info,
                              ArchiveHeader::ResolvedPath* resolved) const {
  if (!header_)
    return false;
  ArchiveHeader::LinkBudget budget;
  const ArchiveHeader::Node* node =
      header_->GetNodeFromPath(path, &budget, resolved);
  while (node && node->link_is_string) {
    if (!budget.Take())
      return false;
    node = header_->GetNodeFromPath(node->link, &budget, resolved);
  }
  if (!node)
    return false;
  return FillFileInfoWithNode(info, header_size_, header_validated_, *header_,
                              *node);
}

bool Archive::GetFileInfo(std::string_view path, ArchiveFileInfo* info) const {
  return GetFileInfoImpl(path, info, nullptr);
}

bool Archive::StatEntry(std::string_view path, ArchiveEntryStats* stats) const {
  if (!header_)
    return false;
  ArchiveHeader::LinkBudget budget;
  const ArchiveHeader::Node* node =
      header_->GetNodeFromPath(path, &budget, nullptr);
  if (!node)
    return false;
  if (node->has_link_key) {
    stats->kind = ArchiveEntryKind::kLink;
    return true;
  }
  if (node->has_children_key) {
    stats->kind = ArchiveEntryKind::kDirectory;
    return true;
  }
  return FillFileInfoWithNode(stats, header_size_, header_validated_, *header_,
                              *node);
}

bool Archive::ListDirectory(std::string_view path,
                            std::vector<std::string>* names) const {
  if (!header_)
    return false;
  ArchiveHeader::LinkBudget budget;
  const ArchiveHeader::Node* node =
      header_->GetNodeFromPath(path, &budget, nullptr);
  if (!node)
    return false;
  const ArchiveHeader::Directory* directory =
      header_->FindChildrenTable(node, &budget, nullptr);
  if (!directory)
    return false;
  names->reserve(names->size() + directory->entries.size());
  for (const ArchiveHeader::Entry& entry : *directory)
    names->emplace_back(entry.name);
  return true;
}

bool Archive::ResolveLinkPath(std::string_view path, std::string* out) const {
  if (!header_)
    return false;
  ArchiveHeader::LinkBudget budget;
  const ArchiveHeader::Node* node =
      header_->GetNodeFromPath(path, &budget, nullptr);
  if (!node)
    return false;
  *out = node->link_is_string ? std::string(node->link) : std::string(path);
  return true;
}

bool Archive::ReadRange(uint64_t offset,
                        uint32_t size,
                        std::string* out) const {
  if (descriptor_ < 0 || offset > file_length_ || size > file_length_ - offset)
    return false;
  if (!mapping_)
    return ReadFileRange(descriptor_, offset, size, out);
  // Touching the mapping past the file's current end would fault: a file
  // shrunk since Init reads as the short read it would be through the
  // descriptor.
  struct stat now;
  if (fstat(descriptor_, &now) != 0 ||
      static_cast<uint64_t>(now.st_size) < offset + size) {
    return false;
  }
  out->assign(mapping_ + offset, size);
  return true;
}

bool Archive::ReadFile(const ArchiveFileInfo& info, std::string* out) const {
  engine::ScopedAllowBlocking allow_blocking;
  if (info.unpacked || !ReadRange(info.offset, info.size, out))
    return false;
  if (info.integrity)
    VerifyContentDigest(*out, *info.integrity);
  return true;
}

bool Archive::CopyFileOut(std::string_view path, engine::NativePath* out) {
  if (!header_)
    return false;
  engine::ScopedAllowBlocking allow_blocking;
  std::lock_guard<std::mutex> guard(extraction_lock_);
  const std::string key(path);
  if (auto it = extracted_files_.find(key); it != extracted_files_.end()) {
    *out = engine::NativePath(it->second->path());
    return true;
  }
  ArchiveFileInfo info;
  ArchiveHeader::ResolvedPath resolved;
  if (!GetFileInfoImpl(path, &info, &resolved))
    return false;
  if (info.unpacked) {
    // Built from where the entry really is (after links), never from the
    // caller's text.
    if (!IsSafeRelativePath(resolved))
      return false;
    *out = engine::NativePath(path_.value() + "." +
                              std::string(kUnpackedDirectoryExtension))
               .Append(JoinComponents(resolved));
    return true;
  }
  if (info.offset > file_length_ || info.size > file_length_ - info.offset)
    return false;
  auto extracted = std::make_unique<ExtractedFile>();
  if (!extracted->FillFrom(descriptor_, ExtensionOf(path), info.offset,
                           info.size, info.integrity)) {
    return false;
  }
  *out = engine::NativePath(extracted->path());
  extracted_files_[key] = std::move(extracted);
  return true;
}

std::optional<engine::NativePath> Archive::RelativeToExecutableDir() const {
  engine::NativePath executable_directory;
  if (!engine::PathService::Get(engine::DIR_EXE, &executable_directory))
    LOG(FATAL) << "Cannot find the running executable's directory";
  engine::ScopedAllowBlocking allow_blocking;
  char canonical[PATH_MAX];
  const std::string lexical_directory =
      LexicallyNormalAbsolutePath(executable_directory.value());
  std::string canonical_directory = lexical_directory;
  if (realpath(executable_directory.value().c_str(), canonical))
    canonical_directory = canonical;

  // The canonical path of the file this archive has open (so "<exe>/../x.vpak"
  // is outside, "<exe>/./app.vpak" and links to it inside); the given path
  // resolved when the file is not open. Tried first: the sealing step keys
  // archives by their canonical path.
  std::string canonical_path;
  if (descriptor_ >= 0) {
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor_);
    const ssize_t length =
        readlink(link.c_str(), canonical, sizeof(canonical) - 1);
    if (length > 0)
      canonical_path.assign(canonical, static_cast<size_t>(length));
  }
  if ((canonical_path.empty() || canonical_path.front() != '/') &&
      realpath(path_.value().c_str(), canonical)) {
    canonical_path = canonical;
  }
  if (std::optional<std::string> relative =
          RelativeToDirectory(canonical_path, canonical_directory)) {
    return engine::NativePath(*relative);
  }

  // The path as given, without following links: an archive named under the
  // executable's directory is checked even when a link (the archive itself or
  // a folder on the way) leads elsewhere, so a link cannot stand in an
  // unsealed archive for a sealed one.
  const std::string lexical_path = LexicallyNormalAbsolutePath(path_.value());
  for (std::string_view directory : {lexical_directory, canonical_directory}) {
    if (std::optional<std::string> relative =
            RelativeToDirectory(lexical_path, directory)) {
      return engine::NativePath(*relative);
    }
  }
  return std::nullopt;
}

std::optional<IntegrityPayload> Archive::LookUpHeaderIntegrity() const {
  std::optional<engine::NativePath> relative = RelativeToExecutableDir();
  CHECK(relative) << "LookUpHeaderIntegrity needs an archive under the "
                     "executable's directory";
  return LookUpHeaderIntegrityFor(*relative);
}

// static
std::optional<IntegrityPayload> Archive::LookUpHeaderIntegrityFor(
    const engine::NativePath& relative) {
  std::optional<HeaderIntegrityTable> table = LoadHeaderIntegrityTable();
  if (!table) {
    LOG(WARNING) << "Failed to load the header integrity table of the archive";
    return std::nullopt;
  }
  std::string key = relative.value();
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  auto it = table->find(key);
  if (it == table->end())
    LOG(FATAL) << "No header integrity record for the archive " << key;
  return it->second;
}

}  // namespace vornelle
