// ProcessMetrics: CPU figures of the current process, sampled; and the
// process's creation time and memory figures, read from /proc.
#ifndef ENGINE_BASE_PROCESS_METRICS_H_
#define ENGINE_BASE_PROCESS_METRICS_H_

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "engine/base/time.h"

namespace engine {

// Keeps the CPU time and wall time of its previous sample, so that each usage
// figure covers the interval since the previous call on the same object. Used
// on one thread at a time.
class ProcessMetrics {
 public:
  static std::unique_ptr<ProcessMetrics> CreateCurrentProcessMetrics();

  ProcessMetrics(const ProcessMetrics&) = delete;
  ProcessMetrics& operator=(const ProcessMetrics&) = delete;
  ~ProcessMetrics();

  // User plus system CPU time of the whole process so far; nullopt when the
  // system cannot tell.
  std::optional<TimeDelta> GetCumulativeCPUUsage() const;

  // CPU time since the previous call, in percent of one processor over the
  // wall time since then (so up to 100 x the number of processors). 0 on the
  // first call, and when no wall time has passed. Takes a new sample.
  double GetPlatformIndependentCPUUsage();

 private:
  ProcessMetrics();

  TimeDelta last_cpu_time_;
  TimeTicks last_sample_time_;  // Null before the first sample.
};

// When the current process was created, from its start time in /proc and the
// system's boot time; a null Time when they cannot be read.
Time GetCurrentProcessCreationTime();

// The memory figures of one process, in KB.
struct ProcessMemoryFigures {
  uint64_t resident_set_kb = 0;
  // Memory only this process uses: anonymous resident pages plus swapped-out
  // pages.
  uint64_t private_footprint_kb = 0;
  // Resident file-backed and shared-memory pages.
  uint64_t shared_footprint_kb = 0;
};

// From /proc/<pid>/status; nullopt when it cannot be read or lacks the fields.
std::optional<ProcessMemoryFigures> ReadProcessMemoryFigures(pid_t pid);
// The parser behind it, for the text of a status file.
std::optional<ProcessMemoryFigures> ParseProcessStatusMemory(
    std::string_view status);

}  // namespace engine

#endif  // ENGINE_BASE_PROCESS_METRICS_H_
