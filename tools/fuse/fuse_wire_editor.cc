// Fuse wire search and editing for the fuse writer.
#include "tools/fuse/fuse_wire_editor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>

#include "common/fuse_wire_layout.h"
#include "engine/base/file_util.h"

namespace vornelle::tools {
namespace {

// Sets fuse bytes in an executable image held in memory, and writes the changed image out as a
// file. Parsed assignments and the whole input file meet in ApplyFuseAssignments, which relies on
// FindFuseBytes to locate and check the wire before a byte changes. Output goes to a temporary
// file that is renamed into place once it is complete. Failures leave a message through Fail,
// whose constant false lets bool functions return it directly.
bool Fail(std::string* error, std::string message) {
  // A null error pointer is allowed; the message is then dropped.
  if (error) {
    *error = std::move(message);
  }
  return false;
}

// Returns 0 to 15, or -1 for a character that is not a hex digit, so callers test for >= 0 before
// using the result.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// Reads errno at the moment of the call, so it has to run before another call can overwrite the
// value.
std::string ErrnoText() {
  return std::strerror(errno);
}

}  // namespace

std::optional<FuseAssignment> ParseFuseAssignment(std::string_view text,
                                                  std::string* error) {
  const size_t equals = text.find('=');
  if (equals == std::string_view::npos || equals == 0) {
    Fail(error, "expected INDEX=VALUE, got \"" + std::string(text) + "\"");
    return std::nullopt;
  }
  std::string_view index_text = text.substr(0, equals);
  std::string_view value_text = text.substr(equals + 1);

  size_t index = 0;
  for (char c : index_text) {
    // Testing index before each further digit stops long input from overflowing it. With eight
    // fuses, "100" fails at its third character, when index is already 10.
    if (c < '0' || c > '9' || index >= kFuseCount) {
      Fail(error, "fuse index must be a number from 0 to " +
                      std::to_string(kFuseCount - 1) + ", got \"" +
                      std::string(index_text) + "\"");
      return std::nullopt;
    }
    index = index * 10 + static_cast<size_t>(c - '0');
  }
  // Catches a number that went out of range on its last digit: "8" or "10" leaves the loop
  // normally. Leading zeros pass, so "07" is fuse 7.
  if (index >= kFuseCount) {
    Fail(error, "fuse index must be a number from 0 to " +
                    std::to_string(kFuseCount - 1) + ", got \"" +
                    std::string(index_text) + "\"");
    return std::nullopt;
  }

  FuseAssignment assignment;
  assignment.index = index;
  if (value_text == "0" || value_text == "1") {
    // Stores the character, not the number: "1" gives the byte 0x31, the same as writing 0x31.
    assignment.value = value_text[0];
    return assignment;
  }
  if (value_text.size() == 4 && value_text[0] == '0' &&
      (value_text[1] == 'x' || value_text[1] == 'X') &&
      HexDigit(value_text[2]) >= 0 && HexDigit(value_text[3]) >= 0) {
    // For example, 0x78 becomes 7 * 16 + 8 = 120.
    assignment.value = static_cast<char>(HexDigit(value_text[2]) * 16 +
                                         HexDigit(value_text[3]));
    return assignment;
  }
  Fail(error, "fuse value must be 0, 1 or a byte written 0xNN, got \"" +
                  std::string(value_text) + "\"");
  return std::nullopt;
}

std::optional<size_t> FindFuseBytes(std::string_view image,
                                    std::string* error) {
  const size_t first = image.find(kFuseWireMarker);
  if (first == std::string_view::npos) {
    Fail(error, "no fuse wire found");
    return std::nullopt;
  }
  // With two markers there is no telling which wire the program reads, so neither is picked.
  // Starting at first + 1 also finds an overlapping match.
  if (image.find(kFuseWireMarker, first + 1) != std::string_view::npos) {
    Fail(error, "the fuse wire marker appears more than once");
    return std::nullopt;
  }
  // Must precede the indexed reads below. The subtraction cannot wrap, since first lies inside the
  // image.
  if (image.size() - first < kFuseWireSize) {
    Fail(error, "the fuse wire is cut short");
    return std::nullopt;
  }
  const size_t version_at = first + kFuseWireMarker.size();
  if (image[version_at] != kFuseWireVersion) {
    Fail(error, "unknown fuse wire version");
    return std::nullopt;
  }
  if (image[version_at + 1] != kFuseCountByte) {
    Fail(error, "unexpected fuse count");
    return std::nullopt;
  }
  return first + kFuseWireFirstFuseOffset;
}

std::optional<std::string> ReadFuses(std::string_view image,
                                     std::string* error) {
  std::optional<size_t> offset = FindFuseBytes(image, error);
  if (!offset) {
    return std::nullopt;
  }
  return std::string(image.substr(*offset, kFuseCount));
}

bool ApplyFuseAssignments(std::string* image,
                          const std::vector<FuseAssignment>& assignments,
                          std::string* error) {
  std::optional<size_t> offset = FindFuseBytes(*image, error);
  if (!offset) {
    return false;
  }
  // A separate pass checks every index before the first write, which keeps the image unchanged on
  // failure. If an index is repeated, the later assignment wins.
  for (const FuseAssignment& assignment : assignments) {
    if (assignment.index >= kFuseCount) {
      return Fail(error, "fuse index " + std::to_string(assignment.index) +
                             " is out of range");
    }
  }
  for (const FuseAssignment& assignment : assignments) {
    (*image)[*offset + assignment.index] = assignment.value;
  }
  return true;
}

bool WriteFusedCopy(const std::string& input_path,
                    const std::string& output_path,
                    const std::vector<FuseAssignment>& assignments,
                    bool allow_in_place,
                    std::string* error) {
  struct stat input_stat;
  if (::stat(input_path.c_str(), &input_stat) != 0) {
    return Fail(error, "cannot open " + input_path + ": " + ErrnoText());
  }
  if (!S_ISREG(input_stat.st_mode)) {
    return Fail(error, input_path + " is not a regular file");
  }
  struct stat output_stat;
  // Comparing device and inode recognises the input under another path, a hard link or a symlink.
  // An output that does not exist yet fails stat and counts as a different file.
  const bool same_file = ::stat(output_path.c_str(), &output_stat) == 0 &&
                         output_stat.st_dev == input_stat.st_dev &&
                         output_stat.st_ino == input_stat.st_ino;
  if (same_file && !allow_in_place) {
    return Fail(error, "refusing to write the input in place (" + output_path +
                           " is the input); pass --in-place to allow it");
  }

  std::string image;
  engine::File::Error read_error;
  if (!engine::ReadFileToString(engine::NativePath(input_path), &image,
                                std::numeric_limits<size_t>::max(),
                                &read_error)) {
    return Fail(error, "cannot read " + input_path + ": " +
                           engine::File::ErrorToString(read_error));
  }
  if (!ApplyFuseAssignments(&image, assignments, error)) {
    return false;
  }

  // Write beside the output, then rename over it: a process started from the
  // output path sees either the old file or the whole new one.
  std::filesystem::path output(output_path);
  std::filesystem::path directory = output.parent_path();
  // A bare file name such as "app" has no parent path.
  if (directory.empty()) {
    directory = ".";
  }
  // Staying in the output's directory keeps the rename within one file system. mkstemp replaces
  // the X characters in this string, so it then holds the real name.
  std::string temporary =
      (directory / ("." + output.filename().string() + ".XXXXXX"));
  int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    return Fail(error, "cannot create a file in " + directory.string() + ": " +
                           ErrnoText());
  }
  // mkstemp creates the file with owner-only access, so the input's mode is copied over; the mask
  // drops the file type bits. fsync comes before the rename so that the new name does not point at
  // unwritten data.
  const bool written = engine::WriteFileDescriptor(fd, image) &&
                       ::fchmod(fd, input_stat.st_mode & 07777) == 0 &&
                       ::fsync(fd) == 0;
  // Saved here because close and unlink may change errno.
  const std::string write_error = ErrnoText();
  ::close(fd);
  if (!written) {
    ::unlink(temporary.c_str());
    return Fail(error, "cannot write " + temporary + ": " + write_error);
  }
  if (::rename(temporary.c_str(), output_path.c_str()) != 0) {
    const std::string rename_error = ErrnoText();
    ::unlink(temporary.c_str());
    return Fail(error, "cannot write " + output_path + ": " + rename_error);
  }
  return true;
}

}  // namespace vornelle::tools
