// Process metrics records: procfs figures read through a pidfd-checked pid.
#include "browser/api/process_metric.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <limits>
#include <utility>
#include <vector>

#include "engine/base/proc_files.h"
#include "engine/base/string_number_conversions.h"
#include "engine/base/string_split.h"
#include "engine/base/string_util.h"

namespace vornelle {
namespace {

// Turns procfs texts into the CPU time, memory use and creation time of one process. The parsers
// at the top work on text alone and keep no state, so they can be run on fixture strings.
// ProcessMetric reads the files and hands them to those parsers, with a liveness check on its
// pidfd before and after, because a /proc path names a pid that the kernel can give to another
// process. Only SampleCpuUsage() changes a record: it stores the time and CPU total of its last
// good reading, and the next call measures from there.
constexpr uint64_t kBytesPerKb = 1024;

// Passes a missing figure through as missing. The limit is tested by division before the product
// is formed, since an unsigned product would wrap silently: the largest figure accepted is 2^54 -
// 1 kB.
std::optional<uint64_t> KbToBytes(std::optional<uint64_t> kb) {
  if (!kb || *kb > std::numeric_limits<uint64_t>::max() / kBytesPerKb)
    return std::nullopt;
  return *kb * kBytesPerKb;
}

// sysconf() reports failure as -1. That becomes 0 here, and callers must test for 0 before they
// divide by the result.
uint64_t TicksPerSecond() {
  const long ticks = sysconf(_SC_CLK_TCK);
  return ticks > 0 ? static_cast<uint64_t>(ticks) : 0;
}

}  // namespace

// A value outside the enumerators, such as one cast from an integer, matches no case and also ends
// up as "Unknown".
const char* ProcessMetricTypeName(ProcessMetricType type) {
  switch (type) {
    case ProcessMetricType::kBrowser:
      return "Browser";
    case ProcessMetricType::kRenderer:
      return "Tab";
    case ProcessMetricType::kUtility:
      return "Utility";
    case ProcessMetricType::kGpu:
      return "GPU";
    case ProcessMetricType::kUnknown:
      break;
  }
  return "Unknown";
}

// Yields a result only when all three numbers parse and their sum fits; there is no partial
// result.
std::optional<ProcStatTimes> ParseProcStatTimes(std::string_view stat) {
  // The command name (field 2) is in parentheses and may hold anything,
  // parentheses and spaces included: the fields are counted from after its
  // last ')'.
  const size_t name_end = stat.rfind(')');
  if (name_end == std::string_view::npos)
    return std::nullopt;
  // The text after the name starts with a space. Dropping empty pieces keeps that space from
  // adding a field at the front, so index 0 is field 3, the process state.
  std::vector<std::string_view> fields = engine::SplitStringPiece(
      stat.substr(name_end + 1), " ", engine::kTrimWhitespace,
      engine::kSplitWantNonEmpty);
  // Fields 3.. follow the name: utime is field 14, stime 15, starttime 22.
  constexpr size_t kUserTime = 14 - 3;
  // Field 15 is at index 12, as index 0 holds field 3.
  constexpr size_t kSystemTime = 15 - 3;
  constexpr size_t kStartTime = 22 - 3;
  uint64_t user = 0;
  uint64_t system = 0;
  ProcStatTimes times;
  // The size test has to come first, as it guards the indexing after it: index 19 must exist, so
  // at least 20 fields are needed. The last test compares against the maximum less `system`, which
  // finds an overflowing sum without computing it.
  if (fields.size() <= kStartTime ||
      !engine::StringToUint64(fields[kUserTime], &user) ||
      !engine::StringToUint64(fields[kSystemTime], &system) ||
      !engine::StringToUint64(fields[kStartTime], &times.start_ticks) ||
      user > std::numeric_limits<uint64_t>::max() - system) {
    return std::nullopt;
  }
  times.cpu_ticks = user + system;
  return times;
}

// The first "btime" line decides. If its number is malformed the search ends with nothing, and
// later lines are not tried.
std::optional<int64_t> ParseBootTime(std::string_view system_stat) {
  for (std::string_view line :
       engine::SplitStringPiece(system_stat, "\n", engine::kTrimWhitespace,
                                engine::kSplitWantNonEmpty)) {
    // The space belongs to the prefix, so a longer key that merely starts with "btime" does not
    // match. The substr(6) below skips exactly these six characters.
    if (!engine::StartsWith(line, "btime ", engine::CompareCase::SENSITIVE))
      continue;
    uint64_t seconds = 0;
    if (!engine::StringToUint64(
            engine::TrimWhitespaceASCII(line.substr(6), engine::TRIM_ALL),
            &seconds) ||
        seconds > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      return std::nullopt;
    }
    return static_cast<int64_t>(seconds);
  }
  return std::nullopt;
}

std::optional<ProcessMemoryUse> ParseProcessMemoryUse(
    std::string_view status,
    std::string_view smaps_rollup) {
  // A VmRSS figure too large to express in bytes is treated like a missing one, and the whole
  // result is refused.
  std::optional<uint64_t> resident =
      KbToBytes(engine::FindProcKeyedNumber(status, "VmRSS"));
  if (!resident)
    return std::nullopt;
  ProcessMemoryUse use;
  use.working_set = *resident;
  // The peak is never below the current figure, even when the kernel's
  // high-water mark lags or is missing.
  use.peak_working_set = std::max(
      *resident,
      KbToBytes(engine::FindProcKeyedNumber(status, "VmHWM")).value_or(0));
  std::optional<uint64_t> clean =
      KbToBytes(engine::FindProcKeyedNumber(smaps_rollup, "Private_Clean"));
  std::optional<uint64_t> dirty =
      KbToBytes(engine::FindProcKeyedNumber(smaps_rollup, "Private_Dirty"));
  // Both private figures are needed to use the rollup; with only one of them the status text is
  // used instead. Swap may be missing and then counts as 0. For example 1000 + 3000 + 24 kB gives
  // 4024 kB.
  if (clean && dirty) {
    use.private_bytes =
        *clean + *dirty +
        KbToBytes(engine::FindProcKeyedNumber(smaps_rollup, "Swap"))
            .value_or(0);
  } else {
    // RssAnon leaves out file-backed pages, so this branch can give another figure than the rollup
    // would for the same process. Each missing line counts as 0.
    use.private_bytes =
        KbToBytes(engine::FindProcKeyedNumber(status, "RssAnon")).value_or(0) +
        KbToBytes(engine::FindProcKeyedNumber(status, "VmSwap")).value_or(0);
  }
  return use;
}

ProcessMetric::ProcessMetric(ProcessMetricType type,
                             pid_t pid,
                             int pidfd,
                             std::string service_name,
                             std::string name,
                             bool sandboxed)
    : type_(type),
      pid_(pid),
      service_name_(std::move(service_name)),
      name_(std::move(name)),
      sandboxed_(sandboxed) {
  // The duplicate has its own lifetime, so the caller may close its descriptor at once, and
  // close-on-exec keeps it out of programs started later. Nothing here compares `pid` with
  // `pidfd`: the caller must pass a matching pair, as the /proc paths are built from `pid` while
  // liveness is tested on the descriptor.
  if (pidfd >= 0)
    pidfd_.reset(fcntl(pidfd, F_DUPFD_CLOEXEC, 0));
  else if (pid > 0)
    pidfd_.reset(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
  // Without a pidfd the record stands for no process (pid() is 0) rather
  // than for whatever process has that pid now.
}

ProcessMetric::~ProcessMetric() = default;

// Signal 0 delivers nothing and only tests whether the process could be signalled. Any failure
// counts as not alive, a permission error included. A process that has exited but has not been
// reaped by its parent still passes.
bool ProcessMetric::IsAlive() const {
  return pidfd_.is_valid() &&
         syscall(SYS_pidfd_send_signal, pidfd_.get(), 0, nullptr, 0) == 0;
}

std::string ProcessMetric::ProcPath(const char* entry) const {
  return "/proc/" + std::to_string(pid_) + "/" + entry;
}

std::optional<engine::TimeDelta> ProcessMetric::GetCumulativeCpuUsage() const {
  const uint64_t ticks_per_second = TicksPerSecond();
  if (!IsAlive() || ticks_per_second == 0)
    return std::nullopt;
  std::optional<std::string> stat = engine::ReadProcFile(ProcPath("stat"));
  std::optional<ProcStatTimes> times;
  // The figures count only when the process was still the same one after
  // they were read.
  if (!stat || !(times = ParseProcStatTimes(*stat)) || !IsAlive())
    return std::nullopt;
  // Whole seconds and the remaining ticks are converted apart, so that the full tick count is not
  // multiplied by 1000000. At 100 ticks per second, 250 ticks give 2000000 + 50 * 1000000 / 100 =
  // 2500000 microseconds.
  return engine::TimeDelta::FromMicroseconds(static_cast<int64_t>(
      times->cpu_ticks / ticks_per_second * 1000000 +
      times->cpu_ticks % ticks_per_second * 1000000 / ticks_per_second));
}

double ProcessMetric::SampleCpuUsage() {
  const engine::TimeTicks now = engine::TimeTicks::Now();
  std::optional<engine::TimeDelta> cpu = GetCumulativeCpuUsage();
  // A failed reading leaves the stored sample alone, so the next good one covers the whole time
  // since the last good one.
  if (!cpu)
    return 0;
  const bool first = last_sample_time_.is_null();
  const engine::TimeDelta wall = now - last_sample_time_;
  const engine::TimeDelta used = *cpu - last_cpu_time_;
  // Stored before the early return below, so that the first call sets the baseline for the second.
  last_sample_time_ = now;
  last_cpu_time_ = *cpu;
  if (first || wall <= engine::TimeDelta())
    return 0;
  // Half a second of CPU time over two seconds of wall time gives 25. A process busy on several
  // processors can exceed 100.
  return 100.0 * used.InMicrosecondsF() / wall.InMicrosecondsF();
}

ProcessMemoryUse ProcessMetric::GetMemoryUse() const {
  if (!IsAlive())
    return {};
  std::optional<std::string> status = engine::ReadProcFile(ProcPath("status"));
  std::optional<std::string> rollup =
      engine::ReadProcFile(ProcPath("smaps_rollup"));
  if (!status)
    return {};
  // An unreadable rollup is passed as empty text, which makes the parser take private bytes from
  // the status instead.
  std::optional<ProcessMemoryUse> use =
      ParseProcessMemoryUse(*status, rollup.value_or(std::string()));
  if (!use || !IsAlive())
    return {};
  return *use;
}

engine::Time ProcessMetric::GetCreationTime() const {
  const uint64_t ticks_per_second = TicksPerSecond();
  if (!IsAlive() || ticks_per_second == 0)
    return engine::Time();
  std::optional<std::string> stat = engine::ReadProcFile(ProcPath("stat"));
  std::optional<std::string> system_stat = engine::ReadProcFile("/proc/stat");
  if (!stat || !system_stat)
    return engine::Time();
  std::optional<ProcStatTimes> times = ParseProcStatTimes(*stat);
  std::optional<int64_t> boot = ParseBootTime(*system_stat);
  if (!times || !boot || !IsAlive())
    return engine::Time();
  // The start time counts from boot, so the boot time is added to it. At 100 ticks per second,
  // 123456 ticks are 1234.56 seconds after boot. The boot time is in whole seconds, so the sum is
  // no more exact than that.
  return engine::Time::FromTimeT(*boot) +
         engine::TimeDelta::FromMicroseconds(static_cast<int64_t>(
             times->start_ticks / ticks_per_second * 1000000 +
             times->start_ticks % ticks_per_second * 1000000 /
                 ticks_per_second));
}

}  // namespace vornelle
