// Machine and operating-system facts on Linux.
#include "engine/base/system_info.h"

#include <sys/utsname.h>
#include <unistd.h>

#include "engine/base/file_util.h"
#include "engine/base/string_number_conversions.h"
#include "engine/base/string_split.h"
#include "engine/base/string_util.h"

namespace engine {

namespace {

std::optional<int64_t> FindKilobytes(std::string_view text,
                                     std::string_view key) {
  for (std::string_view line :
       SplitStringPiece(text, "\n", kTrimWhitespace, kSplitWantNonEmpty)) {
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || line.substr(0, colon) != key)
      continue;
    std::string_view rest =
        TrimWhitespaceASCII(line.substr(colon + 1), TRIM_ALL);
    rest = rest.substr(0, rest.find_first_of(" \t"));
    int64_t value;
    if (StringToInt64(rest, &value) && value >= 0)
      return value;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

int SystemInfo::NumberOfProcessors() {
  long count = sysconf(_SC_NPROCESSORS_ONLN);
  return count > 0 ? static_cast<int>(count) : 1;
}

std::string SystemInfo::OperatingSystemVersion() {
  struct utsname name;
  if (uname(&name) != 0)
    return std::string();
  return name.release;
}

std::optional<SystemMemoryInfo> SystemInfo::ParseMemoryInfo(
    std::string_view meminfo) {
  std::optional<int64_t> total = FindKilobytes(meminfo, "MemTotal");
  std::optional<int64_t> available = FindKilobytes(meminfo, "MemAvailable");
  if (!available) {
    std::optional<int64_t> free = FindKilobytes(meminfo, "MemFree");
    if (free) {
      available = *free + FindKilobytes(meminfo, "Buffers").value_or(0) +
                  FindKilobytes(meminfo, "Cached").value_or(0);
    }
  }
  if (!total || !available)
    return std::nullopt;
  SystemMemoryInfo info;
  info.total_kb = *total;
  info.available_kb = *available;
  info.swap_total_kb = FindKilobytes(meminfo, "SwapTotal").value_or(0);
  info.swap_free_kb = FindKilobytes(meminfo, "SwapFree").value_or(0);
  return info;
}

std::optional<SystemMemoryInfo> SystemInfo::GetSystemMemoryInfo() {
  std::string meminfo;
  if (!ReadFileToString(NativePath("/proc/meminfo"), &meminfo, 1 << 20))
    return std::nullopt;
  return ParseMemoryInfo(meminfo);
}

}  // namespace engine
