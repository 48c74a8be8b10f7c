// The JSON directory of one archive as a lazy index: the whole text is
// checked as JSON once, when the archive opens (streaming, in windows: see
// header_text_checker.h), noting where each directory's children lie, and the
// root is indexed; each directory below is indexed the
// first time a lookup enters it, from its own part of the text (read from
// where the archive keeps it: positioned reads of the file, or its copy),
// skipping the directories inside it.
// A directory's entries are sorted by name, so a path walk costs one binary
// search per component; each node keeps only the decoded keys lookups need.
// An application reads a small part of its archive, so the index costs a
// small part of the header. Any number of threads may read it at once.
#ifndef COMMON_ARCHIVE_ARCHIVE_HEADER_H_
#define COMMON_ARCHIVE_ARCHIVE_HEADER_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/archive/integrity_payload.h"
#include "simdjson.h"

namespace vornelle {

// Key words of the header JSON; the packer in tools/vpak writes the same words.
inline constexpr std::string_view kHeaderLinkKey = "link";
inline constexpr std::string_view kHeaderChildrenKey = "files";
inline constexpr std::string_view kHeaderSizeKey = "size";
inline constexpr std::string_view kHeaderUnpackedKey = "unpacked";
inline constexpr std::string_view kHeaderOffsetKey = "offset";
inline constexpr std::string_view kHeaderExecutableKey = "executable";
inline constexpr std::string_view kHeaderIntegrityKey = "integrity";
inline constexpr std::string_view kIntegrityAlgorithmKey = "algorithm";
inline constexpr std::string_view kIntegrityHashKey = "hash";
inline constexpr std::string_view kIntegrityBlockSizeKey = "blockSize";
inline constexpr std::string_view kIntegrityBlockHashesKey = "blocks";
inline constexpr std::string_view kIntegritySha256Name = "SHA256";

// The JSON reader accepts nesting up to this depth.
inline constexpr size_t kArchiveHeaderMaxDepth = 200;

// Bytes that must be readable after the header text handed to
// ArchiveHeader::Parse.
inline constexpr size_t kArchiveHeaderTextPadding = simdjson::SIMDJSON_PADDING;

// Links followed in one lookup before it fails: ends cycles and absurd chains.
inline constexpr int kMaxArchiveLinkSteps = 40;

class ArchiveHeader {
 public:
  static constexpr uint32_t kNoNode = UINT32_MAX;

  // One entry of a directory: its name and its node (an index into the
  // directory's nodes; kNoNode when the value is not an object, which lists
  // but cannot be walked into).
  struct Entry {
    std::string_view name;
    uint32_t node;
  };

  // A file's integrity object as read for a checked archive.
  struct IntegrityRecord {
    // A block hash is not a string.
    bool invalid_block_hash = false;
    // std::nullopt when the object is missing, incomplete or names another
    // algorithm than SHA-256.
    std::optional<IntegrityPayload> payload;
  };

  // The keys of a node, decoded once when its directory is indexed (the last
  // of duplicate keys wins), so lookups do not walk the JSON again.
  struct NodeKeys {
    bool has_link_key = false;
    bool has_children_key = false;
    // Set when the link key holds a string; |link| is then the target path.
    bool link_is_string = false;
    std::string_view link;
    // The children object when the children key holds one: an index into
    // the header's table of children objects; kNoNode otherwise.
    uint32_t children_span = kNoNode;
    // Size: a JSON integer from 0 to 2^31 - 1.
    bool size_valid = false;
    uint32_t size = 0;
    // Offset: decimal text of an unsigned 64-bit number, counted from the
    // header size.
    bool offset_valid = false;
    uint64_t offset = 0;
    // -1 when the key is missing or not a boolean.
    int8_t unpacked = -1;
    int8_t executable = -1;
    // Index into the directory's integrity records; kNoNode when the header
    // was read without them or the node has no integrity key.
    uint32_t integrity = kNoNode;
  };

  struct Directory;
  struct Node : NodeKeys {
    // Null when the header was read without integrity or the node has none.
    const IntegrityRecord* integrity_record = nullptr;
    // The children's index once a lookup entered the node; null before.
    mutable std::atomic<const Directory*> children{nullptr};
  };

  // The indexed children of one node.
  struct Directory {
    Directory();
    ~Directory();
    std::vector<Entry>::const_iterator begin() const { return entries.begin(); }
    std::vector<Entry>::const_iterator end() const { return entries.end(); }

    // Sorted by name; of duplicate names the last one written is kept.
    std::vector<Entry> entries;
    std::unique_ptr<Node[]> nodes;
    std::vector<IntegrityRecord> integrity_records;
    // The decoded names and links the entries and nodes point into; sized
    // once, so the views stay put.
    std::string strings;
  };

  // Counts the links one lookup may still follow.
  class LinkBudget {
   public:
    bool Take() { return remaining_-- > 0; }

   private:
    int remaining_ = kMaxArchiveLinkSteps;
  };

  // Where a children object lies in the header text: [begin, end).
  struct Span {
    uint32_t begin;
    uint32_t end;
  };

  // Names walked from the root to the node a lookup found.
  using ResolvedPath = std::vector<std::string_view>;

  // How the header reads the text it was parsed from when the text lies in
  // a mapping of the archive: with |read_text| the text's bytes are never
  // touched where they lie (which would make the mapping's pages resident,
  // and fault once the file is cut short): it copies the |length| bytes at
  // |offset| of the text to |out| (false when they can no longer be read),
  // and the text given to the header serves for its length alone.
  struct TextHooks {
    std::function<bool(uint32_t offset, uint32_t length, char* out)> read_text;
  };

  // Checks |text| as JSON and indexes its root. |text| must be followed by
  // kArchiveHeaderTextPadding readable bytes and stay readable as long as the
  // header lives: directories are indexed from it when first entered, read
  // through |hooks| when it has them. With |read_integrity| (a checked
  // archive) the files' integrity objects are decoded too.
  // nullptr when the text is not JSON, is nested too deep, or its root is not
  // an object.
  static std::unique_ptr<ArchiveHeader> Parse(std::string_view text,
                                              bool read_integrity,
                                              TextHooks hooks = TextHooks());

  // As Parse, for a |text| already checked whole by a HeaderTextChecker
  // (header_text_checker.h), which gave |spans|: opening an archive checks
  // its header window by window while it hashes it, so the text is never
  // resident at once.
  static std::unique_ptr<ArchiveHeader> ParseChecked(
      std::string_view text,
      std::vector<Span> spans,
      bool read_integrity,
      TextHooks hooks = TextHooks());

  ArchiveHeader(const ArchiveHeader&) = delete;
  ArchiveHeader& operator=(const ArchiveHeader&) = delete;
  ~ArchiveHeader();

  // Walks |path| (slash or backslash separators) from the root. A leading
  // separator is ignored, two in a row restart at the root and a trailing one
  // names the root. Links of directories on the way are followed. nullptr when
  // an entry is missing or the link budget runs out. |resolved| (optional)
  // receives the names of the node's real position.
  const Node* GetNodeFromPath(std::string_view path,
                              LinkBudget* budget,
                              ResolvedPath* resolved) const;

  // The children table of |node|, following the node's link (and chains of
  // them) from the root; nullptr when there is none. When a link is followed
  // |resolved| becomes the target's path.
  const Directory* FindChildrenTable(const Node* node,
                                     LinkBudget* budget,
                                     ResolvedPath* resolved) const;

  const Node* root() const { return &root_; }

  // The integrity record of |node|; nullptr when it has none.
  const IntegrityRecord* IntegrityOf(const Node& node) const {
    return node.integrity_record;
  }

  // Directories indexed so far, the root's included once it is entered.
  size_t indexed_directory_count_for_testing() const;

 private:
  ArchiveHeader();

  // The children's index of |node|, made on first use.
  const Directory* IndexChildren(const Node& node) const;
  // The text of [begin, end) with each children object directly inside it
  // written as "{}" (and the parser's padding after it); |direct| receives
  // those objects' span indices in text order. False when the text can no
  // longer be read.
  bool ReduceText(uint32_t begin,
                  uint32_t end,
                  std::vector<uint32_t>* direct,
                  std::string* reduced) const;
  // Appends the text of [begin, end) to |out|.
  bool AppendText(uint32_t begin, uint32_t end, std::string* out) const;

  bool read_integrity_ = false;
  TextHooks hooks_;
  std::string_view text_;
  // Every children object of the text, in text order (so sorted by begin).
  std::vector<Span> spans_;
  Node root_;
  // The root's link text and integrity record.
  Directory root_storage_;
  // Guards the making of directories (not their reading, which goes through
  // each node's atomic pointer).
  mutable std::mutex index_lock_;

  mutable std::vector<std::unique_ptr<Directory>> directories_;
};

}  // namespace vornelle

#endif  // COMMON_ARCHIVE_ARCHIVE_HEADER_H_
