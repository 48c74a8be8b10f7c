// How a child process ended, as the process handle reports it.
#ifndef ENGINE_PROCESS_TERMINATION_STATUS_H_
#define ENGINE_PROCESS_TERMINATION_STATUS_H_

#include <sys/wait.h>

namespace engine {

enum class TerminationStatus {
  kNormalExit,    // exit code 0
  kAbnormalExit,  // a non-zero exit code, or a signal that is neither SIGKILL
                  // nor a crash
  kKilled,        // SIGKILL
  kCrashed,       // SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT or SIGTRAP
  kLaunchFailed,  // the child never ran
};

struct TerminationInfo {
  TerminationStatus status = TerminationStatus::kLaunchFailed;
  int exit_code = 0;  // for exits; 0 otherwise
  int signal = 0;     // for deaths by signal; 0 otherwise
};

// Maps waitid's si_code and si_status (CLD_EXITED, CLD_KILLED, CLD_DUMPED) to
// the status.
TerminationInfo TerminationInfoFromWaitResult(int code, int status);

const char* TerminationStatusName(TerminationStatus status);

}  // namespace engine

#endif  // ENGINE_PROCESS_TERMINATION_STATUS_H_
