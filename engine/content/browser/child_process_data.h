// ChildProcessData: what the main process tells observers about one child.
#ifndef ENGINE_CONTENT_BROWSER_CHILD_PROCESS_DATA_H_
#define ENGINE_CONTENT_BROWSER_CHILD_PROCESS_DATA_H_

#include <sys/types.h>

#include <string>

namespace engine {

struct ChildProcessData {
  int id = 0;                // the engine's child id, from 1
  std::string process_type;  // "renderer", "utility", "gpu-process"
  std::string name;          // the display name
  pid_t pid = 0;             // 0: not running (the launch failed)
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_CHILD_PROCESS_DATA_H_
