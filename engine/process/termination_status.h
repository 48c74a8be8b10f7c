// How a child process ended, as the process handle reports it: the runtime's
// fixed status numbers 0 to 10 with their fixed names, in one table.
#ifndef ENGINE_PROCESS_TERMINATION_STATUS_H_
#define ENGINE_PROCESS_TERMINATION_STATUS_H_

#include <sys/wait.h>

#include <optional>
#include <string_view>

namespace engine {

// The numbers are fixed (pages and utility processes report them, and script
// sees their names); never renumber. kTerminationStatuses below gives each
// its name.
enum class TerminationStatus : int {
  // Exit code 0.
  kNormalExit = 0,
  // A non-zero exit code, or a signal that is neither SIGKILL nor a crash.
  kAbnormalExit = 1,
  // SIGKILL.
  kKilled = 2,
  // SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT or SIGTRAP.
  kCrashed = 3,
  // Not ended yet.
  kStillRunning = 4,
  // Killed by the system because it was short of memory.
  kKilledForMemory = 5,
  // Ended itself on running out of memory.
  kOutOfMemory = 6,
  // The child never ran.
  kLaunchFailed = 7,
  // Ended itself on finding its own code or data corrupted.
  kIntegrityFailure = 8,
  // Ended on purpose by this process (a bad message, a lost channel).
  kKilledByHost = 9,
  // Crashed after writing a crash report.
  kCrashedAfterReport = 10,
  kMaxValue = kCrashedAfterReport,
};

// The ways a child ends on Linux that TerminationInfoFromWaitResult tells
// apart are kNormalExit, kAbnormalExit, kKilled and kCrashed; a failed launch
// is kLaunchFailed (TerminationInfo's default). The others have their numbers
// and names for the roads that learn of them elsewhere.

struct TerminationStatusRow {
  TerminationStatus status;
  // The name script sees (the process-gone reason); eight distinct names.
  std::string_view name;
};

// Indexed by the status's number.
// clang-format off
inline constexpr TerminationStatusRow kTerminationStatuses[] = {
    {TerminationStatus::kNormalExit,         "clean-exit"},
    {TerminationStatus::kAbnormalExit,       "abnormal-exit"},
    {TerminationStatus::kKilled,             "killed"},
    {TerminationStatus::kCrashed,            "crashed"},
    {TerminationStatus::kStillRunning,       "still-running"},
    {TerminationStatus::kKilledForMemory,    "oom"},
    {TerminationStatus::kOutOfMemory,        "oom"},
    {TerminationStatus::kLaunchFailed,       "launch-failed"},
    {TerminationStatus::kIntegrityFailure,   "integrity-failure"},
    {TerminationStatus::kKilledByHost,       "killed"},
    {TerminationStatus::kCrashedAfterReport, "crashed"},
};
// clang-format on

struct TerminationInfo {
  // What a launch that failed reports.
  TerminationStatus status = TerminationStatus::kLaunchFailed;
  int exit_code = 0;  // for exits; 0 otherwise
  int signal = 0;     // for deaths by signal; 0 otherwise
};

// Maps waitid's si_code and si_status (CLD_EXITED, CLD_KILLED, CLD_DUMPED) to
// the status.
TerminationInfo TerminationInfoFromWaitResult(int code, int status);

// The status with fixed number `number`; nullopt outside 0..10 (a number that
// came from outside, such as a message, is checked here).
std::optional<TerminationStatus> TerminationStatusFromNumber(int number);

// The fixed name of `status` as script sees it (the process-gone reasons of
// pages and utility processes).
std::string_view TerminationStatusName(TerminationStatus status);

}  // namespace engine

#endif  // ENGINE_PROCESS_TERMINATION_STATUS_H_
