// The running utility children, from the list of child hosts.
#include "engine/content/browser/utility_process_list.h"

#include "engine/content/browser/browser_child_process_host.h"
#include "engine/content/common/content_switches.h"

namespace engine {

// Picks the utility children out of the list of child hosts and copies their details into records,
// in the list's order, so the result is a snapshot that holds no pointer to a host.
std::vector<RunningUtilityProcess> GetRunningUtilityProcesses() {
  std::vector<RunningUtilityProcess> running;
  for (BrowserChildProcessHost* host : BrowserChildProcessHost::GetAll()) {
    if (host->data().process_type != switches::kUtilityProcess)
      continue;
    running.push_back({host->data().pid, host->service_name(), host->data().id,
                       host->data().name});
  }
  return running;
}

}  // namespace engine
