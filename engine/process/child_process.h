// ChildProcess: the handle of a child this process started, held as a pidfd.
// Waiting and signalling go through the pidfd, so a handle never reaches
// another process that reused the child's pid. Waiting reaps the child; after
// that every signal request fails. Not synchronised: one owner at a time (it
// may move between threads).
#ifndef ENGINE_PROCESS_CHILD_PROCESS_H_
#define ENGINE_PROCESS_CHILD_PROCESS_H_

#include <sys/types.h>

#include <optional>

#include "engine/process/scoped_fd.h"
#include "engine/process/termination_status.h"

namespace engine {

class ChildProcess {
 public:
  ChildProcess();
  ChildProcess(pid_t pid, ScopedFd pidfd);
  ChildProcess(ChildProcess&&) noexcept;
  ChildProcess& operator=(ChildProcess&&) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Closes the pidfd. A child still running keeps running; one never waited for
  // stays a zombie until this process ends.
  ~ChildProcess();

  bool is_valid() const { return pidfd_.is_valid(); }
  // For logs: the number may name another process once the child has been
  // reaped.
  pid_t pid() const { return pid_; }
  // Becomes readable when the child exits (for the IO thread's watcher).
  int pidfd() const { return pidfd_.get(); }

  // Waits up to `timeout_ms` (-1: without limit) for the child to end and reaps
  // it. Returns std::nullopt when it is still running at the deadline. Once the
  // child is reaped, returns the same result again.
  std::optional<TerminationInfo> WaitForExit(int timeout_ms = -1);
  // WaitForExit without waiting.
  std::optional<TerminationInfo> TryWait() { return WaitForExit(0); }

  // Sends `signal` through the pidfd. False once the child has been reaped or
  // has exited.
  bool SendSignal(int signal);
  bool Terminate();  // SIGTERM
  bool Kill();       // SIGKILL

 private:
  pid_t pid_ = -1;
  ScopedFd pidfd_;
  std::optional<TerminationInfo> result_;
};

}  // namespace engine

#endif  // ENGINE_PROCESS_CHILD_PROCESS_H_
