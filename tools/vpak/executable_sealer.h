// The packaging step that makes an executable vouch for its archives: writes
// the header integrity table into the executable's integrity section (a copy;
// the input is not changed).
#ifndef TOOLS_VPAK_EXECUTABLE_SEALER_H_
#define TOOLS_VPAK_EXECUTABLE_SEALER_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vornelle::tools {

// Copies |input_executable| to |output_executable| (same permission bits,
// written through a temporary file and a rename) with its integrity section
// replaced by |table_json|. The section must exist (every build carries one).
// False with |error| otherwise.
bool WriteExecutableWithIntegrityTable(const std::string& input_executable,
                                       const std::string& output_executable,
                                       std::string_view table_json,
                                       std::string* error);

// The table JSON for |archives|: each keyed by its canonical path relative to
// the canonical |executable_directory|, with the digest of its header text.
// False when an archive cannot be read or lies outside the directory.
std::optional<std::string> BuildIntegrityTableJson(
    const std::string& executable_directory,
    const std::vector<std::string>& archives,
    std::string* error);

}  // namespace vornelle::tools

#endif  // TOOLS_VPAK_EXECUTABLE_SEALER_H_
