// The epoll message pump.
#include "engine/base/message_pump.h"

#include <errno.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <climits>
#include <cstdint>

#include "engine/base/check.h"
#include "engine/base/logging.h"
#include "engine/base/retry_on_eintr.h"

namespace engine {
namespace {

// The eventfd is told apart from watched descriptors by this key in the epoll
// data.
constexpr uint64_t kWakeKey = UINT64_MAX;

int TimeoutMilliseconds(TimeTicks delayed_run_time) {
  if (delayed_run_time.is_max())
    return -1;
  TimeDelta delay = delayed_run_time - TimeTicks::Now();
  if (!delay.is_positive())
    return 0;
  // Rounded up: waking a little early would only spin back to sleep.
  int64_t ms = delay.InMillisecondsRoundedUp();
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

// The pump whose Run() is innermost on this thread, if any.
thread_local MessagePump* t_running_pump = nullptr;

}  // namespace

MessagePump::WakeUp::WakeUp()
    : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      owner_(PlatformThread::CurrentId()) {
  CHECK(fd_ >= 0) << "eventfd: " << strerror(errno);
}

MessagePump::WakeUp::~WakeUp() {
  close(fd_);
}

void MessagePump::WakeUp::Signal() {
  if (PlatformThread::CurrentId() == owner_) {
    // The loop is awake (it is running this code): it only has to look at
    // its queue again before it sleeps.
    local_signal_ = true;
    return;
  }
  uint64_t one = 1;
  for (;;) {
    if (RetryOnEintr([&] { return write(fd_, &one, sizeof(one)); }) ==
        sizeof(one))
      return;
    if (errno != EAGAIN)
      return;
    // The counter is full (after some 2^64 wake-ups): empty it so the write can
    // make an edge.
    uint64_t value;
    (void)!read(fd_, &value, sizeof(value));
  }
}

MessagePump::MessagePump(MessagePumpType type)
    : type_(type), wake_up_(MakeRefCounted<WakeUp>()) {
  epoll_fd_ = epoll_create1(EPOLL_CLOEXEC);
  CHECK(epoll_fd_ >= 0) << "epoll_create1: " << strerror(errno);
  // Edge-triggered: every write to an eventfd wakes its waiters and so re-arms
  // the edge, which lets the pump skip reading the counter back (one system
  // call less per wake-up).
  struct epoll_event event = {};
  event.events = EPOLLIN | EPOLLET;
  event.data.u64 = kWakeKey;
  CHECK(epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, wake_up_->fd(), &event) == 0)
      << "epoll_ctl: " << strerror(errno);
}

MessagePump::~MessagePump() {
  DCHECK(!run_state_) << "MessagePump destroyed while running";
  // One watch at a time: telling a watcher may destroy others, which then
  // take themselves off the map (the weak pointers stay valid until the end).
  while (!watches_.empty()) {
    auto it = watches_.begin();
    int fd = it->first;
    bool readable = it->second.reader != nullptr;
    FdWatcher* watcher = readable ? it->second.reader : it->second.writer;
    StopWatchingFileDescriptor(
        fd, readable ? WatchMode::kReadable : WatchMode::kWritable);
    watcher->OnPumpDestroyed();
  }
  close(epoll_fd_);
}

// static
void MessagePump::ExpectEventSoon(int fd) {
  MessagePump* pump = t_running_pump;
  if (!pump)
    return;
  if (pump->spin_backoff_ > 0) {
    --pump->spin_backoff_;
    return;
  }
  pump->event_expected_ = true;
  pump->expected_fd_ = fd;
}

bool MessagePump::SpinForEvent(const RunState& state) {
  const TimeTicks give_up = TimeTicks::Now() + kSpinTime;
  const int fd = std::exchange(expected_fd_, -1);
  int reads = 0;
  do {
    if (fd >= 0) {
      // Looked up each time: a callback may have ended the watch.
      auto it = watches_.find(fd);
      if (it != watches_.end() && it->second.reader) {
        if (it->second.reader->ReadNow() || state.should_quit)
          return true;
        if (++reads < kSpinReadsPerPoll)
          continue;
        reads = 0;
      }
    }
    if (WaitAndDispatch(0) > 0 || state.should_quit)
      return true;
  } while (TimeTicks::Now() < give_up);
  spin_backoff_ = kSpinBackoff;
  return false;
}

void MessagePump::Run(Delegate* delegate) {
  RunState state;
  RunState* previous = run_state_;
  run_state_ = &state;
  MessagePump* previous_pump = std::exchange(t_running_pump, this);
  for (;;) {
    // From here on a wake-up means work DoWork may not have seen.
    woken_ = false;
    Delegate::NextWorkInfo next = delegate->DoWork();
    if (state.should_quit)
      break;
    // Watched descriptors get their turn between tasks too, so a busy loop
    // cannot starve them.
    if (!watches_.empty()) {
      WaitAndDispatch(0);
      if (state.should_quit)
        break;
    }
    // A wake-up taken from the eventfd (by the poll above, or by a loop nested
    // in a watcher's callback) is not reported again: a task posted after
    // DoWork last looked would wait for ever. Look again instead of sleeping.
    // So is a post from this thread itself, which writes no eventfd.
    if (next.is_immediate() || woken_ || wake_up_->TakeLocalSignal())
      continue;
    delegate->DoIdleWork();
    if (state.should_quit)
      break;
    if (wake_up_->TakeLocalSignal())
      continue;
    if (std::exchange(event_expected_, false) && !next.is_immediate()) {
      // What the spin dispatched may have posted work: look before sleeping.
      if (SpinForEvent(state)) {
        if (state.should_quit)
          break;
        continue;
      }
    }
    WaitAndDispatch(TimeoutMilliseconds(next.delayed_run_time));
    if (state.should_quit)
      break;
  }
  t_running_pump = previous_pump;
  run_state_ = previous;
}

void MessagePump::Quit() {
  DCHECK(run_state_) << "Quit() outside Run()";
  if (run_state_)
    run_state_->should_quit = true;
}

int MessagePump::WaitAndDispatch(int timeout_ms) {
  constexpr int kMaxEvents = 32;
  struct epoll_event events[kMaxEvents];
  int count = epoll_wait(epoll_fd_, events, kMaxEvents, timeout_ms);
  if (count < 0) {
    CHECK(errno == EINTR) << "epoll_wait: " << strerror(errno);
    return 0;
  }
  for (int i = 0; i < count; ++i) {
    if (events[i].data.u64 == kWakeKey) {
      woken_ = true;  // to look at the task queue before sleeping again
      continue;
    }
    int fd = static_cast<int>(events[i].data.u64);
    uint32_t ready = events[i].events;
    // Each callback may end any watch (or quit a nested loop), so look the
    // watch up afresh.
    constexpr uint32_t kReadReady =
        EPOLLIN | EPOLLPRI | EPOLLHUP | EPOLLRDHUP | EPOLLERR;
    constexpr uint32_t kWriteReady = EPOLLOUT | EPOLLHUP | EPOLLERR;
    if (ready & kReadReady) {
      auto it = watches_.find(fd);
      if (it != watches_.end() && it->second.reader)
        it->second.reader->OnFileDescriptorReady();
    }
    if (ready & kWriteReady) {
      auto it = watches_.find(fd);
      if (it != watches_.end() && it->second.writer)
        it->second.writer->OnFileDescriptorReady();
    }
  }
  return count;
}

bool MessagePump::UpdateEpoll(int fd, const Watch& watch, bool was_registered) {
  struct epoll_event event = {};
  event.data.u64 = static_cast<uint64_t>(fd);
  if (watch.reader)
    event.events |= EPOLLIN | EPOLLRDHUP;
  if (watch.writer)
    event.events |= EPOLLOUT;
  int op = !was_registered ? EPOLL_CTL_ADD
                           : (event.events ? EPOLL_CTL_MOD : EPOLL_CTL_DEL);
  if (epoll_ctl(epoll_fd_, op, fd, &event) == 0)
    return true;
  // The set may disagree with our map when a descriptor was closed (which drops
  // it from the set) and its number reused, or when a duplicate keeps an old
  // registration alive.
  if (op == EPOLL_CTL_MOD && errno == ENOENT &&
      epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &event) == 0) {
    return true;
  }
  if (op == EPOLL_CTL_ADD && errno == EEXIST &&
      epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, fd, &event) == 0) {
    return true;
  }
  // A descriptor closed before its watch ended has already left the epoll set.
  if (op == EPOLL_CTL_DEL && (errno == EBADF || errno == ENOENT))
    return true;
  LOG(ERROR) << "cannot watch file descriptor " << fd << ": "
             << strerror(errno);
  return false;
}

bool MessagePump::WatchFileDescriptor(int fd,
                                      WatchMode mode,
                                      FdWatcher* watcher) {
  CHECK(type_ == MessagePumpType::kIO)
      << "file descriptors are watched on IO threads only";
  CHECK(watcher);
  if (fd < 0) {
    LOG(ERROR) << "cannot watch file descriptor " << fd;
    return false;
  }
  auto it = watches_.find(fd);
  bool was_registered = it != watches_.end();
  Watch watch = was_registered ? it->second : Watch();
  FdWatcher*& slot = mode == WatchMode::kReadable ? watch.reader : watch.writer;
  CHECK(!slot) << "file descriptor " << fd
               << " already has a watcher for this mode";
  slot = watcher;
  if (!UpdateEpoll(fd, watch, was_registered))
    return false;
  watches_[fd] = watch;
  return true;
}

void MessagePump::StopWatchingFileDescriptor(int fd, WatchMode mode) {
  auto it = watches_.find(fd);
  if (it == watches_.end())
    return;
  Watch watch = it->second;
  (mode == WatchMode::kReadable ? watch.reader : watch.writer) = nullptr;
  UpdateEpoll(fd, watch, /*was_registered=*/true);
  if (!watch.reader && !watch.writer) {
    watches_.erase(it);
  } else {
    it->second = watch;
  }
}

}  // namespace engine
