// The termination-status table: every fixed number with its status and name,
// numbers from outside checked, and wait results mapped to statuses.
#include "engine/process/termination_status.h"

#include <signal.h>

#include <set>
#include <string>

#include "gtest/gtest.h"

namespace engine {
namespace {

// Checks the status table against a separately written copy of it, so a renumbered, reordered or
// renamed row fails here. The second test feeds waitid-style pairs to
// TerminationInfoFromWaitResult and checks all three fields of the result. SCOPED_TRACE in both
// loops says which case broke.
TEST(TerminationStatusTest, FixedNumbersAndNames) {
  // clang-format off
  const struct {
    int number;
    TerminationStatus status;
    const char* name;
  } kCases[] = {
      {0,  TerminationStatus::kNormalExit,         "clean-exit"},
      {1,  TerminationStatus::kAbnormalExit,       "abnormal-exit"},
      {2,  TerminationStatus::kKilled,             "killed"},
      {3,  TerminationStatus::kCrashed,            "crashed"},
      {4,  TerminationStatus::kStillRunning,       "still-running"},
      {5,  TerminationStatus::kKilledForMemory,    "oom"},
      {6,  TerminationStatus::kOutOfMemory,        "oom"},
      {7,  TerminationStatus::kLaunchFailed,       "launch-failed"},
      {8,  TerminationStatus::kIntegrityFailure,   "integrity-failure"},
      {9,  TerminationStatus::kKilledByHost,       "killed"},
      {10, TerminationStatus::kCrashedAfterReport, "crashed"},
  };
  // clang-format on
  std::set<std::string> names;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(static_cast<int>(c.status), c.number);
    EXPECT_EQ(TerminationStatusFromNumber(c.number), c.status);
    EXPECT_EQ(TerminationStatusName(c.status), c.name);
    names.insert(c.name);
  }
  // Eleven statuses share eight names: oom, killed and crashed each stand for two, so the set
  // drops three duplicates.
  EXPECT_EQ(names.size(), 8u);
  // A row added to the table without a case here fails on the size, since the loop above would not
  // visit it.
  EXPECT_EQ(std::size(kTerminationStatuses), std::size(kCases));
  for (int number : {-1, 11, 12, 1 << 30, -(1 << 30)}) {
    EXPECT_FALSE(TerminationStatusFromNumber(number)) << number;
  }
  // The cast is well defined because the enum's underlying type is fixed as int. One past the
  // table must give a fallback name, not a read beyond the last row.
  EXPECT_EQ(TerminationStatusName(static_cast<TerminationStatus>(11)),
            "unknown");
}

// The signal decides the status, not whether a core was dumped: SIGBUS comes with CLD_KILLED,
// SIGSEGV with CLD_DUMPED, and both expect kCrashed. An exit fills only exit_code and a death only
// signal.
TEST(TerminationStatusTest, WaitResults) {
  const struct {
    int code;
    int status;
    TerminationStatus expected;
    int exit_code;
    int signal;
  } kCases[] = {
      {CLD_EXITED, 0, TerminationStatus::kNormalExit, 0, 0},
      {CLD_EXITED, 3, TerminationStatus::kAbnormalExit, 3, 0},
      {CLD_EXITED, 255, TerminationStatus::kAbnormalExit, 255, 0},
      {CLD_KILLED, SIGKILL, TerminationStatus::kKilled, 0, SIGKILL},
      {CLD_KILLED, SIGTERM, TerminationStatus::kAbnormalExit, 0, SIGTERM},
      {CLD_DUMPED, SIGSEGV, TerminationStatus::kCrashed, 0, SIGSEGV},
      {CLD_KILLED, SIGBUS, TerminationStatus::kCrashed, 0, SIGBUS},
      {CLD_DUMPED, SIGABRT, TerminationStatus::kCrashed, 0, SIGABRT},
      {CLD_DUMPED, SIGILL, TerminationStatus::kCrashed, 0, SIGILL},
      {CLD_DUMPED, SIGFPE, TerminationStatus::kCrashed, 0, SIGFPE},
      {CLD_DUMPED, SIGTRAP, TerminationStatus::kCrashed, 0, SIGTRAP},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.code) + " " + std::to_string(c.status));
    const TerminationInfo info =
        TerminationInfoFromWaitResult(c.code, c.status);
    EXPECT_EQ(info.status, c.expected);
    EXPECT_EQ(info.exit_code, c.exit_code);
    EXPECT_EQ(info.signal, c.signal);
  }
}

}  // namespace
}  // namespace engine
