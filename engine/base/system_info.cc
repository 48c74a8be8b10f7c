// Machine and operating-system facts on Linux.
#include "engine/base/system_info.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdint>

#include "engine/base/proc_files.h"

namespace engine {

namespace {

// A kilobyte figure of /proc/meminfo, within the signed range the record holds.
std::optional<int64_t> FindKilobytes(std::string_view text,
                                     std::string_view key) {
  std::optional<uint64_t> value = FindProcKeyedNumber(text, key);
  // Checked before the cast, since a value above INT64_MAX would turn negative.
  if (!value || *value > static_cast<uint64_t>(INT64_MAX))
    return std::nullopt;
  return static_cast<int64_t>(*value);
}

}  // namespace

int SystemInfo::NumberOfProcessors() {
  long count = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf returns -1 on failure; falling back to 1 keeps the count usable as a divisor.
  return count > 0 ? static_cast<int>(count) : 1;
}

std::string SystemInfo::OperatingSystemVersion() {
  struct utsname name;
  if (uname(&name) != 0)
    return std::string();
  return name.release;
}

// Needs MemTotal plus either MemAvailable or MemFree; without them the result is nullopt. The
// remaining keys count as 0 when absent.
std::optional<SystemMemoryInfo> SystemInfo::ParseMemoryInfo(
    std::string_view meminfo) {
  std::optional<int64_t> total = FindKilobytes(meminfo, "MemTotal");
  std::optional<int64_t> available = FindKilobytes(meminfo, "MemAvailable");
  // Estimate for text without MemAvailable: MemFree 1000, Buffers 200 and Cached 3000 give 4200.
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
  // A missing swap line reads as no swap and does not fail the parse.
  info.swap_total_kb = FindKilobytes(meminfo, "SwapTotal").value_or(0);
  info.swap_free_kb = FindKilobytes(meminfo, "SwapFree").value_or(0);
  return info;
}

// Yields nullopt both when the file cannot be read and when its text lacks the required figures.
std::optional<SystemMemoryInfo> SystemInfo::GetSystemMemoryInfo() {
  std::optional<std::string> meminfo = ReadProcFile("/proc/meminfo");
  if (!meminfo)
    return std::nullopt;
  return ParseMemoryInfo(*meminfo);
}

}  // namespace engine
