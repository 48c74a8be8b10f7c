// Watching the crash handler's client process through a pidfd.
#include "engine/crash/crash_client_exit_watcher.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

#include "engine/base/logging.h"
#include "engine/base/retry_on_eintr.h"

namespace engine {

// static
std::optional<CrashHandlerClientData> CrashHandlerClientData::Parse(
    std::string_view text) {
  // The empty test comes first because text[0] is read right after it.
  if (text.empty() || text[0] == '+' || text[0] == '-')
    return std::nullopt;
  int64_t pid = 0;
  const char* end = text.data() + text.size();
  auto [ptr, error] = std::from_chars(text.data(), end, pid);
  // "5x" stops before the end and is refused. Parsing in 64 bits lets "99999999999" be read whole
  // and fail the range check, instead of being cut down by the cast to pid_t.
  if (error != std::errc() || ptr != end || pid <= 0 ||
      pid > std::numeric_limits<pid_t>::max()) {
    return std::nullopt;
  }
  return CrashHandlerClientData{static_cast<pid_t>(pid)};
}

std::string CrashHandlerClientData::ToString() const {
  return std::to_string(client_pid);
}

CrashClientExitWatcher::CrashClientExitWatcher() = default;

CrashClientExitWatcher::~CrashClientExitWatcher() {
  // Destroying a std::thread that is still joinable would terminate the process.
  StopWatching();
}

bool CrashClientExitWatcher::Initialize(pid_t client_pid) {
  if (pidfd_.is_valid() || client_pid <= 0)
    return false;
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, client_pid, 0));
  if (pidfd < 0)
    return false;
  pidfd_.reset(pidfd);
  return true;
}

bool CrashClientExitWatcher::StartWatching() {
  // A thread whose Watch() has returned stays joinable, so a restart is refused until
  // StopWatching() has joined it.
  if (!pidfd_.is_valid() || thread_.joinable())
    return false;
  // Each start gets a fresh counter at 0, so an earlier stop request cannot end the new thread.
  stop_event_.reset(eventfd(0, EFD_CLOEXEC));
  if (!stop_event_.is_valid())
    return false;
  try {
    thread_ = std::thread(&CrashClientExitWatcher::Watch, this);
  } catch (const std::system_error&) {
    stop_event_.reset();
    return false;
  }
  return true;
}

void CrashClientExitWatcher::StopWatching() {
  if (!thread_.joinable())
    return;
  uint64_t one = 1;
  // Makes the eventfd readable, which wakes the poll() in Watch().
  ssize_t written = write(stop_event_.get(), &one, sizeof(one));
  (void)written;  // an eventfd write of 1 cannot fail short of overflow
  // Join before closing: the thread may still be polling this descriptor.
  thread_.join();
  stop_event_.reset();
}

void CrashClientExitWatcher::Watch() {
  struct pollfd fds[2] = {{pidfd_.get(), POLLIN, 0},
                          {stop_event_.get(), POLLIN, 0}};
  for (;;) {
    int ready = RetryOnEintr([&] { return poll(fds, 2, -1); });
    if (ready < 0) {
      LOG(ERROR) << "Watching the crash client failed: errno " << errno;
      return;
    }
    // Checked before the stop event, so when both are ready the client's end is still recorded.
    if (fds[0].revents != 0) {
      client_exited_.store(true);
      return;
    }
    if (fds[1].revents != 0)
      return;
  }
}

}  // namespace engine
