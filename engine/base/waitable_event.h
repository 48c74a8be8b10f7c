// WaitableEvent: a flag one thread waits on and another signals. With
// ResetPolicy::kAutomatic a successful wait clears the flag (one waiter wakes
// per signal); with kManual it stays set until Reset(). All methods are
// thread-safe. Waiting blocks the thread: do it only where blocking is allowed
// (tests, worker threads, shutdown).
#ifndef ENGINE_BASE_WAITABLE_EVENT_H_
#define ENGINE_BASE_WAITABLE_EVENT_H_

#include <condition_variable>
#include <mutex>

#include "engine/base/time.h"

namespace engine {

class WaitableEvent {
 public:
  enum class ResetPolicy { kManual, kAutomatic };
  enum class InitialState { kNotSignaled, kSignaled };

  explicit WaitableEvent(
      ResetPolicy reset_policy = ResetPolicy::kManual,
      InitialState initial_state = InitialState::kNotSignaled);
  WaitableEvent(const WaitableEvent&) = delete;
  WaitableEvent& operator=(const WaitableEvent&) = delete;
  ~WaitableEvent();

  void Signal();
  void Reset();
  bool IsSignaled();
  void Wait();
  // Returns whether the event was signalled before `timeout` passed.
  bool TimedWait(TimeDelta timeout);

 private:
  const ResetPolicy reset_policy_;
  std::mutex lock_;
  std::condition_variable signalled_;
  bool signaled_;
};

}  // namespace engine

#endif  // ENGINE_BASE_WAITABLE_EVENT_H_
