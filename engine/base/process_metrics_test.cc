// Tests of the process metrics and the system information read from /proc.
#include "engine/base/process_metrics.h"

#include <unistd.h>

#include <vector>

#include "engine/base/system_info.h"
#include "engine/base/time.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// The first call only records a baseline, so its 0 is exact. The second call measures from there,
// across the busy loop.
TEST(ProcessMetricsTest, CpuUsageIsZeroFirstThenCoversTheInterval) {
  std::unique_ptr<ProcessMetrics> metrics =
      ProcessMetrics::CreateCurrentProcessMetrics();
  std::optional<TimeDelta> before = metrics->GetCumulativeCPUUsage();
  ASSERT_TRUE(before);
  EXPECT_EQ(metrics->GetPlatformIndependentCPUUsage(), 0);
  // Busy for a while: the next sample sees CPU time of this thread.
  const TimeTicks start = TimeTicks::Now();
  // Being volatile, the counter's reads and writes cannot be optimised away.
  volatile uint64_t sink = 0;
  while (TimeTicks::Now() - start < TimeDelta::FromMilliseconds(50))
    sink = sink + 1;
  const double usage = metrics->GetPlatformIndependentCPUUsage();
  EXPECT_GT(usage, 0);
  // The extra 1 leaves slack: the wall clock is read just before the CPU clock, so a sample may
  // hold slightly more CPU time than its wall interval allows.
  EXPECT_LE(usage, 100.0 * SystemInfo::NumberOfProcessors() + 1);
  EXPECT_GT(*metrics->GetCumulativeCPUUsage(), *before);
}

TEST(ProcessMetricsTest, CreationTimeIsInThePastAndRecent) {
  const Time created = GetCurrentProcessCreationTime();
  ASSERT_FALSE(created.is_null());
  const Time now = Time::Now();
  // The boot time in /proc/stat has whole seconds.
  EXPECT_LE(created, now + TimeDelta::FromSeconds(2));
  // A loose bound, but it catches a start time counted from the epoch instead of from boot, which
  // would land in 1970.
  EXPECT_GT(created, now - TimeDelta::FromDays(365));
}

TEST(ProcessMetricsTest, MemoryFiguresOfThisProcess) {
  std::optional<ProcessMemoryFigures> figures =
      ReadProcessMemoryFigures(getpid());
  ASSERT_TRUE(figures);
  EXPECT_GT(figures->resident_set_kb, 0u);
  EXPECT_GT(figures->private_footprint_kb, 0u);
  // The path becomes /proc/-1/status, which does not exist, so the read fails.
  EXPECT_FALSE(ReadProcessMemoryFigures(-1));
}

TEST(ProcessMetricsTest, StatusParsing) {
  std::optional<ProcessMemoryFigures> figures = ParseProcessStatusMemory(
      "Name:\tx\nVmRSS:\t  1000 kB\nRssAnon:\t 600 kB\nRssFile:\t 300 kB\n"
      "RssShmem:\t 100 kB\nVmSwap:\t 50 kB\n");
  ASSERT_TRUE(figures);
  EXPECT_EQ(figures->resident_set_kb, 1000u);
  // 600 anonymous plus 50 swapped out; the shared figure is 300 file-backed plus 100 shared
  // memory. VmRSS enters neither sum.
  EXPECT_EQ(figures->private_footprint_kb, 650u);
  EXPECT_EQ(figures->shared_footprint_kb, 400u);
  // A kernel thread has no memory lines; a garbled number is refused.
  EXPECT_FALSE(ParseProcessStatusMemory("Name:\tkthreadd\nState:\tS\n"));
  // The other three fields are valid here, so this shows that one unreadable number rejects the
  // whole result.
  EXPECT_FALSE(ParseProcessStatusMemory(
      "VmRSS:\tlots kB\nRssAnon:\t1 kB\nRssFile:\t1 kB\nRssShmem:\t1 kB\n"));
}

TEST(SystemInfoTest, MemoryInfoParsingAndLiveValues) {
  std::optional<SystemMemoryInfo> info = SystemInfo::ParseMemoryInfo(
      "MemTotal:  16000 kB\nMemFree: 1000 kB\nMemAvailable: 8000 kB\n"
      "SwapTotal: 2000 kB\nSwapFree: 1500 kB\n");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->total_kb, 16000);
  // The MemAvailable figure is used as it stands, not the 1000 of MemFree.
  EXPECT_EQ(info->available_kb, 8000);
  EXPECT_EQ(info->swap_total_kb, 2000);
  EXPECT_EQ(info->swap_free_kb, 1500);
  // Old kernels without MemAvailable: free plus buffers and cache.
  info = SystemInfo::ParseMemoryInfo(
      "MemTotal: 100 kB\nMemFree: 10 kB\nBuffers: 5 kB\nCached: 20 kB\n");
  ASSERT_TRUE(info);
  // 10 free plus 5 buffers plus 20 cached. The text has no swap lines either, and the total is
  // then reported as 0 without failing the parse.
  EXPECT_EQ(info->available_kb, 35);
  EXPECT_EQ(info->swap_total_kb, 0);
  EXPECT_FALSE(SystemInfo::ParseMemoryInfo(""));
  // A negative total is refused even though MemFree is well formed.
  EXPECT_FALSE(SystemInfo::ParseMemoryInfo("MemTotal: -5 kB\nMemFree: 1 kB\n"));

  // Live values differ between machines, so only relations that hold on any of them are checked.
  std::optional<SystemMemoryInfo> live = SystemInfo::GetSystemMemoryInfo();
  ASSERT_TRUE(live);
  EXPECT_GT(live->total_kb, 0);
  EXPECT_LE(live->available_kb, live->total_kb);
  EXPECT_GE(SystemInfo::NumberOfProcessors(), 1);
  EXPECT_FALSE(SystemInfo::OperatingSystemVersion().empty());
}

}  // namespace
}  // namespace engine
