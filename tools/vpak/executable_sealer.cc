// Replacing the integrity section of an ELF executable, and building the table
// it holds.
#include "tools/vpak/executable_sealer.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "common/archive/elf_section_reader.h"
#include "common/archive/header_integrity_table.h"
#include "common/archive/integrity_payload.h"
#include "engine/base/file_util.h"
#include "tools/vpak/archive_packer.h"

namespace vornelle::tools {

namespace fs = std::filesystem;

namespace {

// Writes all of |data| at |offset|; a gap past the end of the file reads as
// zeros.
bool WriteAllAt(int fd, std::string_view data, off_t offset) {
  // Moves the descriptor's file position, so callers give an absolute offset for every write.
  return lseek(fd, offset, SEEK_SET) == offset &&
         engine::WriteFileDescriptor(fd, data);
}

// Points the section at new bytes appended to the end of the file. The section
// is not loaded into memory, so nothing else in the file refers to where its
// bytes lie.
bool ReplaceSection(int fd, std::string_view content, std::string* error) {
  // Needs a descriptor open for both reading and writing, with the whole executable already
  // written to it.
  std::optional<ElfSectionLocation> location =
      FindElfSection(fd, kHeaderIntegritySectionName, SHT_PROGBITS, error);
  if (!location)
    return false;
  // A loaded section is mapped through the program headers, which this function does not update,
  // so moving its bytes would leave the running program with the old content.
  if (location->flags & SHF_ALLOC) {
    *error =
        "the integrity section is loaded into memory and cannot be resized";
    return false;
  }
  struct stat info;
  if (fstat(fd, &info) != 0) {
    *error = "cannot stat the output";
    return false;
  }
  // Rounds the end of the file up to a multiple of 8: 1001 becomes 1008, while 1000 stays 1000.
  // Appending lets the table be of any size without shifting other sections; the old bytes stay in
  // the file, no longer referred to.
  const off_t data_offset = (info.st_size + 7) / 8 * 8;
  Elf64_Shdr section;
  // The existing header is read first so that its name, type, flags and other fields survive; only
  // the offset and size change.
  if (pread(fd, &section, sizeof(section),
            static_cast<off_t>(location->header_offset)) !=
      static_cast<ssize_t>(sizeof(section))) {
    *error = "cannot read the section header";
    return false;
  }
  section.sh_offset = static_cast<Elf64_Off>(data_offset);
  section.sh_size = content.size();
  if (!WriteAllAt(fd, content, data_offset) ||
      !WriteAllAt(fd,
                  std::string_view(reinterpret_cast<const char*>(&section),
                                   sizeof(section)),
                  static_cast<off_t>(location->header_offset))) {
    *error = "cannot write the output";
    return false;
  }
  return true;
}

}  // namespace

bool WriteExecutableWithIntegrityTable(const std::string& input_executable,
                                       const std::string& output_executable,
                                       std::string_view table_json,
                                       std::string* error) {
  // The input is read completely before any output is opened, and is never written through.
  std::string bytes;
  struct stat input_info;
  if (!engine::ReadFileToString(engine::NativePath(input_executable), &bytes) ||
      stat(input_executable.c_str(), &input_info) != 0) {
    *error = "cannot read " + input_executable;
    return false;
  }
  // The temporary lies beside the output, so the rename stays within one file system and replaces
  // the output in one step.
  const std::string temporary = output_executable + ".sealing";
  const int fd = open(temporary.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC,
                      input_info.st_mode & 07777);
  if (fd < 0) {
    *error = "cannot create " + temporary;
    return false;
  }
  bool ok = engine::WriteFileDescriptor(fd, bytes);
  if (!ok)
    *error = "cannot write " + temporary;
  ok = ok && ReplaceSection(fd, table_json, error);
  // The mode given to open is reduced by the umask and ignored if the temporary already existed.
  // With a umask of 022, 0775 would end up as 0755.
  ok = ok && fchmod(fd, input_info.st_mode & 07777) == 0;
  // close comes first in the expression so that the descriptor is released even when an earlier
  // step failed.
  ok = close(fd) == 0 && ok;
  if (ok && std::rename(temporary.c_str(), output_executable.c_str()) != 0) {
    *error = "cannot rename to " + output_executable;
    ok = false;
  }
  if (!ok)
    unlink(temporary.c_str());
  return ok;
}

std::optional<std::string> BuildIntegrityTableJson(
    const std::string& executable_directory,
    const std::vector<std::string>& archives,
    std::string* error) {
  std::error_code ec;
  // Both sides are made canonical, so links in either path cannot change the key. For /opt/app and
  // /opt/app/resources/app.vpak the key is "resources/app.vpak".
  const fs::path directory = fs::canonical(executable_directory, ec);
  if (ec) {
    *error = "cannot find " + executable_directory;
    return std::nullopt;
  }
  std::string json = "[";
  for (const std::string& archive : archives) {
    const fs::path canonical = fs::canonical(archive, ec);
    // An archive that cannot be resolved gets an empty path and so shares the refusal below with
    // one that lies outside.
    const fs::path relative =
        ec ? fs::path() : canonical.lexically_relative(directory);
    if (relative.empty() || *relative.begin() == "..") {
      *error = archive + " is not inside " + directory.string();
      return std::nullopt;
    }
    std::optional<std::string> header = ReadArchiveHeaderText(archive, error);
    if (!header)
      return std::nullopt;
    // A length above 1 means an entry already follows the opening bracket. An empty archive list
    // gives "[]".
    if (json.size() > 1)
      json += ",";
    // The path is quoted because it may hold any character; the digest is plain hex. It covers the
    // header text alone, which in turn carries the file digests when the archive was packed with
    // integrity data.
    json += "{\"" + std::string(kIntegrityTableFileKey) +
            "\":" + JsonQuote(relative.generic_string()) + ",\"" +
            std::string(kIntegrityTableAlgorithmKey) + "\":\"sha256\",\"" +
            std::string(kIntegrityTableValueKey) + "\":\"" +
            Sha256HexDigest(*header) + "\"}";
  }
  json += "]";
  return json;
}

}  // namespace vornelle::tools
