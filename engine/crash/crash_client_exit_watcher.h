// CrashClientExitWatcher: the crash handler's watch over the client process
// it serves, and the client data that names that process.
#ifndef ENGINE_CRASH_CRASH_CLIENT_EXIT_WATCHER_H_
#define ENGINE_CRASH_CRASH_CLIENT_EXIT_WATCHER_H_

#include <sys/types.h>

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "engine/process/scoped_fd.h"

namespace engine {

// What a client hands the crash handler it starts: the client's process id,
// written as its decimal number.
struct CrashHandlerClientData {
  pid_t client_pid = 0;

  // std::nullopt unless |text| is a positive decimal process id and nothing
  // else.
  static std::optional<CrashHandlerClientData> Parse(std::string_view text);
  std::string ToString() const;
};

// Watches one process on a thread of its own and notes when it has ended.
// The client is not the handler's child, so its exit code cannot be read on
// Linux: the watcher records that it exited, not how. The process is held
// as a pidfd, so a reused pid is never mistaken for the client. Owned and
// driven by one thread; client_exited() may be read from any thread.
class CrashClientExitWatcher {
 public:
  CrashClientExitWatcher();
  CrashClientExitWatcher(const CrashClientExitWatcher&) = delete;
  CrashClientExitWatcher& operator=(const CrashClientExitWatcher&) = delete;
  // Stops watching.
  ~CrashClientExitWatcher();

  // Opens the process. False when it does not exist (any more) or cannot be
  // opened; the watcher then stays unusable.
  bool Initialize(pid_t client_pid);
  // Starts the watching thread. False when not initialised, already started
  // or the thread cannot start.
  bool StartWatching();
  // Ends the watching thread (without waiting for the client); a client that
  // had already ended by the call is noted before the thread ends. Safe to
  // call when not watching.
  void StopWatching();

  bool client_exited() const { return client_exited_.load(); }

 private:
  void Watch();

  ScopedFd pidfd_;
  ScopedFd stop_event_;
  std::thread thread_;
  std::atomic<bool> client_exited_{false};
};

}  // namespace engine

#endif  // ENGINE_CRASH_CRASH_CLIENT_EXIT_WATCHER_H_
