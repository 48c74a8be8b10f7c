// MainFunctionParams: what the engine's main of a process type is given.
#ifndef ENGINE_CONTENT_APP_MAIN_FUNCTION_PARAMS_H_
#define ENGINE_CONTENT_APP_MAIN_FUNCTION_PARAMS_H_

#include <string>

namespace engine {

class ProcessCommandLine;

struct MainFunctionParams {
  // The process's command line (ProcessCommandLine::ForCurrentProcess()); not
  // owned, lives until the process ends.
  const ProcessCommandLine* command_line = nullptr;
  // The script-engine snapshot the main delegate chose for this run
  // (ContentMainDelegate::GetBrowserSnapshotFileName); empty: the engine's
  // default snapshot.
  std::string snapshot_file_name;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_APP_MAIN_FUNCTION_PARAMS_H_
