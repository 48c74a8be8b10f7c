// Starting child processes of this executable: posix_spawn (no shell) with the
// process-type switch, chosen switches, arguments and environment, the IPC
// socket inherited and named by
// --engine-ipc-fd, and each standard stream inherited, piped or sent to
// /dev/null. No other descriptor of the parent reaches the child.
#ifndef ENGINE_PROCESS_CHILD_PROCESS_LAUNCHER_H_
#define ENGINE_PROCESS_CHILD_PROCESS_LAUNCHER_H_

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/process/child_process.h"
#include "engine/process/scoped_fd.h"

namespace engine {

// The null-terminated array of pointers into |strings| that exec and
// posix_spawn take as argv or envp; valid while |strings| lives unchanged.
std::vector<char*> NullTerminatedPointers(std::vector<std::string>& strings);

enum class StdioMode { kInherit, kPipe, kNull };

struct LaunchOptions {
  LaunchOptions();
  LaunchOptions(LaunchOptions&&) noexcept;
  LaunchOptions& operator=(LaunchOptions&&) noexcept;
  ~LaunchOptions();

  // Empty: this executable.
  std::string executable;
  // Becomes --type=<process_type>; empty: no type switch.
  std::string process_type;
  // Each "--name" or "--name=value", after the type and IPC switches.
  std::vector<std::string> switches;
  // Plain arguments after the switches.
  std::vector<std::string> arguments;
  // Start from this process's environment (or from nothing), then apply the
  // changes in order: a value sets the variable, std::nullopt removes it. The
  // environment is read as one consistent copy under ProcessEnvironment's
  // lock, so threads changing it through ProcessEnvironment at the same time
  // are safe.
  bool clear_environment = false;
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
  // The child's working directory; std::nullopt: the parent's. A directory
  // the child cannot enter fails the launch.
  std::optional<std::string> current_directory;
  StdioMode stdin_mode = StdioMode::kInherit;
  StdioMode stdout_mode = StdioMode::kInherit;
  StdioMode stderr_mode = StdioMode::kInherit;
  // The child's end of its channel. Closed in the parent when the launch has
  // happened or failed, like the child's ends of its pipes, so the parent
  // holds no copy that would keep the child's streams or channel open.
  ScopedFd ipc_fd;
};

struct LaunchedChild {
  LaunchedChild();
  LaunchedChild(LaunchedChild&&) noexcept;
  LaunchedChild& operator=(LaunchedChild&&) noexcept;
  ~LaunchedChild();

  ChildProcess process;
  // The parent's ends of the streams launched as kPipe.
  ScopedFd stdin_write;
  ScopedFd stdout_read;
  ScopedFd stderr_read;
};

// The descriptor number the IPC socket has in the child.
inline constexpr int kChildIpcFd = 3;

// Starts the child. A launch failure (the executable cannot be run, no
// descriptors left) is std::nullopt with the reason in `error`.
std::optional<LaunchedChild> LaunchChildProcess(LaunchOptions options,
                                                std::string* error);

}  // namespace engine

#endif  // ENGINE_PROCESS_CHILD_PROCESS_LAUNCHER_H_
