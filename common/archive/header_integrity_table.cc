// The header integrity table: its section in the executable, its parsing and
// the process-wide copy.
#include "common/archive/header_integrity_table.h"

#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "common/archive/elf_section_reader.h"
#include "engine/base/check.h"
#include "engine/base/logging.h"
#include "simdjson.h"

// The table every build carries until the packaging step replaces it: no
// archive is trusted. The section is not loaded into memory (no "a" flag), so a
// replacement of any size only moves its bytes within the file.
__asm__(
    ".pushsection .vpak_integrity,\"\",@progbits\n"
    ".ascii \"[]\"\n"
    ".popsection\n");

namespace vornelle {

namespace {

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// A non-empty string under |key|, or std::nullopt.
std::optional<std::string_view> FindString(simdjson::dom::object object,
                                           std::string_view key) {
  std::optional<std::string_view> found;
  for (simdjson::dom::key_value_pair field : object) {
    if (field.key != key)
      continue;
    std::string_view text;
    found = field.value.get_string().get(text) == simdjson::SUCCESS
                ? std::optional<std::string_view>(text)
                : std::nullopt;
  }
  return found;
}

}  // namespace

std::optional<HeaderIntegrityTable> ParseHeaderIntegrityTable(
    std::string_view json,
    std::string* error,
    std::vector<std::string>* warnings) {
  simdjson::dom::parser parser;
  simdjson::padded_string padded(json);
  simdjson::dom::element root;
  if (parser.allocate(padded.size(), 200) != simdjson::SUCCESS ||
      parser.parse(padded).get(root) != simdjson::SUCCESS) {
    *error = "Integrity table of the executable is not JSON";
    return std::nullopt;
  }
  simdjson::dom::array elements;
  if (root.get_array().get(elements) != simdjson::SUCCESS) {
    *error = "Integrity table is not a JSON array";
    return std::nullopt;
  }
  HeaderIntegrityTable table;
  size_t index = 0;
  for (simdjson::dom::element element : elements) {
    const std::string prefix = "Table entry " + std::to_string(index++);
    simdjson::dom::object object;
    if (element.get_object().get(object) != simdjson::SUCCESS) {
      warnings->push_back(prefix + " is not an object");
      continue;
    }
    std::optional<std::string_view> file =
        FindString(object, kIntegrityTableFileKey);
    if (!file || file->empty()) {
      warnings->push_back(prefix + " has no file name");
      continue;
    }
    std::optional<std::string_view> algorithm =
        FindString(object, kIntegrityTableAlgorithmKey);
    if (!algorithm || LowerAscii(*algorithm) != "sha256") {
      warnings->push_back(prefix + " has no algorithm");
      continue;
    }
    std::optional<std::string_view> value =
        FindString(object, kIntegrityTableValueKey);
    if (!value || value->empty()) {
      warnings->push_back(prefix + " has no digest value");
      continue;
    }
    IntegrityPayload payload;
    payload.algorithm = IntegrityAlgorithm::kSha256;
    payload.hash = LowerAscii(*value);
    table[LowerAscii(*file)] = std::move(payload);
  }
  return table;
}

std::optional<HeaderIntegrityTable> LoadHeaderIntegrityTable() {
  // Built by the first caller (static initialisation is thread-safe, so callers
  // outside the archive cache lock are fine too) and never changed afterwards.
  static const HeaderIntegrityTable* const table = [] {
    // The executable as it runs, whatever was done to its path since it
    // started.
    const int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
      LOG(FATAL) << "Integrity table not found: " << strerror(errno);
    std::string error;
    std::optional<std::string> json =
        ReadElfSection(fd, kHeaderIntegritySectionName, SHT_PROGBITS, &error);
    close(fd);
    if (!json)
      LOG(FATAL) << "Integrity table not found: " << error;
    if (json->empty())
      LOG(FATAL) << "Integrity table of the executable is empty (0 bytes)";
    std::vector<std::string> warnings;
    std::optional<HeaderIntegrityTable> parsed =
        ParseHeaderIntegrityTable(*json, &error, &warnings);
    for (const std::string& warning : warnings)
      LOG(WARNING) << warning;
    if (!parsed)
      LOG(FATAL) << error;
    return new HeaderIntegrityTable(std::move(*parsed));
  }();
  return *table;
}

}  // namespace vornelle
