// Finds a named section in an ELF file and reads its bytes: how the runtime
// reads resources that the packaging step writes into its own executable.
#ifndef COMMON_ARCHIVE_ELF_SECTION_READER_H_
#define COMMON_ARCHIVE_ELF_SECTION_READER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vornelle {

// Where a section's bytes lie in an ELF file.
struct ElfSectionLocation {
  // File offset of the section's header entry, and of its bytes.
  uint64_t header_offset = 0;
  uint64_t data_offset = 0;
  uint64_t size = 0;
  uint64_t flags = 0;
};

// Finds the section named |name| of type |type| (SHT_PROGBITS for resources) in
// the 64-bit little-endian ELF file open as |fd|, by positioned reads.
// std::nullopt with |error| when the file is not such an ELF file, is
// malformed, or has no such section.
std::optional<ElfSectionLocation> FindElfSection(int fd,
                                                 std::string_view name,
                                                 uint32_t type,
                                                 std::string* error);

// The bytes of that section.
std::optional<std::string> ReadElfSection(int fd,
                                          std::string_view name,
                                          uint32_t type,
                                          std::string* error);

}  // namespace vornelle

#endif  // COMMON_ARCHIVE_ELF_SECTION_READER_H_
