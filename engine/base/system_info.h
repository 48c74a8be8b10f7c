// SystemInfo: facts about the machine and the operating system.
#ifndef ENGINE_BASE_SYSTEM_INFO_H_
#define ENGINE_BASE_SYSTEM_INFO_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The system's memory, in KB.
struct SystemMemoryInfo {
  int64_t total_kb = 0;
  // Memory available to new work without swapping (MemAvailable, or on old
  // kernels free plus buffers plus page cache).
  int64_t available_kb = 0;
  int64_t swap_total_kb = 0;
  int64_t swap_free_kb = 0;
};

class SystemInfo {
 public:
  SystemInfo() = delete;

  // Logical processors online; at least 1.
  static int NumberOfProcessors();
  // The kernel's release text (uname's release, e.g. "6.1.0-18-amd64").
  static std::string OperatingSystemVersion();
  // From /proc/meminfo; nullopt when it cannot be read.
  static std::optional<SystemMemoryInfo> GetSystemMemoryInfo();
  // The parser behind it, for the text of a meminfo file.
  static std::optional<SystemMemoryInfo> ParseMemoryInfo(
      std::string_view meminfo);
};

}  // namespace engine

#endif  // ENGINE_BASE_SYSTEM_INFO_H_
