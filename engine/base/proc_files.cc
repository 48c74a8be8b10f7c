// Reading the kernel's per-process and system files under /proc.
#include "engine/base/proc_files.h"

#include "engine/base/file_util.h"
#include "engine/base/native_path.h"
#include "engine/base/string_number_conversions.h"
#include "engine/base/string_split.h"
#include "engine/base/string_util.h"
#include "engine/base/thread_restrictions.h"

namespace engine {
namespace {

constexpr size_t kMaxProcFileSize = 1 << 20;
// A command line may be long (the kernel allows far more than a status file
// holds).
constexpr size_t kMaxProcCmdlineSize = 16 * 1024 * 1024;

}  // namespace

// Reads of /proc are answered from kernel memory and never wait on a disk, so
// they are allowed on threads that must not block.
std::optional<std::string> ReadProcFile(const std::string& path) {
  ScopedAllowBlocking proc_reads_do_not_block;
  std::string contents;
  if (!ReadFileToString(NativePath(path), &contents, kMaxProcFileSize))
    return std::nullopt;
  return contents;
}

std::optional<uint64_t> FindProcKeyedNumber(std::string_view text,
                                            std::string_view key) {
  for (std::string_view line :
       SplitStringPiece(text, "\n", kTrimWhitespace, kSplitWantNonEmpty)) {
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || line.substr(0, colon) != key)
      continue;
    std::string_view rest =
        TrimWhitespaceASCII(line.substr(colon + 1), TRIM_ALL);
    rest = rest.substr(0, rest.find_first_of(" \t"));
    uint64_t value;
    if (StringToUint64(rest, &value))
      return value;
    return std::nullopt;
  }
  return std::nullopt;
}

std::vector<std::string> ReadOwnProcessArguments() {
  ScopedAllowBlocking proc_reads_do_not_block;
  std::vector<std::string> arguments;
  std::string raw;
  if (!ReadFileToString(NativePath("/proc/self/cmdline"), &raw,
                        kMaxProcCmdlineSize)) {
    return arguments;
  }
  // Each argument is ended by a NUL.
  size_t start = 0;
  while (start < raw.size()) {
    size_t end = raw.find('\0', start);
    if (end == std::string::npos)
      end = raw.size();
    arguments.push_back(raw.substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

}  // namespace engine
