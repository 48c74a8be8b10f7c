// Checking the header JSON with simdjson and indexing its directories as
// lookups enter them.
#include "common/archive/archive_header.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <limits>
#include <utility>

#include "common/archive/header_json_walk.h"
#include "common/archive/header_text_checker.h"
#include "engine/base/check.h"

namespace vornelle {

namespace {

namespace ondemand = simdjson::ondemand;

bool IsType(ondemand::value value, ondemand::json_type expected) {
  ondemand::json_type type;
  return value.type().get(type) == simdjson::SUCCESS && type == expected;
}

// A string value, or std::nullopt for any other value (walked whole); false
// when the JSON is bad.
bool ReadString(ondemand::value value,
                size_t level,
                std::optional<std::string_view>* out) {
  out->reset();
  if (!IsType(value, ondemand::json_type::string))
    return WalkHeaderJsonValue(value, level);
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
    return WalkHeaderJsonValue(value, level);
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
    return WalkHeaderJsonValue(value, level);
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
    return WalkHeaderJsonValue(value, level);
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
        ok = WalkHeaderJsonValue(child, level + 1);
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
      ok = WalkHeaderJsonValue(child, level + 1);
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

// A parser with room for |text| and the header's nesting, iterating it as a
// document; false when simdjson refuses it.
bool StartDocument(std::string_view text,
                   ondemand::parser* parser,
                   ondemand::document* document) {
  // The nesting limit is the walk's own (it counts levels as the checks of
  // the JSON reader do); the parser only needs room beyond it.
  return parser->allocate(text.size(), kArchiveHeaderMaxDepth + 2) ==
             simdjson::SUCCESS &&
         parser->iterate(text.data(), text.size(),
                         text.size() + kArchiveHeaderTextPadding)
                 .get(*document) == simdjson::SUCCESS;
}

// Reads the keys of nodes from a reduced text, where each children object
// stands as "{}": the next one met is the next of |direct|.
class NodeReader {
 public:
  NodeReader(bool read_integrity,
             const std::vector<uint32_t>& direct,
             ArchiveHeader::Directory* storage)
      : read_integrity_(read_integrity), direct_(direct), storage_(storage) {}

  // A copy of |text| in the storage's strings, sized for the whole reduced
  // text, so it never reallocates.
  std::string_view Keep(std::string_view text) {
    std::string& strings = storage_->strings;
    const size_t start = strings.size();
    CHECK_LE(start + text.size(), strings.capacity())
        << "directory strings outgrew their text";
    strings.append(text);
    return std::string_view(strings).substr(start, text.size());
  }

  // Decodes the keys of the node |object| at |level| into |node|. False when
  // the JSON is bad.
  bool ReadNodeKeys(ondemand::object object,
                    size_t level,
                    ArchiveHeader::NodeKeys* node) {
    std::optional<ArchiveHeader::IntegrityRecord> integrity;
    for (auto field : object) {
      std::string_view key;
      ondemand::value value;
      if (field.unescaped_key().get(key) != simdjson::SUCCESS ||
          field.value().get(value) != simdjson::SUCCESS) {
        return false;
      }
      const size_t value_level = level + 1;
      bool ok = true;
      if (key == kHeaderLinkKey) {
        std::optional<std::string_view> link;
        ok = ReadString(value, value_level, &link);
        node->has_link_key = true;
        node->link_is_string = link.has_value();
        node->link = link ? Keep(*link) : std::string_view();
      } else if (key == kHeaderChildrenKey) {
        node->has_children_key = true;
        node->children_span = ArchiveHeader::kNoNode;
        if (IsType(value, ondemand::json_type::object)) {
          // The "{}" standing for the children object; the object itself is
          // indexed when a lookup enters it.
          ondemand::object placeholder;
          if (next_direct_ == direct_.size() ||
              value.get_object().get(placeholder) != simdjson::SUCCESS) {
            return false;
          }
          for (auto field_in_placeholder : placeholder) {
            (void)field_in_placeholder;
            return false;
          }
          node->children_span = direct_[next_direct_++];
        } else {
          ok = WalkHeaderJsonValue(value, value_level);
        }
      } else if (key == kHeaderSizeKey) {
        // Sizes are JSON integers of at most 2^31 - 1; a negative one is
        // refused rather than wrapped.
        std::optional<int64_t> size;
        ok = ReadInteger(value, value_level, 0,
                         std::numeric_limits<int32_t>::max(), &size);
        node->size_valid = size.has_value();
        node->size = size ? static_cast<uint32_t>(*size) : 0;
      } else if (key == kHeaderOffsetKey) {
        std::optional<std::string_view> offset;
        ok = ReadString(value, value_level, &offset);
        node->offset_valid = offset && ParseOffset(*offset, &node->offset);
      } else if (key == kHeaderIntegrityKey) {
        if (read_integrity_) {
          integrity.emplace();
          ok = ReadIntegrity(value, value_level, &*integrity);
        } else {
          ok = WalkHeaderJsonValue(value, value_level);
        }
      } else if (key == kHeaderUnpackedKey) {
        ok = ReadBool(value, value_level, &node->unpacked);
      } else if (key == kHeaderExecutableKey) {
        ok = ReadBool(value, value_level, &node->executable);
      } else {
        ok = WalkHeaderJsonValue(value, value_level);
      }
      if (!ok)
        return false;
    }
    if (integrity) {
      node->integrity =
          static_cast<uint32_t>(storage_->integrity_records.size());
      storage_->integrity_records.push_back(std::move(*integrity));
    }
    return true;
  }

  // Every children object of the text was met.
  bool MetAllChildren() const { return next_direct_ == direct_.size(); }

 private:
  const bool read_integrity_;
  const std::vector<uint32_t>& direct_;
  size_t next_direct_ = 0;
  ArchiveHeader::Directory* const storage_;
};

bool EntryNameLess(const ArchiveHeader::Entry& a,
                   const ArchiveHeader::Entry& b) {
  return a.name < b.name;
}

// Sorts |entries| by name; of duplicate names the last one written stays.
void SortEntries(std::vector<ArchiveHeader::Entry>* entries) {
  // The packer writes names in order; sort only when someone else did not.
  const bool strictly_sorted =
      std::adjacent_find(
          entries->begin(), entries->end(),
          [](const ArchiveHeader::Entry& a, const ArchiveHeader::Entry& b) {
            return !(a.name < b.name);
          }) == entries->end();
  if (strictly_sorted)
    return;
  std::stable_sort(entries->begin(), entries->end(), EntryNameLess);
  std::vector<ArchiveHeader::Entry> unique;
  unique.reserve(entries->size());
  for (auto it = entries->begin(); it != entries->end(); ++it) {
    if (it + 1 != entries->end() && (it + 1)->name == it->name)
      continue;
    unique.push_back(*it);
  }
  entries->swap(unique);
}

// Moves the storage's strings, reserved for the whole reduced text while it
// was read, into a buffer of their own length, and points |entries| and the
// links of |nodes| at the moved copy.
void CompactStrings(ArchiveHeader::Directory* storage,
                    std::vector<ArchiveHeader::Entry>* entries,
                    ArchiveHeader::NodeKeys* nodes,
                    size_t node_count) {
  std::string& strings = storage->strings;
  if (strings.capacity() - strings.size() < 64)
    return;
  // The storage stays put, so the views may point into its string.
  std::string reserved(strings.data(), strings.size());
  reserved.swap(strings);
  const auto rebase = [&](std::string_view* view) {
    if (view->empty())
      return;
    *view = std::string_view(strings).substr(
        static_cast<size_t>(view->data() - reserved.data()), view->size());
  };
  for (ArchiveHeader::Entry& entry : *entries)
    rebase(&entry.name);
  for (size_t i = 0; i < node_count; ++i)
    rebase(&nodes[i].link);
}

// Gives each node its integrity record, once the records no longer move.
void LinkIntegrityRecords(ArchiveHeader::Node* node,
                          const ArchiveHeader::Directory& storage) {
  if (node->integrity != ArchiveHeader::kNoNode)
    node->integrity_record = &storage.integrity_records[node->integrity];
}

// Indexes the reduced children object |text| into |directory|; false when it
// does not read as the text that was checked.
bool IndexDirectory(std::string_view text,
                    bool read_integrity,
                    const std::vector<uint32_t>& direct,
                    ArchiveHeader::Directory* directory) {
  ondemand::parser parser;
  ondemand::document document;
  ondemand::object object;
  if (!StartDocument(text, &parser, &document) ||
      document.get_object().get(object) != simdjson::SUCCESS) {
    return false;
  }
  directory->strings.reserve(text.size());
  NodeReader reader(read_integrity, direct, directory);
  std::vector<ArchiveHeader::NodeKeys> keys;
  for (auto field : object) {
    std::string_view name;
    ondemand::value value;
    if (field.unescaped_key().get(name) != simdjson::SUCCESS ||
        field.value().get(value) != simdjson::SUCCESS) {
      return false;
    }
    ArchiveHeader::Entry entry{reader.Keep(name), ArchiveHeader::kNoNode};
    if (IsType(value, ondemand::json_type::object)) {
      ondemand::object child;
      keys.emplace_back();
      // The whole text was checked for depth when the archive opened.
      if (value.get_object().get(child) != simdjson::SUCCESS ||
          !reader.ReadNodeKeys(child, 1, &keys.back())) {
        return false;
      }
      entry.node = static_cast<uint32_t>(keys.size() - 1);
    } else if (!WalkHeaderJsonValue(value, 1)) {
      return false;
    }
    directory->entries.push_back(entry);
  }
  const char* trailing;
  if (!reader.MetAllChildren() ||
      document.current_location().get(trailing) == simdjson::SUCCESS) {
    return false;
  }
  CompactStrings(directory, &directory->entries, keys.data(), keys.size());
  directory->nodes = std::make_unique<ArchiveHeader::Node[]>(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    static_cast<ArchiveHeader::NodeKeys&>(directory->nodes[i]) = keys[i];
    LinkIntegrityRecords(&directory->nodes[i], *directory);
  }
  directory->entries.shrink_to_fit();
  SortEntries(&directory->entries);
  return true;
}

}  // namespace

// The whole header is checked as JSON this way though the index keeps
// little of it.
bool WalkHeaderJsonValue(ondemand::value value, size_t level) {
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
            !WalkHeaderJsonValue(child, level + 1)) {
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
            !WalkHeaderJsonValue(child, level + 1)) {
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

ArchiveHeader::Directory::Directory() = default;
ArchiveHeader::Directory::~Directory() = default;

ArchiveHeader::ArchiveHeader() = default;
ArchiveHeader::~ArchiveHeader() = default;

std::unique_ptr<ArchiveHeader> ArchiveHeader::Parse(std::string_view text,
                                                    bool read_integrity,
                                                    TextHooks hooks) {
  HeaderTextChecker checker;
  if (!checker.Feed(text) || !checker.Finish())
    return nullptr;
  return ParseChecked(text, checker.TakeSpans(), read_integrity,
                      std::move(hooks));
}

std::unique_ptr<ArchiveHeader> ArchiveHeader::ParseChecked(
    std::string_view text,
    std::vector<Span> spans,
    bool read_integrity,
    TextHooks hooks) {
  // Offsets into the text are 32-bit; so is the archive format's header size.
  if (text.size() > std::numeric_limits<uint32_t>::max())
    return nullptr;
  std::unique_ptr<ArchiveHeader> header(new ArchiveHeader());
  header->read_integrity_ = read_integrity;
  header->hooks_ = std::move(hooks);
  header->text_ = text;
  header->spans_ = std::move(spans);
  // Then the root's own keys, from the text without its children objects.
  std::vector<uint32_t> direct;
  std::string reduced;
  if (!header->ReduceText(0, static_cast<uint32_t>(text.size()), &direct,
                          &reduced)) {
    return nullptr;
  }
  const std::string_view reduced_text(
      reduced.data(), reduced.size() - kArchiveHeaderTextPadding);
  ondemand::parser parser;
  ondemand::document document;
  ondemand::object root;
  header->root_storage_.strings.reserve(reduced_text.size());
  NodeReader reader(read_integrity, direct, &header->root_storage_);
  if (!StartDocument(reduced_text, &parser, &document) ||
      document.get_object().get(root) != simdjson::SUCCESS ||
      !reader.ReadNodeKeys(root, 1, &header->root_) ||
      !reader.MetAllChildren()) {
    return nullptr;
  }
  std::vector<Entry> no_entries;
  CompactStrings(&header->root_storage_, &no_entries, &header->root_, 1);
  LinkIntegrityRecords(&header->root_, header->root_storage_);
  return header;
}

bool ArchiveHeader::AppendText(uint32_t begin,
                               uint32_t end,
                               std::string* out) const {
  if (!hooks_.read_text) {
    out->append(text_.substr(begin, end - begin));
    return true;
  }
  const size_t size = out->size();
  // Not cleared first: the read fills it.
  out->resize(size + (end - begin));
  if (!hooks_.read_text(begin, end - begin, out->data() + size)) {
    out->resize(size);
    return false;
  }
  return true;
}

bool ArchiveHeader::ReduceText(uint32_t begin,
                               uint32_t end,
                               std::vector<uint32_t>* direct,
                               std::string* reduced) const {
  reduced->clear();
  uint32_t copied = begin;
  // The first children object starting inside [begin, end) is direct; each
  // next direct one is the first to start after the one before ends.
  auto next = std::upper_bound(
      spans_.begin(), spans_.end(), begin,
      [](uint32_t offset, const Span& span) { return offset < span.begin; });
  while (next != spans_.end() && next->begin < end) {
    if (!AppendText(copied, next->begin, reduced))
      return false;
    reduced->append("{}");
    direct->push_back(static_cast<uint32_t>(next - spans_.begin()));
    copied = next->end;
    next = std::lower_bound(
        next + 1, spans_.end(), copied,
        [](const Span& span, uint32_t offset) { return span.begin < offset; });
  }
  if (!AppendText(copied, end, reduced))
    return false;
  reduced->append(kArchiveHeaderTextPadding, ' ');
  return true;
}

const ArchiveHeader::Directory* ArchiveHeader::IndexChildren(
    const Node& node) const {
  if (const Directory* indexed = node.children.load(std::memory_order_acquire))
    return indexed;
  if (node.children_span == kNoNode)
    return nullptr;
  std::lock_guard<std::mutex> hold(index_lock_);
  if (const Directory* indexed = node.children.load(std::memory_order_relaxed))
    return indexed;
  const Span& span = spans_[node.children_span];
  // The object's own braces bound it; the objects inside start after them.
  std::vector<uint32_t> direct;
  std::string reduced;
  if (!ReduceText(span.begin, span.end, &direct, &reduced))
    return nullptr;
  auto directory = std::make_unique<Directory>();
  if (!IndexDirectory(
          std::string_view(reduced.data(),
                           reduced.size() - kArchiveHeaderTextPadding),
          read_integrity_, direct, directory.get())) {
    return nullptr;
  }
  const Directory* indexed = directory.get();
  directories_.push_back(std::move(directory));
  node.children.store(indexed, std::memory_order_release);
  return indexed;
}

size_t ArchiveHeader::indexed_directory_count_for_testing() const {
  std::lock_guard<std::mutex> hold(index_lock_);
  return directories_.size();
}

const ArchiveHeader::Node* ArchiveHeader::GetNodeFromPath(
    std::string_view path,
    LinkBudget* budget,
    ResolvedPath* resolved) const {
  const Node* current = root();
  if (resolved)
    resolved->clear();
  while (true) {
    // A plain scan: find_first_of runs a search of the separator set for
    // every byte, and each lookup walks a whole path.
    size_t separator = 0;
    while (separator < path.size() && path[separator] != '/' &&
           path[separator] != '\\') {
      ++separator;
    }
    if (separator == path.size())
      separator = std::string_view::npos;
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
      current = &directory->nodes[it->node];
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
  return IndexChildren(*node);
}

}  // namespace vornelle
