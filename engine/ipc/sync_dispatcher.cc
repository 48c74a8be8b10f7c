// Waiting for sync responses while serving incoming sync requests.
#include "engine/ipc/sync_dispatcher.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>

namespace engine::ipc {

namespace {
thread_local scoped_refptr<SyncDispatcher> t_dispatcher;
}  // namespace

// static
scoped_refptr<SyncDispatcher> SyncDispatcher::ForCurrentThread() {
  if (!t_dispatcher)
    t_dispatcher = scoped_refptr<SyncDispatcher>(new SyncDispatcher());
  return t_dispatcher;
}

SyncDispatcher::SyncDispatcher()
    : wake_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

SyncDispatcher::~SyncDispatcher() {
  if (wake_fd_ >= 0)
    close(wake_fd_);
}

void SyncDispatcher::WakeLocked() {
  wake_.notify_all();
  if (pollers_ > 0) {
    uint64_t one = 1;
    (void)!write(wake_fd_, &one, sizeof(one));
  }
}

void SyncDispatcher::Add(scoped_refptr<Request> request) {
  std::lock_guard<std::mutex> hold(lock_);
  requests_.push_back(std::move(request));
  WakeLocked();
}

void SyncDispatcher::RunIfUnclaimed(const scoped_refptr<Request>& request) {
  OnceClosure run;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (request->claimed_)
      return;
    request->claimed_ = true;
    run = std::move(request->run_);
    auto it = std::find(requests_.begin(), requests_.end(), request);
    if (it != requests_.end())
      requests_.erase(it);
  }
  std::move(run).Run();
}

void SyncDispatcher::Complete(Waiter* waiter) {
  // The waiter may return and go away as soon as the lock is released.
  std::lock_guard<std::mutex> hold(lock_);
  waiter->done = true;
  WakeLocked();
}

void SyncDispatcher::Wait(Waiter* waiter, SyncReadSource* source) {
  // Whether the last read found another thread reading: then only a wake ends
  // the next wait (polling the socket would spin until that thread is done).
  bool source_busy = false;
  for (;;) {
    // Asked outside the lock (the source takes its own).
    int read_fd =
        source && wake_fd_ >= 0 && !source_busy ? source->WaitFd() : -1;
    source_busy = false;
    OnceClosure run;
    {
      std::unique_lock<std::mutex> hold(lock_);
      if (read_fd < 0) {
        wake_.wait(hold, [&] { return waiter->done || !requests_.empty(); });
      }
      if (waiter->done)
        return;
      if (!requests_.empty()) {
        scoped_refptr<Request> request = std::move(requests_.front());
        requests_.pop_front();
        request->claimed_ = true;
        run = std::move(request->run_);
      } else {
        ++pollers_;  // from here on, a wake writes wake_fd_
      }
    }
    if (run) {
      // Outside the lock: the request's handler may send, close ends or make
      // a sync call of its own.
      std::move(run).Run();
      continue;
    }
    pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {read_fd, POLLIN, 0}};
    int ready = poll(fds, read_fd >= 0 ? 2 : 1, -1);
    {
      std::lock_guard<std::mutex> hold(lock_);
      --pollers_;
    }
    if (ready <= 0)
      continue;  // EINTR: look again
    if (fds[0].revents) {
      uint64_t count;
      (void)!read(wake_fd_, &count, sizeof(count));
    }
    // A descriptor closed and reused meanwhile costs a spurious read attempt
    // at most: the source reads only its own live socket.
    if (read_fd >= 0 && fds[1].revents)
      source_busy = !source->ReadForWaiter();
  }
}

}  // namespace engine::ipc
