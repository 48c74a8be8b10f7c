// Writes vpak archives: a directory tree packed into one file, with the
// integrity data (whole-file and per-block SHA-256) the runtime checks when
// archive integrity is on.
#ifndef TOOLS_VPAK_ARCHIVE_PACKER_H_
#define TOOLS_VPAK_ARCHIVE_PACKER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vornelle::tools {

struct PackOptions {
  // Write integrity data (hash, block size, block hashes) for every file.
  bool integrity = true;
  uint32_t block_size = 4 * 1024 * 1024;
  // Files whose path inside the archive matches one of these wildcard patterns
  // ('*' matches across '/') are stored in the unpacked directory beside the
  // archive instead.
  std::vector<std::string> unpack_patterns;
};

// Packs every file, directory and symbolic link under |source_directory| into
// |archive_path|. Links must lead to an entry inside the directory; they are
// stored as links. False with |error| on any failure (nothing usable is left at
// |archive_path| then).
bool PackDirectory(const std::string& source_directory,
                   const std::string& archive_path,
                   const PackOptions& options,
                   std::string* error);

// Writes an archive from a header text and the file data that follows it (tests
// use it to write archives with hand-made headers).
bool WriteArchiveFile(const std::string& archive_path,
                      std::string_view header_text,
                      std::string_view data,
                      std::string* error);

// The header JSON text of an archive file, as its header digest covers it.
std::optional<std::string> ReadArchiveHeaderText(
    const std::string& archive_path,
    std::string* error);

// Quotes |text| as a JSON string.
std::string JsonQuote(std::string_view text);

}  // namespace vornelle::tools

#endif  // TOOLS_VPAK_ARCHIVE_PACKER_H_
