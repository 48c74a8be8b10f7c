// Mapping of wait results to termination statuses.
#include "engine/process/termination_status.h"

#include <signal.h>

#include <iterator>

namespace engine {

// `code` decides what `status` means: the exit code for CLD_EXITED, otherwise the number of the
// signal that ended the child. WaitForExit asks for ended children only, so stop and continue
// codes do not get here.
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

namespace {

// Lets the functions below use a status number directly as a table index. Adding a status without
// its row, or swapping two rows, stops the build.
constexpr bool RowsFollowTheNumbers() {
  for (size_t i = 0; i < std::size(kTerminationStatuses); ++i) {
    if (static_cast<size_t>(kTerminationStatuses[i].status) != i)
      return false;
  }
  return std::size(kTerminationStatuses) ==
         static_cast<size_t>(TerminationStatus::kMaxValue) + 1;
}
static_assert(RowsFollowTheNumbers());

}  // namespace

std::optional<TerminationStatus> TerminationStatusFromNumber(int number) {
  // The negative test comes first because the cast would turn -1 into a huge value.
  if (number < 0 ||
      static_cast<size_t>(number) >= std::size(kTerminationStatuses))
    return std::nullopt;
  return kTerminationStatuses[number].status;
}

std::string_view TerminationStatusName(TerminationStatus status) {
  // An enum value outside the table, for instance one cast from a foreign number, yields "unknown"
  // instead of a read past the end.
  const auto number = static_cast<size_t>(status);
  return number < std::size(kTerminationStatuses)
             ? kTerminationStatuses[number].name
             : "unknown";
}

}  // namespace engine
