// posix_spawn-based launching of child processes.
#include "engine/process/child_process_launcher.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "engine/base/environment.h"
#include "engine/process/process_switches.h"

namespace engine {

namespace {

std::string SelfExecutablePath() {
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (n <= 0)
    return "/proc/self/exe";
  return std::string(buffer, size_t(n));
}

std::vector<std::string> BuildEnvironment(const LaunchOptions& options) {
  // Kept in first-seen order so the child sees the parent's order.
  std::vector<std::string> names;
  std::map<std::string, std::string> values;
  if (!options.clear_environment) {
    // A copy taken under the environment's lock: script may change variables
    // (process.env) on other threads while a child is launched.
    for (const std::string& entry : ProcessEnvironment::Snapshot()) {
      std::string_view text = entry;
      size_t eq = text.find('=');
      if (eq == std::string_view::npos)
        continue;
      std::string name(text.substr(0, eq));
      if (values.emplace(name, std::string(text.substr(eq + 1))).second)
        names.push_back(name);
    }
  }
  for (const auto& [name, value] : options.environment) {
    if (value) {
      if (values.insert_or_assign(name, *value).second)
        names.push_back(name);
    } else {
      values.erase(name);
    }
  }
  std::vector<std::string> out;
  for (const std::string& name : names) {
    auto it = values.find(name);
    if (it != values.end())
      out.push_back(name + "=" + it->second);
  }
  return out;
}

// Owns posix_spawn's action and attribute objects.
struct SpawnState {
  SpawnState() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnState() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
};

}  // namespace

std::vector<char*> NullTerminatedPointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings)
    out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

LaunchOptions::LaunchOptions() = default;
LaunchOptions::LaunchOptions(LaunchOptions&&) noexcept = default;
LaunchOptions& LaunchOptions::operator=(LaunchOptions&&) noexcept = default;
LaunchOptions::~LaunchOptions() = default;

LaunchedChild::LaunchedChild() = default;
LaunchedChild::LaunchedChild(LaunchedChild&&) noexcept = default;
LaunchedChild& LaunchedChild::operator=(LaunchedChild&&) noexcept = default;
LaunchedChild::~LaunchedChild() = default;

std::optional<LaunchedChild> LaunchChildProcess(LaunchOptions options,
                                                std::string* error) {
  const bool self = options.executable.empty();
  const std::string path = self ? "/proc/self/exe" : options.executable;

  std::vector<std::string> args;
  args.push_back(self ? SelfExecutablePath() : options.executable);
  if (!options.process_type.empty())
    args.push_back(std::string("--") + kProcessTypeSwitch + "=" +
                   options.process_type);
  if (options.ipc_fd.is_valid())
    args.push_back(std::string("--") + kIpcFdSwitch + "=" +
                   std::to_string(kChildIpcFd));
  args.insert(args.end(), options.switches.begin(), options.switches.end());
  args.insert(args.end(), options.arguments.begin(), options.arguments.end());
  std::vector<std::string> env = BuildEnvironment(options);

  LaunchedChild child;
  // Descriptors to place in the child: (source in the parent, number in the
  // child).
  std::vector<std::pair<int, int>> remaps;
  std::vector<ScopedFd> child_ends;  // closed in the parent after the spawn
  std::vector<int> null_streams;
  const StdioMode modes[3] = {options.stdin_mode, options.stdout_mode,
                              options.stderr_mode};
  ScopedFd* parent_ends[3] = {&child.stdin_write, &child.stdout_read,
                              &child.stderr_read};
  for (int stream = 0; stream < 3; ++stream) {
    if (modes[stream] == StdioMode::kNull) {
      null_streams.push_back(stream);
    } else if (modes[stream] == StdioMode::kPipe) {
      int fds[2];
      if (pipe2(fds, O_CLOEXEC) != 0) {
        *error = std::string("cannot create a pipe: ") + strerror(errno);
        return std::nullopt;
      }
      // stdin: the child reads fds[0]; stdout/stderr: the child writes fds[1].
      bool child_reads = stream == 0;
      parent_ends[stream]->reset(child_reads ? fds[1] : fds[0]);
      child_ends.emplace_back(child_reads ? fds[0] : fds[1]);
      remaps.emplace_back(child_ends.back().get(), stream);
    }
  }
  int highest_target = 2;
  if (options.ipc_fd.is_valid()) {
    remaps.emplace_back(options.ipc_fd.get(), kChildIpcFd);
    highest_target = kChildIpcFd;
  }

  SpawnState spawn;
  // Sources go to temporary numbers above every source and target first, so
  // placing one cannot overwrite another that is still to be placed.
  int temp_base = highest_target + 1;
  for (const auto& [source, target] : remaps)
    temp_base = std::max(temp_base, source + 1);
  for (size_t i = 0; i < remaps.size(); ++i)
    posix_spawn_file_actions_adddup2(&spawn.actions, remaps[i].first,
                                     temp_base + int(i));
  for (int stream : null_streams) {
    posix_spawn_file_actions_addopen(&spawn.actions, stream, "/dev/null",
                                     stream == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  // dup2 clears close-on-exec on the target.
  for (size_t i = 0; i < remaps.size(); ++i)
    posix_spawn_file_actions_adddup2(&spawn.actions, temp_base + int(i),
                                     remaps[i].second);
  posix_spawn_file_actions_addclosefrom_np(&spawn.actions, highest_target + 1);
  if (options.current_directory) {
    posix_spawn_file_actions_addchdir_np(&spawn.actions,
                                         options.current_directory->c_str());
  }

  // The child starts with no blocked signals and default dispositions, whatever
  // threads of the parent had set.
  sigset_t empty, all;
  sigemptyset(&empty);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&spawn.attributes, &empty);
  posix_spawnattr_setsigdefault(&spawn.attributes, &all);
  posix_spawnattr_setflags(&spawn.attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv = NullTerminatedPointers(args);
  std::vector<char*> envp = NullTerminatedPointers(env);
  pid_t pid = -1;
  // glibc's posix_spawn returns only after the child has exec'd or failed to,
  // and reports an exec failure as its result.
  int rc = posix_spawn(&pid, path.c_str(), &spawn.actions, &spawn.attributes,
                       argv.data(), envp.data());
  if (rc != 0) {
    *error = "cannot start " + path + ": " + strerror(rc);
    if (options.current_directory)
      *error += " (working directory " + *options.current_directory + ")";
    return std::nullopt;
  }
  // The child is ours and not yet reaped, so its pid cannot have been reused
  // here.
  int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) {
    *error =
        std::string("cannot open a pidfd for the child: ") + strerror(errno);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return std::nullopt;
  }
  child.process = ChildProcess(pid, ScopedFd(pidfd));
  options.ipc_fd.reset();
  return child;
}

}  // namespace engine
