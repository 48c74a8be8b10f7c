// The relauncher: a pipe tells the parent the helper is ready, a pidfd tells
// the helper the parent has exited.
#include "app/relauncher.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>
#include <utility>

#include "common/saved_process_arguments.h"
#include "engine/base/base_paths.h"
#include "engine/base/environment.h"
#include "engine/base/logging.h"
#include "engine/base/path_service.h"
#include "engine/base/string_number_conversions.h"
#include "engine/process/child_process_launcher.h"
#include "engine/process/scoped_fd.h"

namespace vornelle {
namespace {

// The descriptor number the relauncher finds the readiness pipe under.
constexpr int kReadinessFdInChild = 3;
// Beside it, a pidfd of the main process: the relauncher waits on it, so the
// wait cannot miss a parent that exited before the relauncher looked.
constexpr int kParentPidfdInChild = 4;
constexpr int kReadinessTimeoutMs = 1000;

constexpr char kNoHelperMessage[] = "Missing relaunch exe";
constexpr char kLaunchFailedMessage[] = "Failed to start relauncher";
constexpr char kBadArgumentsMessage[] =
    "Relauncher process expects at least 4 arguments/type";
constexpr char kNothingToLaunchMessage[] = "Nothing to relaunch";
constexpr char kTargetFailedMessage[] = "Cannot launch the target";
static_assert(std::string_view(kRelauncherReadinessSwitch).size() == 12);
static_assert(std::string_view(kNoHelperMessage).size() == 20);
static_assert(std::string_view(kLaunchFailedMessage).size() == 26);
static_assert(std::string_view(kBadArgumentsMessage).size() == 52);
static_assert(std::string_view(kNothingToLaunchMessage).size() == 19);
static_assert(std::string_view(kTargetFailedMessage).size() == 24);

bool Spawn(const std::vector<std::string>& arguments,
           posix_spawn_file_actions_t* actions,
           pid_t* pid) {
  std::vector<std::string> copies(arguments);
  std::vector<char*> argv = engine::NullTerminatedPointers(copies);
  std::vector<std::string> environment = engine::ProcessEnvironment::Snapshot();
  std::vector<char*> envp = engine::NullTerminatedPointers(environment);
  const int error =
      posix_spawn(pid, argv[0], actions, nullptr, argv.data(), envp.data());
  errno = error;
  return error == 0;
}

bool IsPidfd(int fd) {
  char target[64] = {};
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = readlink(link.c_str(), target, sizeof(target) - 1);
  return length > 0 && std::string_view(target, length) == "anon_inode:[pidfd]";
}

// Waits until the main process has exited (through its pidfd, or the pidfd
// of `parent`, this process's parent when it was read), after telling it
// through `readiness_fd` that the wait has begun.
void SynchronizeRelauncherWithParent(engine::ScopedFd parent_pidfd,
                                     pid_t parent,
                                     int readiness_fd) {
  engine::ScopedFd pidfd = std::move(parent_pidfd);
  bool parent_alive = true;
  if (!pidfd.is_valid()) {
    // Started without the main process's pidfd: watch the current parent,
    // unless it already went and this process was handed to another.
    pidfd.reset(static_cast<int>(syscall(SYS_pidfd_open, parent, 0)));
    parent_alive = pidfd.is_valid() && getppid() == parent;
  }
  if (readiness_fd >= 0) {
    const char ready = 1;
    ssize_t written;
    do {
      written = write(readiness_fd, &ready, 1);
    } while (written < 0 && errno == EINTR);
    close(readiness_fd);
  }
  if (!parent_alive)
    return;
  pollfd wait{.fd = pidfd.get(), .events = POLLIN, .revents = 0};
  while (poll(&wait, 1, -1) < 0 && errno == EINTR) {
  }
}

}  // namespace

bool StartRelaunch(const std::vector<std::string>& arguments) {
  engine::NativePath helper;
  if (!engine::PathService::Get(engine::FILE_CHILD_EXE, &helper)) {
    LOG(ERROR) << kNoHelperMessage;
    return false;
  }
  return StartRelaunchHelper(helper.value(), {}, arguments);
}

bool StartRelaunchHelper(const std::string& helper,
                         const std::vector<std::string>& relauncher_arguments,
                         const std::vector<std::string>& arguments) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    LOG(ERROR) << kLaunchFailedMessage;
    return false;
  }
  engine::ScopedFd read_end(pipe_fds[0]);
  engine::ScopedFd own_pidfd(
      static_cast<int>(syscall(SYS_pidfd_open, getpid(), 0)));
  if (own_pidfd.is_valid() && own_pidfd.get() <= kParentPidfdInChild)
    own_pidfd.reset(fcntl(own_pidfd.release(), F_DUPFD_CLOEXEC, 10));
  // Above the number the child expects, so that the dup2 below clears the
  // close-on-exec flag there.
  engine::ScopedFd write_end(fcntl(pipe_fds[1], F_DUPFD_CLOEXEC, 10));
  close(pipe_fds[1]);
  if (!write_end.is_valid()) {
    LOG(ERROR) << kLaunchFailedMessage;
    return false;
  }

  std::vector<std::string> command_line = {
      helper, kRelauncherTypeArgument,
      std::string("--") + kRelauncherReadinessSwitch + "=" +
          std::to_string(kReadinessFdInChild)};
  command_line.insert(command_line.end(), relauncher_arguments.begin(),
                      relauncher_arguments.end());
  command_line.push_back(kRelauncherArgumentSeparator);
  command_line.insert(command_line.end(), arguments.begin(), arguments.end());

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, write_end.get(),
                                   kReadinessFdInChild);
  if (own_pidfd.is_valid()) {
    posix_spawn_file_actions_adddup2(&actions, own_pidfd.get(),
                                     kParentPidfdInChild);
  }
  pid_t pid = -1;
  const bool launched = Spawn(command_line, &actions, &pid);
  posix_spawn_file_actions_destroy(&actions);
  write_end.reset();
  if (!launched) {
    LOG(ERROR) << kLaunchFailedMessage;
    return false;
  }
  // Ready, or gone (the pipe's last writer closed): either ends the wait.
  pollfd wait{.fd = read_end.get(), .events = POLLIN, .revents = 0};
  while (poll(&wait, 1, kReadinessTimeoutMs) < 0 && errno == EINTR) {
  }
  return true;
}

std::optional<std::vector<std::string>> GetRelaunchTarget(
    const std::vector<std::string>& relauncher_arguments) {
  if (relauncher_arguments.size() < 4 ||
      relauncher_arguments[1] != kRelauncherTypeArgument) {
    return std::nullopt;
  }
  for (size_t i = 2; i < relauncher_arguments.size(); ++i) {
    if (relauncher_arguments[i] == kRelauncherArgumentSeparator) {
      std::vector<std::string> target(
          relauncher_arguments.begin() + static_cast<std::ptrdiff_t>(i + 1),
          relauncher_arguments.end());
      if (target.empty())
        return std::nullopt;
      return target;
    }
  }
  return std::nullopt;
}

bool LaunchRelaunchTarget(const std::vector<std::string>& arguments) {
  if (arguments.empty() || arguments[0].empty())
    return false;
  pid_t pid = -1;
  return Spawn(arguments, nullptr, &pid);
}

int RunRelauncherProcess() {
  const pid_t parent = getppid();
  const std::vector<std::string> arguments = GetSavedProcessArguments();
  if (arguments.size() < 4 || arguments[1] != kRelauncherTypeArgument) {
    LOG(ERROR) << kBadArgumentsMessage;
    return 1;
  }
  // Checked before waiting: a relauncher with nothing to launch ends at once
  // instead of outliving its parent for nothing.
  std::optional<std::vector<std::string>> target = GetRelaunchTarget(arguments);
  if (!target) {
    LOG(ERROR) << kNothingToLaunchMessage;
    return 1;
  }

  int readiness_fd = -1;
  bool found = false;
  const std::string value =
      FindSwitchValue(arguments, kRelauncherReadinessSwitch, &found);
  // Only the descriptor the parent hands over is written to.
  if (!found || !engine::StringToInt(value, &readiness_fd) ||
      readiness_fd != kReadinessFdInChild ||
      fcntl(readiness_fd, F_GETFD) == -1) {
    readiness_fd = -1;
  }
  engine::ScopedFd parent_pidfd;
  if (readiness_fd >= 0 && IsPidfd(kParentPidfdInChild))
    parent_pidfd.reset(kParentPidfdInChild);
  SynchronizeRelauncherWithParent(std::move(parent_pidfd), parent,
                                  readiness_fd);

  if (!LaunchRelaunchTarget(*target)) {
    LOG(ERROR) << kTargetFailedMessage;
    return 1;
  }
  return 0;
}

}  // namespace vornelle
