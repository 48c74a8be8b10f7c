// Finds the fuse wire in the bytes of an executable and sets fuse bytes in a
// copy of it. Used by the vornelle_fuse command and by tests that start
// executables with other fuses.
#ifndef TOOLS_FUSE_FUSE_WIRE_EDITOR_H_
#define TOOLS_FUSE_FUSE_WIRE_EDITOR_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vornelle::tools {

// One fuse to set: its index (0 to 7) and the byte to store.
struct FuseAssignment {
  size_t index = 0;
  char value = '0';
};

// Parses "INDEX=VALUE": INDEX a decimal fuse number below the fuse count, VALUE
// "0", "1", or a raw byte written "0xNN" (tests use it to store bytes other
// than the two digits). Returns std::nullopt with a message in |error| for
// anything else.
std::optional<FuseAssignment> ParseFuseAssignment(std::string_view text,
                                                  std::string* error);

// The offset of fuse 0 in |image|. Fails (std::nullopt and a message) when the
// marker is missing, appears more than once, or is not followed by the expected
// version, count and fuse bytes.
std::optional<size_t> FindFuseBytes(std::string_view image, std::string* error);

// The current fuse bytes of |image|, fuse 0 first.
std::optional<std::string> ReadFuses(std::string_view image,
                                     std::string* error);

// Sets the fuses of |image| in memory. Either every assignment is applied or,
// on failure, |image| is left unchanged.
bool ApplyFuseAssignments(std::string* image,
                          const std::vector<FuseAssignment>& assignments,
                          std::string* error);

// Reads |input_path|, applies |assignments| and writes the result to
// |output_path| with the input's permission bits, through a temporary file in
// the output's directory and a rename, so a reader never sees a half-written
// executable. Refuses when the output is the input (the same path, or another
// name of the same file) unless |allow_in_place| is set.
bool WriteFusedCopy(const std::string& input_path,
                    const std::string& output_path,
                    const std::vector<FuseAssignment>& assignments,
                    bool allow_in_place,
                    std::string* error);

}  // namespace vornelle::tools

#endif  // TOOLS_FUSE_FUSE_WIRE_EDITOR_H_
