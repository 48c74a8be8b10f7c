// MainFunctionParams: what the engine's main of a process type is given.
#ifndef ENGINE_CONTENT_APP_MAIN_FUNCTION_PARAMS_H_
#define ENGINE_CONTENT_APP_MAIN_FUNCTION_PARAMS_H_

namespace engine {

class ProcessCommandLine;

struct MainFunctionParams {
  // The process's command line (ProcessCommandLine::ForCurrentProcess()); not
  // owned, lives until the process ends.
  const ProcessCommandLine* command_line = nullptr;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_APP_MAIN_FUNCTION_PARAMS_H_
