// The JSON directory of one archive, read in one pass into a compact index:
// every directory's entries sorted by name, so a path walk costs one binary
// search per component; each node keeps only the decoded keys lookups need,
// and the names and link targets live in one string. The JSON document is
// dropped once indexed, so the index costs about what the header's names do.
// Immutable once built; any number of threads may read it at once.
#ifndef COMMON_ARCHIVE_ARCHIVE_HEADER_H_
#define COMMON_ARCHIVE_ARCHIVE_HEADER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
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
  // One entry of a directory: its name (a view into the header's strings) and
  // its node (kNoNode when the value is not an object, which lists but cannot
  // be walked into).
  static constexpr uint32_t kNoNode = UINT32_MAX;
  struct Entry {
    std::string_view name;
    uint32_t node;
  };
  using Directory = std::vector<Entry>;

  // A file's integrity object as read for a checked archive.
  struct IntegrityRecord {
    // A block hash is not a string.
    bool invalid_block_hash = false;
    // std::nullopt when the object is missing, incomplete or names another
    // algorithm than SHA-256.
    std::optional<IntegrityPayload> payload;
  };

  struct Node {
    bool has_link_key = false;
    bool has_children_key = false;
    // Set when the link key holds a string; |link| is then the target path.
    bool link_is_string = false;
    std::string_view link;
    // Index into directories_ when the children key holds an object.
    uint32_t children = kNoNode;

    // The keys of a file, decoded once when the header is indexed (the last of
    // duplicate keys wins), so lookups do not walk the JSON again.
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
    // Index into the integrity records; kNoNode when the header was read
    // without them or the node has no integrity key.
    uint32_t integrity = kNoNode;
  };

  // Counts the links one lookup may still follow.
  class LinkBudget {
   public:
    bool Take() { return remaining_-- > 0; }

   private:
    int remaining_ = kMaxArchiveLinkSteps;
  };

  // Names walked from the root to the node a lookup found (views into the
  // header).
  using ResolvedPath = std::vector<std::string_view>;

  // Parses |text|, which must be followed by kArchiveHeaderTextPadding readable
  // bytes; with |read_integrity| (a checked archive) the files' integrity
  // objects are decoded too. nullptr when the text is not JSON, is nested too
  // deep, or its root is not an object.
  static std::unique_ptr<ArchiveHeader> Parse(std::string_view text,
                                              bool read_integrity);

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

  const Node* root() const { return &nodes_[0]; }

  // The integrity record of |node|; nullptr when it has none.
  const IntegrityRecord* IntegrityOf(const Node& node) const {
    return node.integrity == kNoNode ? nullptr
                                     : &integrity_records_[node.integrity];
  }

 private:
  ArchiveHeader();

  // Index the object at |level| (1 for the root) as a node, its children
  // object as a directory; kNoNode when the JSON is bad or nested too deep.
  uint32_t AddNode(simdjson::ondemand::object object, size_t level);
  uint32_t AddDirectory(simdjson::ondemand::object object, size_t level);
  // A copy of |text| in strings_, which never reallocates: it was given the
  // header text's length, and every string kept is a JSON string of the text.
  std::string_view Keep(std::string_view text);
  // Moves strings_ into a buffer of its own length and points the views
  // there.
  void CompactStrings();

  bool read_integrity_ = false;
  std::string strings_;
  std::vector<Node> nodes_;
  std::vector<Directory> directories_;
  std::vector<IntegrityRecord> integrity_records_;
  // The entries of the directories being read, innermost last; empty once
  // the header is indexed.
  Directory pending_entries_;
};

}  // namespace vornelle

#endif  // COMMON_ARCHIVE_ARCHIVE_HEADER_H_
