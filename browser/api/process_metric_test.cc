// Process metrics records: the procfs parsers on fixture texts, and a record
// of a real child process that ends.
#include "browser/api/process_metric.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "gtest/gtest.h"

namespace vornelle {
namespace {

// Fields 3 to 22 after the name; utime 14 = 150, stime 15 = 50, starttime
// 22 = 123456.
constexpr char kStatTail[] =
    " S 1 2 3 0 -1 4194304 100 0 0 0 150 50 0 0 20 0 1 0 123456 1000 10";

// Accepted cases share kStatTail, so they differ only in the name, and a miscounted field would
// change the sums. Refused cases cover a missing parenthesis, too few fields, a utime that is no
// number and a sum past 64 bits.
TEST(ProcStatTimesTest, CountsFieldsAfterTheLastParenthesis) {
  struct Case {
    std::string stat;
    std::optional<uint64_t> cpu_ticks;
  };
  const Case cases[] = {
      {std::string("42 (vornelle)") + kStatTail, 200},
      // A command name may hold spaces and parentheses.
      {std::string("42 (a) b (c) d)") + kStatTail, 200},
      {std::string("42 () ") + kStatTail, 200},
      {"42 (no closing", std::nullopt},
      {"42 (short) S 1 2 3", std::nullopt},
      {std::string("42 (x) S 1 2 3 0 -1 4194304 100 0 0 0 abc 50 0 0 20 0 1 0 "
                   "123456"),
       std::nullopt},
      // utime + stime overflowing.
      {std::string("42 (x) S 1 2 3 0 -1 4194304 100 0 0 0 "
                   "18446744073709551615 1 0 0 20 0 1 0 123456"),
       std::nullopt},
  };
  for (const Case& test_case : cases) {
    std::optional<ProcStatTimes> times = ParseProcStatTimes(test_case.stat);
    // An assertion rather than an expectation: the loop below dereferences the expected value
    // whenever a result came back, so both must agree first.
    ASSERT_EQ(times.has_value(), test_case.cpu_ticks.has_value())
        << test_case.stat;
    if (times) {
      EXPECT_EQ(times->cpu_ticks, *test_case.cpu_ticks);
      EXPECT_EQ(times->start_ticks, 123456u);
    }
  }
}

// Besides the good line, this covers a text without the key, a value that is no number, and a
// number too large for 64 bits.
TEST(ProcStatTimesTest, BootTime) {
  EXPECT_EQ(ParseBootTime("cpu 1 2 3\nbtime 1700000000\nprocesses 9\n"),
            1700000000);
  EXPECT_FALSE(ParseBootTime("cpu 1 2 3\n"));
  EXPECT_FALSE(ParseBootTime("btime soon\n"));
  EXPECT_FALSE(ParseBootTime("btime 99999999999999999999\n"));
}

TEST(ProcessMemoryUseTest, ReadsStatusAndRollup) {
  constexpr char kStatus[] =
      "Name:\tvornelle\nVmHWM:\t  20480 kB\nVmRSS:\t  10240 kB\n"
      "RssAnon:\t   4096 kB\nRssFile:\t 6144 kB\nVmSwap:\t 1024 kB\n";
  constexpr char kRollup[] =
      "Rss:   10240 kB\nPrivate_Clean:  1000 kB\nPrivate_Dirty:  3000 kB\n"
      "Swap:  24 kB\n";
  struct Case {
    const char* what;
    std::string status;
    std::string rollup;
    std::optional<ProcessMemoryUse> expected;
  };
  // With the rollup, private bytes are 1000 + 3000 + 24 = 4024 kB; without it they are 4096 + 1024
  // = 5120 kB, so the two sources cannot be mistaken for each other. In the last case the number
  // itself still fits 64 bits, and only its conversion to bytes would overflow.
  const Case cases[] = {
      {"rollup present", kStatus, kRollup,
       ProcessMemoryUse{10240 * 1024, 20480 * 1024, 4024 * 1024}},
      {"no rollup: anonymous plus swap", kStatus, "",
       ProcessMemoryUse{10240 * 1024, 20480 * 1024, 5120 * 1024}},
      {"peak missing: not below the current figure", "VmRSS: 300 kB\n", "",
       ProcessMemoryUse{300 * 1024, 300 * 1024, 0}},
      {"no resident figure", "VmHWM: 1 kB\n", kRollup, std::nullopt},
      {"a figure past 64 bits of bytes", "VmRSS: 18446744073709551615 kB\n", "",
       std::nullopt},
  };
  for (const Case& test_case : cases) {
    std::optional<ProcessMemoryUse> use =
        ParseProcessMemoryUse(test_case.status, test_case.rollup);
    ASSERT_EQ(use.has_value(), test_case.expected.has_value())
        << test_case.what;
    // A refused text has no figures to compare, and the assertion above has already confirmed that
    // refusal was expected.
    if (!use)
      continue;
    EXPECT_EQ(use->working_set, test_case.expected->working_set)
        << test_case.what;
    EXPECT_EQ(use->peak_working_set, test_case.expected->peak_working_set)
        << test_case.what;
    EXPECT_EQ(use->private_bytes, test_case.expected->private_bytes)
        << test_case.what;
  }
}

// Runs against the real procfs of the test process, so only relations between figures are checked,
// not exact values. Passing -1 makes the record open its own pidfd from the pid.
TEST(ProcessMetricTest, ThisProcessHasPlausibleFigures) {
  ProcessMetric metric(ProcessMetricType::kBrowser, getpid(), -1, "", "",
                       false);
  EXPECT_EQ(metric.pid(), getpid());
  ASSERT_TRUE(metric.GetCumulativeCpuUsage());
  // The first sample has no interval to measure.
  EXPECT_EQ(metric.SampleCpuUsage(), 0);
  // Zero is allowed here: CPU time is counted in clock ticks, and two calls this close together
  // may see the same count.
  EXPECT_GE(metric.SampleCpuUsage(), 0);
  const ProcessMemoryUse memory = metric.GetMemoryUse();
  EXPECT_GT(memory.working_set, 0u);
  EXPECT_GE(memory.peak_working_set, memory.working_set);
  EXPECT_GT(memory.private_bytes, 0u);
  const engine::Time created = metric.GetCreationTime();
  ASSERT_FALSE(created.is_null());
  EXPECT_LE(created, engine::Time::Now());
  EXPECT_STREQ(ProcessMetricTypeName(metric.type()), "Browser");
}

// Checks one record on both sides of its process's end: figures are read while the child lives,
// and none afterwards.
TEST(ProcessMetricTest, AProcessThatEndedReportsNothing) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child only waits, so it is still there when the parent reads its figures. Should pause()
    // return, _exit() ends the child without running the rest of the test or the parent's exit
    // handlers a second time.
    pause();
    _exit(0);
  }
  ProcessMetric metric(ProcessMetricType::kUtility, child, -1, "svc", "name",
                       false);
  // A nonzero pid shows that the pidfd was opened, so the empty readings further down come from
  // the child's end and not from a failed setup.
  EXPECT_EQ(metric.pid(), child);
  EXPECT_GT(metric.GetMemoryUse().working_set, 0u);
  kill(child, SIGKILL);
  int status = 0;
  // Waiting for the child also reaps it. Until then it would remain as a zombie that still accepts
  // signal 0, and the record would go on counting it as alive.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The pid may be someone else's now: nothing is read for it.
  EXPECT_FALSE(metric.GetCumulativeCpuUsage());
  EXPECT_EQ(metric.SampleCpuUsage(), 0);
  EXPECT_EQ(metric.GetMemoryUse().working_set, 0u);
  EXPECT_TRUE(metric.GetCreationTime().is_null());
}

TEST(ProcessMetricTest, NoPidfdMeansNoProcess) {
  // A pid that cannot exist: the record stands for no process, never for
  // this one.
  ProcessMetric metric(ProcessMetricType::kRenderer, 0x3FFFFFFF, -1, "", "",
                       true);
  // The pid given to the constructor is not reported back, because pid() depends on the pidfd
  // being valid.
  EXPECT_EQ(metric.pid(), 0);
  EXPECT_EQ(metric.GetMemoryUse().working_set, 0u);
  // The descriptive fields do not depend on the pidfd and keep the values they were given.
  EXPECT_TRUE(metric.sandboxed());
}

}  // namespace
}  // namespace vornelle
