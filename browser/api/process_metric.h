// ProcessMetric: what the application object knows of one process of the
// application (type, names, sandbox flag) and the figures it reads of it
// from procfs (CPU time and load, memory, creation time).
#ifndef BROWSER_API_PROCESS_METRIC_H_
#define BROWSER_API_PROCESS_METRIC_H_

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/time.h"
#include "engine/process/scoped_fd.h"

namespace vornelle {

// The engine's process types, by the values the metrics list reports.
enum class ProcessMetricType : int32_t {
  kUnknown = 0,
  kBrowser = 2,
  kRenderer = 3,
  kUtility = 6,
  kGpu = 9,
};

// "Browser", "Tab", "Utility", "GPU", "Unknown".
const char* ProcessMetricTypeName(ProcessMetricType type);

// Three byte counts: resident set (working set), its peak, and memory only
// this process uses (private bytes).
struct ProcessMemoryUse {
  uint64_t working_set = 0;
  uint64_t peak_working_set = 0;
  uint64_t private_bytes = 0;
};

// Fields of /proc/<pid>/stat, in clock ticks.
struct ProcStatTimes {
  uint64_t cpu_ticks = 0;    // utime + stime
  uint64_t start_ticks = 0;  // since boot
};

// Parsers of procfs texts (outside the process's control only in so far as
// a command name may hold anything; every text is treated as untrusted).
std::optional<ProcStatTimes> ParseProcStatTimes(std::string_view stat);
// The "btime" line of /proc/stat: the boot time in seconds since the epoch.
std::optional<int64_t> ParseBootTime(std::string_view system_stat);
// From /proc/<pid>/status (VmRSS, VmHWM; RssAnon and VmSwap as private
// bytes when there is no rollup) and /proc/<pid>/smaps_rollup (Private_Clean
// plus Private_Dirty plus Swap; empty when unreadable). Nullopt when the
// status lacks VmRSS.
std::optional<ProcessMemoryUse> ParseProcessMemoryUse(
    std::string_view status,
    std::string_view smaps_rollup);

// One record per live process, owned by the application object's metrics
// map; UI thread. It holds a pidfd of its own for the process, so that a
// figure is read only while that very process lives (a pid the kernel gave to
// a later process is never read); when no pidfd can be had (the process has
// already gone), the record reads nothing and reports zeros.
class ProcessMetric {
 public:
  // |pidfd| is the caller's (duplicated, not taken); -1 makes the record open
  // its own for |pid|.
  ProcessMetric(ProcessMetricType type,
                pid_t pid,
                int pidfd,
                std::string service_name,
                std::string name,
                bool sandboxed);
  ProcessMetric(const ProcessMetric&) = delete;
  ProcessMetric& operator=(const ProcessMetric&) = delete;
  ~ProcessMetric();

  ProcessMetricType type() const { return type_; }
  // 0 when the record stands for no process.
  pid_t pid() const { return pidfd_.is_valid() ? pid_ : 0; }
  const std::string& service_name() const { return service_name_; }
  const std::string& name() const { return name_; }
  bool sandboxed() const { return sandboxed_; }

  // User plus system time so far; nullopt when it cannot be read.
  std::optional<engine::TimeDelta> GetCumulativeCpuUsage() const;
  // CPU time since the previous call, in percent of one processor over the
  // wall time since then; 0 on the first call (no interval yet) and when
  // nothing can be read. Takes a new sample.
  double SampleCpuUsage();
  // Zeros when the figures cannot be read.
  ProcessMemoryUse GetMemoryUse() const;
  // A null Time when unknown.
  engine::Time GetCreationTime() const;

 private:
  bool IsAlive() const;
  std::string ProcPath(const char* entry) const;

  const ProcessMetricType type_;
  const pid_t pid_;
  engine::ScopedFd pidfd_;
  const std::string service_name_;
  const std::string name_;
  const bool sandboxed_;
  // The previous CPU sample; null time before the first.
  engine::TimeTicks last_sample_time_;
  engine::TimeDelta last_cpu_time_;
};

}  // namespace vornelle

#endif  // BROWSER_API_PROCESS_METRIC_H_
