// ChildProcessLauncher: the content layer's road to a child process (renderer,
// utility...). Each child gets an engine-assigned id; its command line (type
// switch, chosen switches and arguments) is shown to the embedder's browser
// client, which may add switches, before engine/process spawns it.
#ifndef ENGINE_CONTENT_BROWSER_CHILD_PROCESS_LAUNCHER_H_
#define ENGINE_CONTENT_BROWSER_CHILD_PROCESS_LAUNCHER_H_

#include <optional>
#include <string>

#include "engine/process/child_process_launcher.h"

namespace engine {

class ContentBrowserClient;

class ChildProcessLauncher {
 public:
  ChildProcessLauncher() = delete;

  // A new child id: unique in this process, from 1 up. Any thread.
  static int AllocateChildProcessId();

  // Launches the child `child_process_id` described by `options` after the
  // browser client of the process's content client (when there is one) added
  // its switches. The embedder cannot replace the type switch or the channel's
  // descriptor switch: those stay the launcher's. Failure is std::nullopt with
  // the reason in `error`.
  static std::optional<LaunchedChild> Launch(LaunchOptions options,
                                             int child_process_id,
                                             std::string* error);
  // The same with the given client (null: none).
  static std::optional<LaunchedChild> LaunchWithClient(
      ContentBrowserClient* client,
      LaunchOptions options,
      int child_process_id,
      std::string* error);
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_CHILD_PROCESS_LAUNCHER_H_
