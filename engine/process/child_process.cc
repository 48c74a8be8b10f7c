// pidfd-based waiting and signalling of ChildProcess.
#include "engine/process/child_process.h"

#include <errno.h>
#include <linux/wait.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <chrono>

namespace engine {

ChildProcess::ChildProcess() = default;
ChildProcess::ChildProcess(pid_t pid, ScopedFd pidfd)
    : pid_(pid), pidfd_(std::move(pidfd)) {}
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&&) noexcept = default;
ChildProcess::~ChildProcess() = default;

std::optional<TerminationInfo> ChildProcess::WaitForExit(int timeout_ms) {
  if (result_ || !pidfd_.is_valid())
    return result_;
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int wait_ms = timeout_ms;
    if (timeout_ms > 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      wait_ms = left.count() > 0 ? int(left.count()) : 0;
    }
    pollfd pfd = {pidfd_.get(), POLLIN, 0};
    int ready = poll(&pfd, 1, wait_ms);
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0)
      return std::nullopt;
    siginfo_t info = {};
    if (waitid(idtype_t(P_PIDFD), id_t(pidfd_.get()), &info,
               WEXITED | WNOHANG) != 0) {
      if (errno == EINTR)
        continue;
      // ECHILD: someone else reaped it (a process-wide SIGCHLD handler); the
      // status is lost.
      result_ = TerminationInfo{TerminationStatus::kAbnormalExit, 0, 0};
      return result_;
    }
    if (info.si_pid == 0)
      continue;  // readable but not yet waitable; poll again
    result_ = TerminationInfoFromWaitResult(info.si_code, info.si_status);
    return result_;
  }
}

bool ChildProcess::SendSignal(int signal) {
  if (result_ || !pidfd_.is_valid())
    return false;
  // Through the syscall: the glibc wrapper of this version lacks C linkage in
  // C++.
  return syscall(SYS_pidfd_send_signal, pidfd_.get(), signal, nullptr, 0) == 0;
}

bool ChildProcess::Terminate() {
  return SendSignal(SIGTERM);
}

bool ChildProcess::Kill() {
  return SendSignal(SIGKILL);
}

}  // namespace engine
