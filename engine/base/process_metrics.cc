// CPU, start-time and memory figures of processes, from the kernel.
#include "engine/base/process_metrics.h"

#include <time.h>
#include <unistd.h>

#include <string>

#include "engine/base/proc_files.h"
#include "engine/base/string_number_conversions.h"
#include "engine/base/string_split.h"
#include "engine/base/string_util.h"

namespace engine {

// The constructor is private, so std::make_unique could not call it; hence the plain new.
std::unique_ptr<ProcessMetrics> ProcessMetrics::CreateCurrentProcessMetrics() {
  return std::unique_ptr<ProcessMetrics>(new ProcessMetrics());
}

ProcessMetrics::ProcessMetrics() = default;
ProcessMetrics::~ProcessMetrics() = default;

std::optional<TimeDelta> ProcessMetrics::GetCumulativeCPUUsage() const {
  struct timespec cpu;
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu) != 0)
    return std::nullopt;
  // Seconds are widened to 64 bits before the multiplication. The division drops any part of a
  // microsecond: 2 s and 500000999 ns give 2500000.
  return TimeDelta::FromMicroseconds(
      static_cast<int64_t>(cpu.tv_sec) * 1000000 + cpu.tv_nsec / 1000);
}

double ProcessMetrics::GetPlatformIndependentCPUUsage() {
  const TimeTicks now = TimeTicks::Now();
  std::optional<TimeDelta> cpu = GetCumulativeCPUUsage();
  // A failed reading returns before the stored sample is touched, so the next successful call
  // covers the whole interval since the last good one.
  if (!cpu)
    return 0;
  // Must be read before last_sample_time_ is overwritten below; on a first call the two
  // differences are meaningless and go unused.
  const bool first = last_sample_time_.is_null();
  const TimeDelta wall = now - last_sample_time_;
  const TimeDelta used = *cpu - last_cpu_time_;
  last_sample_time_ = now;
  last_cpu_time_ = *cpu;
  // The sample is already stored here, so even a call that returns 0 sets the baseline for the
  // next one.
  if (first || wall <= TimeDelta())
    return 0;
  // With 30 ms of CPU time over 20 ms of wall time this gives 150, that is, one and a half
  // processors.
  return 100.0 * used.InMicrosecondsF() / wall.InMicrosecondsF();
}

Time GetCurrentProcessCreationTime() {
  std::optional<std::string> stat = ReadProcFile("/proc/self/stat");
  std::optional<std::string> system_stat = ReadProcFile("/proc/stat");
  if (!stat || !system_stat)
    return Time();
  // The command name (field 2) is in parentheses and may hold anything, so
  // the fields are counted from after its last ')'. The start time is field
  // 22, in clock ticks since boot.
  size_t name_end = stat->rfind(')');
  if (name_end == std::string::npos)
    return Time();
  std::vector<std::string_view> fields =
      SplitStringPiece(std::string_view(*stat).substr(name_end + 1), " ",
                       kTrimWhitespace, kSplitWantNonEmpty);
  constexpr size_t kStartTimeIndex = 22 - 3;  // Fields 3.. follow the name.
  uint64_t start_ticks;
  // The size test comes first because it guards the indexing: at least 20 fields must follow the
  // name.
  if (fields.size() <= kStartTimeIndex ||
      !StringToUint64(fields[kStartTimeIndex], &start_ticks)) {
    return Time();
  }
  std::optional<uint64_t> boot_time;
  for (std::string_view line : SplitStringPiece(
           *system_stat, "\n", kTrimWhitespace, kSplitWantNonEmpty)) {
    // The prefix is six characters long with its space, which is what substr(6) skips. An
    // unparsable number leaves boot_time empty, and the function then returns a null Time.
    if (StartsWith(line, "btime ", CompareCase::SENSITIVE)) {
      uint64_t seconds;
      if (StringToUint64(TrimWhitespaceASCII(line.substr(6), TRIM_ALL),
                         &seconds)) {
        boot_time = seconds;
      }
    }
  }
  const long ticks_per_second = sysconf(_SC_CLK_TCK);
  if (!boot_time || ticks_per_second <= 0)
    return Time();
  // Multiplying before dividing keeps the fraction of a second: 250 ticks at 100 per second become
  // 2500000 microseconds, not 2 whole seconds.
  return Time::FromTimeT(static_cast<int64_t>(*boot_time)) +
         TimeDelta::FromMicroseconds(static_cast<int64_t>(
             start_ticks * 1000000 / static_cast<uint64_t>(ticks_per_second)));
}

std::optional<ProcessMemoryFigures> ParseProcessStatusMemory(
    std::string_view status) {
  std::optional<uint64_t> resident = FindProcKeyedNumber(status, "VmRSS");
  std::optional<uint64_t> anonymous = FindProcKeyedNumber(status, "RssAnon");
  std::optional<uint64_t> file = FindProcKeyedNumber(status, "RssFile");
  std::optional<uint64_t> shared_memory = FindProcKeyedNumber(status, "RssShmem");
  // These four are required together, so a partial set never yields figures with misleading zeros.
  // VmSwap below is optional and counts as 0 when absent.
  if (!resident || !anonymous || !file || !shared_memory)
    return std::nullopt;
  ProcessMemoryFigures figures;
  figures.resident_set_kb = *resident;
  figures.private_footprint_kb =
      *anonymous + FindProcKeyedNumber(status, "VmSwap").value_or(0);
  figures.shared_footprint_kb = *file + *shared_memory;
  return figures;
}

std::optional<ProcessMemoryFigures> ReadProcessMemoryFigures(pid_t pid) {
  std::optional<std::string> status =
      ReadProcFile("/proc/" + std::to_string(pid) + "/status");
  if (!status)
    return std::nullopt;
  return ParseProcessStatusMemory(*status);
}

}  // namespace engine
