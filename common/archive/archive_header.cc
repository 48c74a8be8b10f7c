// Parsing the header JSON with simdjson into the compact index of its
// directories.
#include "common/archive/archive_header.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <utility>

#include "engine/base/check.h"

namespace vornelle {

namespace {

bool EntryNameLess(const ArchiveHeader::Entry& a,
                   const ArchiveHeader::Entry& b) {
  return a.name < b.name;
}

// Strict unsigned 64-bit decimal: digits only, no sign or spaces, no overflow.
bool ParseOffset(simdjson::dom::element value, uint64_t* offset) {
  std::string_view text;
  if (value.get_string().get(text) != simdjson::SUCCESS || text.empty())
    return false;
  const char* end = text.data() + text.size();
  auto [rest, error] = std::from_chars(text.data(), end, *offset);
  return error == std::errc() && rest == end;
}

// Sizes are JSON integers of at most 2^31 - 1; a negative one is refused
// rather than wrapped.
bool ParseSize(simdjson::dom::element value, uint32_t* size) {
  int64_t number;
  if (!value.is_int64() || value.get_int64().get(number) != simdjson::SUCCESS ||
      number < 0 || number > std::numeric_limits<int32_t>::max()) {
    return false;
  }
  *size = static_cast<uint32_t>(number);
  return true;
}

int8_t ParseBool(simdjson::dom::element value) {
  bool result;
  if (value.get_bool().get(result) != simdjson::SUCCESS)
    return -1;
  return result ? 1 : 0;
}

// A JSON integer in the signed 32-bit range.
std::optional<int64_t> AsInt32(std::optional<simdjson::dom::element> value) {
  int64_t number;
  if (!value || !value->is_int64() ||
      value->get_int64().get(number) != simdjson::SUCCESS ||
      number < std::numeric_limits<int32_t>::min() ||
      number > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  return number;
}

std::optional<std::string_view> AsString(
    std::optional<simdjson::dom::element> value) {
  std::string_view result;
  if (!value || value->get_string().get(result) != simdjson::SUCCESS)
    return std::nullopt;
  return result;
}

// The integrity object of a file node of a checked header: its payload, or
// none when incomplete; a block hash that is not a string is marked.
ArchiveHeader::IntegrityRecord ReadIntegrity(simdjson::dom::element value) {
  ArchiveHeader::IntegrityRecord record;
  simdjson::dom::object integrity;
  if (value.get_object().get(integrity) != simdjson::SUCCESS)
    return record;
  std::optional<std::string_view> algorithm =
      AsString(FindLastKey(integrity, kIntegrityAlgorithmKey));
  std::optional<std::string_view> hash =
      AsString(FindLastKey(integrity, kIntegrityHashKey));
  std::optional<int64_t> block_size =
      AsInt32(FindLastKey(integrity, kIntegrityBlockSizeKey));
  std::optional<simdjson::dom::element> blocks_value =
      FindLastKey(integrity, kIntegrityBlockHashesKey);
  simdjson::dom::array blocks;
  if (!algorithm || !hash || !block_size || *block_size < 1 || !blocks_value ||
      blocks_value->get_array().get(blocks) != simdjson::SUCCESS) {
    return record;
  }
  IntegrityPayload payload;
  payload.hash = std::string(*hash);
  payload.block_size = static_cast<uint32_t>(*block_size);
  payload.block_hashes.reserve(blocks.size());
  for (simdjson::dom::element block : blocks) {
    std::string_view text;
    if (block.get_string().get(text) != simdjson::SUCCESS) {
      record.invalid_block_hash = true;
      return record;
    }
    payload.block_hashes.emplace_back(text);
  }
  if (*algorithm != kIntegritySha256Name)
    return record;
  payload.algorithm = IntegrityAlgorithm::kSha256;
  record.payload = std::move(payload);
  return record;
}

}  // namespace

std::optional<simdjson::dom::element> FindLastKey(simdjson::dom::object object,
                                                  std::string_view key) {
  std::optional<simdjson::dom::element> found;
  for (simdjson::dom::key_value_pair field : object) {
    if (field.key == key)
      found = field.value;
  }
  return found;
}

ArchiveHeader::ArchiveHeader() = default;
ArchiveHeader::~ArchiveHeader() = default;

std::unique_ptr<ArchiveHeader> ArchiveHeader::Parse(std::string_view text,
                                                    bool read_integrity) {
  std::unique_ptr<ArchiveHeader> header(new ArchiveHeader());
  // The document lives only while the index is built.
  simdjson::dom::parser parser;
  simdjson::dom::document document;
  if (parser.allocate(text.size(), kArchiveHeaderMaxDepth) != simdjson::SUCCESS)
    return nullptr;
  simdjson::dom::element root;
  if (parser.parse_into_document(document, text.data(), text.size(), false)
          .get(root) != simdjson::SUCCESS) {
    return nullptr;
  }
  simdjson::dom::object root_object;
  if (root.get_object().get(root_object) != simdjson::SUCCESS)
    return nullptr;
  header->strings_.reserve(text.size());
  header->AddNode(root_object, read_integrity);
  header->nodes_.shrink_to_fit();
  header->directories_.shrink_to_fit();
  return header;
}

std::string_view ArchiveHeader::Keep(std::string_view text) {
  const size_t start = strings_.size();
  CHECK_LE(start + text.size(), strings_.capacity())
      << "header strings outgrew the header text";
  strings_.append(text);
  return std::string_view(strings_).substr(start, text.size());
}

uint32_t ArchiveHeader::AddNode(simdjson::dom::object object,
                                bool read_integrity) {
  const uint32_t index = static_cast<uint32_t>(nodes_.size());
  nodes_.emplace_back();
  std::optional<simdjson::dom::element> children;
  std::optional<simdjson::dom::element> integrity;
  for (simdjson::dom::key_value_pair field : object) {
    if (field.key == kHeaderLinkKey) {
      Node& node = nodes_[index];
      node.has_link_key = true;
      std::string_view link;
      node.link_is_string =
          field.value.get_string().get(link) == simdjson::SUCCESS;
      node.link = node.link_is_string ? Keep(link) : std::string_view();
    } else if (field.key == kHeaderChildrenKey) {
      nodes_[index].has_children_key = true;
      children = field.value;
    } else if (field.key == kHeaderSizeKey) {
      Node& node = nodes_[index];
      node.size_valid = ParseSize(field.value, &node.size);
    } else if (field.key == kHeaderOffsetKey) {
      Node& node = nodes_[index];
      node.offset_valid = ParseOffset(field.value, &node.offset);
    } else if (field.key == kHeaderIntegrityKey) {
      integrity = field.value;
    } else if (field.key == kHeaderUnpackedKey) {
      nodes_[index].unpacked = ParseBool(field.value);
    } else if (field.key == kHeaderExecutableKey) {
      nodes_[index].executable = ParseBool(field.value);
    }
  }
  // Of duplicate keys the last one counts.
  if (integrity && read_integrity) {
    nodes_[index].integrity = static_cast<uint32_t>(integrity_records_.size());
    integrity_records_.push_back(ReadIntegrity(*integrity));
  }
  simdjson::dom::object children_object;
  if (!children ||
      children->get_object().get(children_object) != simdjson::SUCCESS)
    return index;

  Directory entries;
  entries.reserve(children_object.size());
  std::vector<simdjson::dom::element> values;
  values.reserve(children_object.size());
  for (simdjson::dom::key_value_pair field : children_object) {
    entries.push_back(Entry{Keep(field.key), kNoNode});
    values.push_back(field.value);
  }
  // The packer writes names in order; sort only when someone else did not.
  // Entries remember their value through |node| until the nodes are made.
  for (uint32_t i = 0; i < entries.size(); ++i)
    entries[i].node = i;
  const bool strictly_sorted =
      std::adjacent_find(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) {
                           return !(a.name < b.name);
                         }) == entries.end();
  if (!strictly_sorted) {
    std::stable_sort(entries.begin(), entries.end(), EntryNameLess);
    // Of duplicate names the last one written wins.
    Directory unique;
    unique.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      if (i + 1 < entries.size() && entries[i + 1].name == entries[i].name)
        continue;
      unique.push_back(entries[i]);
    }
    entries = std::move(unique);
  }
  for (Entry& entry : entries) {
    simdjson::dom::object child;
    if (values[entry.node].get_object().get(child) == simdjson::SUCCESS)
      entry.node = AddNode(child, read_integrity);
    else
      entry.node = kNoNode;
  }
  nodes_[index].children = static_cast<uint32_t>(directories_.size());
  directories_.push_back(std::move(entries));
  return index;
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
