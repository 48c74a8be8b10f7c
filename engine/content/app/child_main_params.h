// ChildMainParams: what the engine's main of a child process type (renderer,
// utility, GPU) is given by ContentMain.
#ifndef ENGINE_CONTENT_APP_CHILD_MAIN_PARAMS_H_
#define ENGINE_CONTENT_APP_CHILD_MAIN_PARAMS_H_

#include <string>

#include "engine/process/scoped_fd.h"

namespace engine {

class ProcessCommandLine;

// Built by ContentMain on the child's main thread and moved into the child's
// main, which owns it for its run.
struct ChildMainParams {
  // The process's command line; not owned, lives until the process ends.
  const ProcessCommandLine* command_line = nullptr;
  // The script-engine snapshot the main delegate chose; empty: the engine's
  // default snapshot.
  std::string snapshot_file_name;
  // The child's end of its IPC channel, the descriptor --engine-ipc-fd names,
  // when ContentMain took it (ContentMainDelegate::ShouldInitializeIpc) and it
  // was usable; invalid otherwise. Closed when the main ends unless the main
  // moves it on.
  ScopedFd ipc_fd;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_APP_CHILD_MAIN_PARAMS_H_
