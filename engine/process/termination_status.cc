// Mapping of wait results to termination statuses.
#include "engine/process/termination_status.h"

#include <signal.h>

namespace engine {

TerminationInfo TerminationInfoFromWaitResult(int code, int status) {
  TerminationInfo info;
  if (code == CLD_EXITED) {
    info.exit_code = status;
    info.status = status == 0 ? TerminationStatus::kNormalExit
                              : TerminationStatus::kAbnormalExit;
    return info;
  }
  info.signal = status;
  switch (status) {
    case SIGKILL:
      info.status = TerminationStatus::kKilled;
      break;
    case SIGSEGV:
    case SIGBUS:
    case SIGILL:
    case SIGFPE:
    case SIGABRT:
    case SIGTRAP:
      info.status = TerminationStatus::kCrashed;
      break;
    default:
      info.status = TerminationStatus::kAbnormalExit;
      break;
  }
  return info;
}

const char* TerminationStatusName(TerminationStatus status) {
  switch (status) {
    case TerminationStatus::kNormalExit:
      return "normal exit";
    case TerminationStatus::kAbnormalExit:
      return "abnormal exit";
    case TerminationStatus::kKilled:
      return "killed";
    case TerminationStatus::kCrashed:
      return "crashed";
    case TerminationStatus::kLaunchFailed:
      return "launch failed";
  }
  return "unknown";
}

}  // namespace engine
