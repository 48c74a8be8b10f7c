// The main process's running utility children and the services they run.
#ifndef ENGINE_CONTENT_BROWSER_UTILITY_PROCESS_LIST_H_
#define ENGINE_CONTENT_BROWSER_UTILITY_PROCESS_LIST_H_

#include <sys/types.h>

#include <string>
#include <vector>

namespace engine {

// The service name of the embedder's own utility service (the one that runs
// the embedder's scripts).
inline constexpr char kEmbedderUtilityServiceName[] = "embedder.utility";

struct RunningUtilityProcess {
  pid_t pid = 0;
  std::string service_name;
  int child_process_id = 0;
  std::string display_name;
};

// Every utility child that runs now (launched and not yet reported ended),
// by child id. UI thread.
std::vector<RunningUtilityProcess> GetRunningUtilityProcesses();

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_UTILITY_PROCESS_LIST_H_
