// ELF section lookup by positioned reads, every offset and size checked against
// the file.
#include "common/archive/elf_section_reader.h"

#include <elf.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace vornelle {

namespace {

// Finds a section by following the file's own pointers: the ELF header gives the section header
// table, that table gives the name table, and the entries are then scanned in order until type and
// name both match. Each range is tested with InFile before ReadExactly fetches it, so that order
// must hold when steps are added. ReadElfSection builds on the lookup and copies the range it
// returns. The descriptor stays the caller's, and pread leaves its file position unchanged.
// Failures write through the error pointer unconditionally, so it must not be null.
bool ReadExactly(int fd, uint64_t offset, void* buffer, size_t size) {
  char* out = static_cast<char*>(buffer);
  while (size > 0) {
    const ssize_t n = pread(fd, out, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR)
      continue;
    // Zero means end of file; treating it as failure keeps a file that shrank after fstat from
    // looping here forever.
    if (n <= 0)
      return false;
    out += n;
    offset += static_cast<uint64_t>(n);
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Whether [offset, offset + size) lies inside a file of |length| bytes.
bool InFile(uint64_t offset, uint64_t size, uint64_t length) {
  // Subtracting avoids the wrap that offset + size could suffer: with offset 10, size 2^64 - 1 and
  // length 100 the sum would be 9, yet size <= 90 is false. The first test keeps the subtraction
  // from going below zero.
  return offset <= length && size <= length - offset;
}

}  // namespace

std::optional<ElfSectionLocation> FindElfSection(int fd,
                                                 std::string_view name,
                                                 uint32_t type,
                                                 std::string* error) {
  struct stat info;
  if (fstat(fd, &info) != 0) {
    *error = std::string("cannot stat the file: ") + strerror(errno);
    return std::nullopt;
  }
  const uint64_t length = static_cast<uint64_t>(info.st_size);
  Elf64_Ehdr elf;
  if (!InFile(0, sizeof(elf), length) ||
      !ReadExactly(fd, 0, &elf, sizeof(elf)) ||
      std::memcmp(elf.e_ident, ELFMAG, SELFMAG) != 0) {
    *error = "not an ELF file";
    return std::nullopt;
  }
  if (elf.e_ident[EI_CLASS] != ELFCLASS64 ||
      elf.e_ident[EI_DATA] != ELFDATA2LSB ||
      elf.e_shentsize != sizeof(Elf64_Shdr)) {
    *error = "not a 64-bit little-endian ELF file";
    return std::nullopt;
  }
  const uint64_t count = elf.e_shnum;
  // The count comes from a 16-bit field, so the product cannot overflow. Requiring e_shstrndx
  // below it puts the name table's header inside the range checked here.
  if (count == 0 || elf.e_shstrndx >= count ||
      !InFile(elf.e_shoff, count * sizeof(Elf64_Shdr), length)) {
    *error = "malformed section header table";
    return std::nullopt;
  }
  Elf64_Shdr names;
  // The 64 MiB cap limits the allocation below, since a size that fits a huge file could still
  // exhaust memory.
  if (!ReadExactly(fd, elf.e_shoff + elf.e_shstrndx * sizeof(Elf64_Shdr),
                   &names, sizeof(names)) ||
      !InFile(names.sh_offset, names.sh_size, length) ||
      names.sh_size > (64u << 20)) {
    *error = "malformed section name table";
    return std::nullopt;
  }
  std::string name_table(names.sh_size, '\0');
  if (!ReadExactly(fd, names.sh_offset, name_table.data(), name_table.size())) {
    *error = "cannot read the section name table";
    return std::nullopt;
  }
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t header_offset = elf.e_shoff + i * sizeof(Elf64_Shdr);
    Elf64_Shdr section;
    if (!ReadExactly(fd, header_offset, &section, sizeof(section))) {
      *error = "cannot read a section header";
      return std::nullopt;
    }
    if (section.sh_type != type || section.sh_name >= name_table.size())
      continue;
    const char* section_name = name_table.data() + section.sh_name;
    // The last name may lack a terminator, so the scan stops at the table's end. Equal lengths
    // rule out prefix matches (".data" against ".data1" is 5 against 6) and guarantee that compare
    // has enough bytes to read.
    if (strnlen(section_name, name_table.size() - section.sh_name) !=
            name.size() ||
        name.compare(0, name.size(), section_name, name.size()) != 0) {
      continue;
    }
    // Only the matching section is checked, so a bad range in another entry does not fail the
    // lookup.
    if (!InFile(section.sh_offset, section.sh_size, length)) {
      *error = "section lies outside the file";
      return std::nullopt;
    }
    return ElfSectionLocation{header_offset, section.sh_offset, section.sh_size,
                              section.sh_flags};
  }
  *error = "no section named " + std::string(name);
  return std::nullopt;
}

std::optional<std::string> ReadElfSection(int fd,
                                          std::string_view name,
                                          uint32_t type,
                                          std::string* error) {
  std::optional<ElfSectionLocation> location =
      FindElfSection(fd, name, type, error);
  if (!location)
    return std::nullopt;
  // An empty section yields an empty string, which callers can tell from std::nullopt.
  std::string bytes(location->size, '\0');
  if (!ReadExactly(fd, location->data_offset, bytes.data(), bytes.size())) {
    *error = "cannot read the section";
    return std::nullopt;
  }
  return bytes;
}

}  // namespace vornelle
