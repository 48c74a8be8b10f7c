// WaitableEvent on a mutex and a condition variable (steady clock for
// time-outs).
#include "engine/base/waitable_event.h"

#include <algorithm>
#include <chrono>

namespace engine {

// Keeps one flag under a mutex; Signal() sets it and waiters sleep on the condition variable until
// they see it set. Under kAutomatic, whoever observes the flag also clears it within the same
// lock, so one signal satisfies one observer.
WaitableEvent::WaitableEvent(ResetPolicy reset_policy,
                             InitialState initial_state)
    : reset_policy_(reset_policy),
      signaled_(initial_state == InitialState::kSignaled) {}

WaitableEvent::~WaitableEvent() = default;

void WaitableEvent::Signal() {
  std::lock_guard<std::mutex> hold(lock_);
  signaled_ = true;
  if (reset_policy_ == ResetPolicy::kAutomatic) {
    // Only one waiter could take the flag, so waking more is pointless.
    signalled_.notify_one();
  } else {
    signalled_.notify_all();
  }
}

void WaitableEvent::Reset() {
  std::lock_guard<std::mutex> hold(lock_);
  signaled_ = false;
}

bool WaitableEvent::IsSignaled() {
  std::lock_guard<std::mutex> hold(lock_);
  bool was_signaled = signaled_;
  // Asking consumes the signal, like a successful wait.
  if (reset_policy_ == ResetPolicy::kAutomatic)
    signaled_ = false;
  return was_signaled;
}

void WaitableEvent::Wait() {
  TimedWait(TimeDelta::Max());
}

bool WaitableEvent::TimedWait(TimeDelta timeout) {
  std::unique_lock<std::mutex> hold(lock_);
  if (timeout.is_max()) {
    // The predicate covers spurious wakeups and signals sent before the wait began.
    signalled_.wait(hold, [this] { return signaled_; });
  } else {
    // Capped so the deadline cannot overflow the clock's nanosecond count.
    TimeDelta capped =
        std::clamp(timeout, TimeDelta(), TimeDelta::FromDays(365));
    // A negative timeout was clamped to zero, so it just tests the flag.
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::microseconds(capped.InMicroseconds());
    if (!signalled_.wait_until(hold, deadline, [this] { return signaled_; }))
      return false;
  }
  if (reset_policy_ == ResetPolicy::kAutomatic)
    signaled_ = false;
  return true;
}

}  // namespace engine
