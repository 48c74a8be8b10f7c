// Fuzzes the header integrity table and the ELF section reader that finds it
// in the executable. The input is read both as an ELF file (its integrity
// section, when found, parsed as the table) and as the table's JSON itself.
// Properties: a section found lies wholly inside the input and reads back as
// exactly those bytes, its header entry says so too; a table that parses holds
// only well-formed lower-cased records, and written back out as the sealing
// step writes it, parses to the same records without a warning.
#include <elf.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/archive/elf_section_reader.h"
#include "common/archive/header_integrity_table.h"
#include "engine/base/check.h"
#include "tools/vpak/archive_packer.h"

namespace {

using vornelle::HeaderIntegrityTable;
using vornelle::IntegrityAlgorithm;
using vornelle::IntegrityPayload;

bool HasUpperAscii(std::string_view text) {
  for (char c : text) {
    if (c >= 'A' && c <= 'Z')
      return true;
  }
  return false;
}

// The table's records as JSON in the sealing step's element form, in key
// order.
std::string WriteTable(const HeaderIntegrityTable& table) {
  const std::map<std::string, IntegrityPayload> sorted(table.begin(),
                                                       table.end());
  std::string json = "[";
  for (const auto& [file, payload] : sorted) {
    if (json.size() > 1)
      json += ",";
    json += "{\"" + std::string(vornelle::kIntegrityTableFileKey) +
            "\":" + vornelle::tools::JsonQuote(file) + ",\"" +
            std::string(vornelle::kIntegrityTableAlgorithmKey) +
            "\":\"sha256\",\"" +
            std::string(vornelle::kIntegrityTableValueKey) +
            "\":" + vornelle::tools::JsonQuote(payload.hash) + "}";
  }
  return json + "]";
}

bool SameRecords(const HeaderIntegrityTable& a, const HeaderIntegrityTable& b) {
  if (a.size() != b.size())
    return false;
  for (const auto& [file, payload] : a) {
    auto it = b.find(file);
    if (it == b.end() || it->second.algorithm != payload.algorithm ||
        it->second.hash != payload.hash ||
        it->second.block_size != payload.block_size ||
        it->second.block_hashes != payload.block_hashes) {
      return false;
    }
  }
  return true;
}

void CheckTable(std::string_view json) {
  std::string error;
  std::vector<std::string> warnings;
  std::optional<HeaderIntegrityTable> table =
      vornelle::ParseHeaderIntegrityTable(json, &error, &warnings);
  if (!table) {
    CHECK(!error.empty());
    return;
  }
  for (const std::string& warning : warnings)
    CHECK(!warning.empty());
  for (const auto& [file, payload] : *table) {
    CHECK(!file.empty());
    CHECK(!HasUpperAscii(file)) << file;
    CHECK(payload.algorithm == IntegrityAlgorithm::kSha256);
    CHECK(!payload.hash.empty());
    CHECK(!HasUpperAscii(payload.hash)) << payload.hash;
    CHECK_EQ(payload.block_size, 0u);
    CHECK(payload.block_hashes.empty());
  }

  const std::string written = WriteTable(*table);
  std::string rewritten_error;
  std::vector<std::string> rewritten_warnings;
  std::optional<HeaderIntegrityTable> reread =
      vornelle::ParseHeaderIntegrityTable(written, &rewritten_error,
                                          &rewritten_warnings);
  CHECK(reread) << rewritten_error << " in " << written;
  CHECK(rewritten_warnings.empty()) << rewritten_warnings.front();
  CHECK(SameRecords(*table, *reread)) << written;
}

// The input as a file the reader can take positioned reads from, as it reads
// the running executable.
int InMemoryFile(std::string_view bytes) {
  const int fd = memfd_create("integrity-table-fuzz", MFD_CLOEXEC);
  if (fd < 0)
    return -1;
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n <= 0) {
      close(fd);
      return -1;
    }
    written += static_cast<size_t>(n);
  }
  return fd;
}

void CheckElfSection(std::string_view input) {
  const int fd = InMemoryFile(input);
  if (fd < 0)
    return;
  std::string error;
  std::optional<vornelle::ElfSectionLocation> location =
      vornelle::FindElfSection(fd, vornelle::kHeaderIntegritySectionName,
                               SHT_PROGBITS, &error);
  std::string read_error;
  std::optional<std::string> section = vornelle::ReadElfSection(
      fd, vornelle::kHeaderIntegritySectionName, SHT_PROGBITS, &read_error);
  close(fd);
  if (!location) {
    CHECK(!error.empty());
    CHECK(!section);
    CHECK(!read_error.empty());
    return;
  }
  const uint64_t size = input.size();
  // The section's header entry and its bytes lie inside the input, and the
  // entry names the place the reader reports.
  CHECK_LE(location->header_offset, size);
  CHECK_LE(sizeof(Elf64_Shdr), size - location->header_offset);
  CHECK_LE(location->data_offset, size);
  CHECK_LE(location->size, size - location->data_offset);
  Elf64_Shdr entry;
  std::memcpy(&entry, input.data() + location->header_offset, sizeof(entry));
  CHECK_EQ(entry.sh_type, static_cast<uint32_t>(SHT_PROGBITS));
  CHECK_EQ(entry.sh_offset, location->data_offset);
  CHECK_EQ(entry.sh_size, location->size);
  CHECK_EQ(entry.sh_flags, location->flags);

  CHECK(section) << read_error;
  CHECK(*section == input.substr(location->data_offset, location->size));
  CheckTable(*section);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input =
      size ? std::string_view(reinterpret_cast<const char*>(data), size)
           : std::string_view();
  CheckElfSection(input);
  CheckTable(input);
  return 0;
}
