// The running utility children (none are launched yet).
#include "engine/content/browser/utility_process_list.h"

namespace engine {

std::vector<RunningUtilityProcess> GetRunningUtilityProcesses() {
  return {};
}

}  // namespace engine
