// Reading whole archives back: the listing of every entry and the extraction of
// an archive into a directory.
#ifndef TOOLS_VPAK_ARCHIVE_EXTRACTOR_H_
#define TOOLS_VPAK_ARCHIVE_EXTRACTOR_H_

#include <optional>
#include <string>
#include <vector>

namespace vornelle::tools {

// Every entry of the archive, depth first in name order: "dir", "dir/file", and
// links as "name -> target".
std::optional<std::vector<std::string>> ListArchive(
    const std::string& archive_path,
    std::string* error);

// Writes the archive's tree under |destination| (created when missing):
// directories, files (with their executable bit) and links as relative symbolic
// links. Entry names that are empty, "." or "..", or hold a '/' are refused, so
// nothing is written outside.
bool ExtractArchive(const std::string& archive_path,
                    const std::string& destination,
                    std::string* error);

}  // namespace vornelle::tools

#endif  // TOOLS_VPAK_ARCHIVE_EXTRACTOR_H_
