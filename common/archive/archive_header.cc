// Parsing the header JSON with simdjson into the compact index of its
// directories.
#include "common/archive/archive_header.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <limits>
#include <utility>

#include "engine/base/check.h"

namespace vornelle {

namespace {

namespace ondemand = simdjson::ondemand;

bool EntryNameLess(const ArchiveHeader::Entry& a,
                   const ArchiveHeader::Entry& b) {
  return a.name < b.name;
}

bool IsType(ondemand::value value, ondemand::json_type expected) {
  ondemand::json_type type;
  return value.type().get(type) == simdjson::SUCCESS && type == expected;
}

// Walks a value whole, as a full parse would, so that the whole header is
// checked as JSON though the index keeps little of it. |level| counts the
// value itself and the containers around it; the reader refuses nesting
// beyond kArchiveHeaderMaxDepth.
bool SkipValue(ondemand::value value, size_t level) {
  if (level > kArchiveHeaderMaxDepth)
    return false;
  ondemand::json_type type;
  if (value.type().get(type) != simdjson::SUCCESS)
    return false;
  switch (type) {
    case ondemand::json_type::object: {
      ondemand::object object;
      if (value.get_object().get(object) != simdjson::SUCCESS)
        return false;
      for (auto field : object) {
        std::string_view key;
        ondemand::value child;
        if (field.unescaped_key().get(key) != simdjson::SUCCESS ||
            field.value().get(child) != simdjson::SUCCESS ||
            !SkipValue(child, level + 1)) {
          return false;
        }
      }
      return true;
    }
    case ondemand::json_type::array: {
      ondemand::array array;
      if (value.get_array().get(array) != simdjson::SUCCESS)
        return false;
      for (auto element : array) {
        ondemand::value child;
        if (element.get(child) != simdjson::SUCCESS ||
            !SkipValue(child, level + 1)) {
          return false;
        }
      }
      return true;
    }
    case ondemand::json_type::string: {
      std::string_view text;
      return value.get_string().get(text) == simdjson::SUCCESS;
    }
    case ondemand::json_type::number: {
      ondemand::number number;
      return value.get_number().get(number) == simdjson::SUCCESS;
    }
    case ondemand::json_type::boolean: {
      bool result;
      return value.get_bool().get(result) == simdjson::SUCCESS;
    }
    case ondemand::json_type::null: {
      bool is_null = false;
      return value.is_null().get(is_null) == simdjson::SUCCESS && is_null;
    }
  }
  return false;
}

// A string value, or std::nullopt for any other value (walked whole); false
// when the JSON is bad.
bool ReadString(ondemand::value value,
                size_t level,
                std::optional<std::string_view>* out) {
  out->reset();
  if (!IsType(value, ondemand::json_type::string))
    return SkipValue(value, level);
  std::string_view text;
  if (value.get_string().get(text) != simdjson::SUCCESS)
    return false;
  *out = text;
  return true;
}

// An integer value in [minimum, maximum], or std::nullopt for any other value
// (a fraction, a number out of range, anything else); false when the JSON is
// bad.
bool ReadInteger(ondemand::value value,
                 size_t level,
                 int64_t minimum,
                 int64_t maximum,
                 std::optional<int64_t>* out) {
  out->reset();
  if (!IsType(value, ondemand::json_type::number))
    return SkipValue(value, level);
  ondemand::number number;
  if (value.get_number().get(number) != simdjson::SUCCESS)
    return false;
  if (number.is_int64() && number.get_int64() >= minimum &&
      number.get_int64() <= maximum) {
    *out = number.get_int64();
  }
  return true;
}

// A boolean as 1 or 0, -1 for any other value; false when the JSON is bad.
bool ReadBool(ondemand::value value, size_t level, int8_t* out) {
  *out = -1;
  if (!IsType(value, ondemand::json_type::boolean))
    return SkipValue(value, level);
  bool result;
  if (value.get_bool().get(result) != simdjson::SUCCESS)
    return false;
  *out = result ? 1 : 0;
  return true;
}

// Strict unsigned 64-bit decimal: digits only, no sign or spaces, no overflow.
bool ParseOffset(std::string_view text, uint64_t* offset) {
  if (text.empty())
    return false;
  const char* end = text.data() + text.size();
  auto [rest, error] = std::from_chars(text.data(), end, *offset);
  return error == std::errc() && rest == end;
}

// The integrity object of a file node of a checked header, at |level|: its
// payload, or none when it is not an object, is incomplete or names another
// algorithm than SHA-256; a block hash that is not a string is marked. Of
// duplicate keys the last one counts. False when the JSON is bad.
bool ReadIntegrity(ondemand::value value,
                   size_t level,
                   ArchiveHeader::IntegrityRecord* record) {
  *record = ArchiveHeader::IntegrityRecord();
  if (!IsType(value, ondemand::json_type::object))
    return SkipValue(value, level);
  ondemand::object integrity;
  if (value.get_object().get(integrity) != simdjson::SUCCESS)
    return false;
  std::optional<std::string_view> algorithm;
  std::optional<std::string_view> hash;
  std::optional<int64_t> block_size;
  // The last blocks key: whether it holds an array, its strings and whether
  // anything else was among them.
  bool has_blocks = false;
  bool invalid_block_hash = false;
  std::vector<std::string> block_hashes;
  for (auto field : integrity) {
    std::string_view key;
    ondemand::value child;
    if (field.unescaped_key().get(key) != simdjson::SUCCESS ||
        field.value().get(child) != simdjson::SUCCESS) {
      return false;
    }
    bool ok = true;
    if (key == kIntegrityAlgorithmKey) {
      ok = ReadString(child, level + 1, &algorithm);
    } else if (key == kIntegrityHashKey) {
      ok = ReadString(child, level + 1, &hash);
    } else if (key == kIntegrityBlockSizeKey) {
      ok = ReadInteger(child, level + 1, std::numeric_limits<int32_t>::min(),
                       std::numeric_limits<int32_t>::max(), &block_size);
    } else if (key == kIntegrityBlockHashesKey) {
      has_blocks = false;
      invalid_block_hash = false;
      block_hashes.clear();
      if (!IsType(child, ondemand::json_type::array)) {
        ok = SkipValue(child, level + 1);
      } else {
        ondemand::array blocks;
        if (level + 1 > kArchiveHeaderMaxDepth ||
            child.get_array().get(blocks) != simdjson::SUCCESS) {
          return false;
        }
        has_blocks = true;
        for (auto element : blocks) {
          ondemand::value block;
          std::optional<std::string_view> text;
          if (element.get(block) != simdjson::SUCCESS ||
              !ReadString(block, level + 2, &text)) {
            return false;
          }
          if (text)
            block_hashes.emplace_back(*text);
          else
            invalid_block_hash = true;
        }
      }
    } else {
      ok = SkipValue(child, level + 1);
    }
    if (!ok)
      return false;
  }
  if (!algorithm || !hash || !block_size || *block_size < 1 || !has_blocks)
    return true;
  if (invalid_block_hash) {
    record->invalid_block_hash = true;
    return true;
  }
  if (*algorithm != kIntegritySha256Name)
    return true;
  IntegrityPayload payload;
  payload.algorithm = IntegrityAlgorithm::kSha256;
  payload.hash = std::string(*hash);
  payload.block_size = static_cast<uint32_t>(*block_size);
  payload.block_hashes = std::move(block_hashes);
  record->payload = std::move(payload);
  return true;
}

}  // namespace

ArchiveHeader::ArchiveHeader() = default;
ArchiveHeader::~ArchiveHeader() = default;

std::unique_ptr<ArchiveHeader> ArchiveHeader::Parse(std::string_view text,
                                                    bool read_integrity) {
  std::unique_ptr<ArchiveHeader> header(new ArchiveHeader());
  // Read in one pass, without a document tree: the parser holds only the
  // positions of the text's structural characters and the strings it decoded,
  // and lives only while the index is built.
  // The nesting limit is the walk's own (it counts levels as the checks of
  // the JSON reader do); the parser only needs room beyond it.
  ondemand::parser parser;
  if (parser.allocate(text.size(), kArchiveHeaderMaxDepth + 2) !=
      simdjson::SUCCESS) {
    return nullptr;
  }
  ondemand::document document;
  if (parser
          .iterate(text.data(), text.size(),
                   text.size() + kArchiveHeaderTextPadding)
          .get(document) != simdjson::SUCCESS) {
    return nullptr;
  }
  ondemand::object root;
  if (document.get_object().get(root) != simdjson::SUCCESS)
    return nullptr;
  header->strings_.reserve(text.size());
  header->read_integrity_ = read_integrity;
  if (header->AddNode(root, 1) == kNoNode)
    return nullptr;
  // Anything after the root object is bad JSON; only the end of the text has
  // no location.
  const char* trailing;
  if (document.current_location().get(trailing) == simdjson::SUCCESS)
    return nullptr;
  header->nodes_.shrink_to_fit();
  header->directories_.shrink_to_fit();
  header->pending_entries_ = Directory();
  header->CompactStrings();
  return header;
}

std::string_view ArchiveHeader::Keep(std::string_view text) {
  const size_t start = strings_.size();
  CHECK_LE(start + text.size(), strings_.capacity())
      << "header strings outgrew the header text";
  strings_.append(text);
  return std::string_view(strings_).substr(start, text.size());
}

void ArchiveHeader::CompactStrings() {
  // The names are a small part of the text they were given room for.
  std::string compact(strings_);
  strings_.swap(compact);
  const char* old_base = compact.data();
  const char* new_base = strings_.data();
  auto rebase = [old_base, new_base](std::string_view* view) {
    // A link that is not a string has no text at all.
    if (view->data())
      *view =
          std::string_view(new_base + (view->data() - old_base), view->size());
  };
  for (Node& node : nodes_)
    rebase(&node.link);
  for (Directory& directory : directories_) {
    for (Entry& entry : directory)
      rebase(&entry.name);
  }
}

uint32_t ArchiveHeader::AddNode(ondemand::object object, size_t level) {
  if (level > kArchiveHeaderMaxDepth)
    return kNoNode;
  const uint32_t index = static_cast<uint32_t>(nodes_.size());
  nodes_.emplace_back();
  // Of duplicate keys the last one counts.
  std::optional<IntegrityRecord> integrity;
  for (auto field : object) {
    std::string_view key;
    ondemand::value value;
    if (field.unescaped_key().get(key) != simdjson::SUCCESS ||
        field.value().get(value) != simdjson::SUCCESS) {
      return kNoNode;
    }
    const size_t value_level = level + 1;
    bool ok = true;
    if (key == kHeaderLinkKey) {
      std::optional<std::string_view> link;
      ok = ReadString(value, value_level, &link);
      Node& node = nodes_[index];
      node.has_link_key = true;
      node.link_is_string = link.has_value();
      node.link = link ? Keep(*link) : std::string_view();
    } else if (key == kHeaderChildrenKey) {
      nodes_[index].has_children_key = true;
      nodes_[index].children = kNoNode;
      if (IsType(value, ondemand::json_type::object)) {
        ondemand::object children;
        if (value.get_object().get(children) != simdjson::SUCCESS)
          return kNoNode;
        uint32_t directory = AddDirectory(children, value_level);
        if (directory == kNoNode)
          return kNoNode;
        nodes_[index].children = directory;
      } else {
        ok = SkipValue(value, value_level);
      }
    } else if (key == kHeaderSizeKey) {
      // Sizes are JSON integers of at most 2^31 - 1; a negative one is
      // refused rather than wrapped.
      std::optional<int64_t> size;
      ok = ReadInteger(value, value_level, 0,
                       std::numeric_limits<int32_t>::max(), &size);
      Node& node = nodes_[index];
      node.size_valid = size.has_value();
      node.size = size ? static_cast<uint32_t>(*size) : 0;
    } else if (key == kHeaderOffsetKey) {
      std::optional<std::string_view> offset;
      ok = ReadString(value, value_level, &offset);
      Node& node = nodes_[index];
      node.offset_valid = offset && ParseOffset(*offset, &node.offset);
    } else if (key == kHeaderIntegrityKey) {
      if (read_integrity_) {
        integrity.emplace();
        ok = ReadIntegrity(value, value_level, &*integrity);
      } else {
        ok = SkipValue(value, value_level);
      }
    } else if (key == kHeaderUnpackedKey) {
      ok = ReadBool(value, value_level, &nodes_[index].unpacked);
    } else if (key == kHeaderExecutableKey) {
      ok = ReadBool(value, value_level, &nodes_[index].executable);
    } else {
      ok = SkipValue(value, value_level);
    }
    if (!ok)
      return kNoNode;
  }
  if (integrity) {
    nodes_[index].integrity = static_cast<uint32_t>(integrity_records_.size());
    integrity_records_.push_back(std::move(*integrity));
  }
  return index;
}

uint32_t ArchiveHeader::AddDirectory(ondemand::object object, size_t level) {
  // The entries gather at the end of pending_entries_, above those of the
  // directories around this one, and move to a table of their own size once
  // all are read.
  const size_t first = pending_entries_.size();
  for (auto field : object) {
    std::string_view key;
    ondemand::value value;
    if (field.unescaped_key().get(key) != simdjson::SUCCESS ||
        field.value().get(value) != simdjson::SUCCESS) {
      return kNoNode;
    }
    Entry entry{Keep(key), kNoNode};
    if (IsType(value, ondemand::json_type::object)) {
      ondemand::object child;
      if (value.get_object().get(child) != simdjson::SUCCESS)
        return kNoNode;
      entry.node = AddNode(child, level + 1);
      if (entry.node == kNoNode)
        return kNoNode;
    } else if (!SkipValue(value, level + 1)) {
      return kNoNode;
    }
    pending_entries_.push_back(entry);
  }
  const auto begin =
      pending_entries_.begin() + static_cast<std::ptrdiff_t>(first);
  const auto end = pending_entries_.end();
  Directory entries;
  // The packer writes names in order; sort only when someone else did not.
  const bool strictly_sorted =
      std::adjacent_find(begin, end, [](const Entry& a, const Entry& b) {
        return !(a.name < b.name);
      }) == end;
  if (strictly_sorted) {
    entries.assign(begin, end);
  } else {
    std::stable_sort(begin, end, EntryNameLess);
    // Of duplicate names the last one written wins.
    for (auto it = begin; it != end; ++it) {
      if (it + 1 != end && (it + 1)->name == it->name)
        continue;
      entries.push_back(*it);
    }
    entries.shrink_to_fit();
  }
  pending_entries_.resize(first);
  directories_.push_back(std::move(entries));
  return static_cast<uint32_t>(directories_.size() - 1);
}

const ArchiveHeader::Node* ArchiveHeader::GetNodeFromPath(
    std::string_view path,
    LinkBudget* budget,
    ResolvedPath* resolved) const {
  const Node* current = root();
  if (resolved)
    resolved->clear();
  while (true) {
    const size_t separator = path.find_first_of("/\\");
    const std::string_view component = path.substr(0, separator);
    if (component.empty()) {
      current = root();
      if (resolved)
        resolved->clear();
    } else {
      const Directory* directory = FindChildrenTable(current, budget, resolved);
      if (!directory)
        return nullptr;
      auto it = std::lower_bound(directory->begin(), directory->end(),
                                 Entry{component, kNoNode}, EntryNameLess);
      if (it == directory->end() || it->name != component ||
          it->node == kNoNode)
        return nullptr;
      current = &nodes_[it->node];
      if (resolved)
        resolved->push_back(it->name);
    }
    if (separator == std::string_view::npos)
      return current;
    path.remove_prefix(separator + 1);
  }
}

const ArchiveHeader::Directory* ArchiveHeader::FindChildrenTable(
    const Node* node,
    LinkBudget* budget,
    ResolvedPath* resolved) const {
  while (node->link_is_string) {
    if (!budget->Take())
      return nullptr;
    node = GetNodeFromPath(node->link, budget, resolved);
    if (!node)
      return nullptr;
  }
  return node->children == kNoNode ? nullptr : &directories_[node->children];
}

}  // namespace vornelle
