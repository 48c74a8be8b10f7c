// MessagePump: the sleeping and waking half of a thread's run loop, on epoll.
// It asks its delegate for work, and when there is none it sleeps in epoll_wait
// until the next delayed task is due, a task is posted from elsewhere (an
// eventfd is written) or, on an IO pump, a watched descriptor is ready. It
// never busy-waits.
//
// Threading: owned by one thread's executor and run only on that thread. Other
// threads wake it through its WakeUp, which they may keep and signal even after
// the pump is gone (then nobody listens).
#ifndef ENGINE_BASE_MESSAGE_PUMP_H_
#define ENGINE_BASE_MESSAGE_PUMP_H_

#include <unordered_map>
#include <utility>

#include "engine/base/message_pump_type.h"
#include "engine/base/platform_thread.h"
#include "engine/base/ref_counted.h"
#include "engine/base/time.h"
#include "engine/base/weak_ptr.h"

namespace engine {

class MessagePump {
 public:
  class Delegate {
   public:
    // Null delayed_run_time: more work is ready now. Otherwise when the next
    // delayed task is due (TimeTicks::Max() for never).
    struct NextWorkInfo {
      TimeTicks delayed_run_time;
      bool is_immediate() const { return delayed_run_time.is_null(); }
    };

    // Runs at most one task and says when there is more.
    virtual NextWorkInfo DoWork() = 0;
    // Called before sleeping; may quit the loop.
    virtual void DoIdleWork() = 0;

   protected:
    virtual ~Delegate() = default;
  };

  // Told when a watched descriptor is ready (level-triggered: again and again
  // until it is drained or the watch ends). Readiness may be stale by the time
  // it is delivered, so watched descriptors should be non-blocking.
  class FdWatcher {
   public:
    virtual void OnFileDescriptorReady() = 0;
    // Reads what the descriptor holds now, as OnFileDescriptorReady would,
    // and says whether anything came (bytes, an end or an error): how a pump
    // that expects an answer on this descriptor polls it without asking
    // epoll first. A watcher that cannot tell returns false and is polled
    // through epoll.
    virtual bool ReadNow() { return false; }
    // The pump is being destroyed with the watch still on (the thread's
    // executor goes first): the watch is over. The watcher may be destroyed
    // from here.
    virtual void OnPumpDestroyed() {}

   protected:
    virtual ~FdWatcher() = default;
  };

  enum class WatchMode { kReadable, kWritable };

  explicit MessagePump(MessagePumpType type);
  MessagePump(const MessagePump&) = delete;
  MessagePump& operator=(const MessagePump&) = delete;
  ~MessagePump();

  MessagePumpType type() const { return type_; }
  // Lets watch controllers outlive the pump safely.
  WeakPtr<MessagePump> GetWeakPtr() { return weak_factory_.GetWeakPtr(); }

  // Runs until Quit() is called from inside (nests: each Run has its own quit
  // flag).
  void Run(Delegate* delegate);
  // Makes the innermost Run() return once the current step is done. Loop thread
  // only.
  void Quit();
  // The pump's wake-up eventfd, shared so that posting threads can signal it
  // without a lock and without keeping the pump alive.
  class WakeUp : public RefCountedThreadSafe<WakeUp> {
   public:
    WakeUp();
    WakeUp(const WakeUp&) = delete;
    WakeUp& operator=(const WakeUp&) = delete;

    // Wakes the pump if it sleeps or is about to. Any thread. On the pump's
    // own thread (a task or a watcher posting to its own loop) it costs no
    // system call: it marks the wake-up, which Run() looks at before it
    // sleeps.
    void Signal();
    int fd() const { return fd_; }

   private:
    friend class RefCountedThreadSafe<WakeUp>;
    friend class MessagePump;
    ~WakeUp();
    // Loop thread: whether a signal came from the loop's own thread since the
    // last call.
    bool TakeLocalSignal() { return std::exchange(local_signal_, false); }

    int fd_;
    // The thread that made the pump, the one that runs it.
    const PlatformThreadId owner_;
    // Written and read on owner_ only.
    bool local_signal_ = false;
  };

  const scoped_refptr<WakeUp>& wake_up() const { return wake_up_; }

  // Loop thread: something this thread just sent will likely be answered
  // within microseconds, on a descriptor this pump watches (a message on a
  // channel the thread reads itself). Before the running pump next sleeps it
  // polls for at most kSpinTime, so the answer finds the thread still on its
  // CPU instead of paying for a sleep and a wake-up. A spin that found
  // nothing makes the next kSpinBackoff hints count for nothing, so a peer
  // that does not answer quickly costs little; no hint, no spin. Nothing
  // happens when no pump runs on this thread.
  // With `fd`, the descriptor the answer comes on: the spin reads it directly
  // through its reader's ReadNow() (one system call finds and takes the
  // answer) and asks epoll for everything else every kSpinReadsPerPoll reads.
  static void ExpectEventSoon(int fd = -1);
  static constexpr TimeDelta kSpinTime = TimeDelta::FromMicroseconds(50);
  static constexpr int kSpinBackoff = 8;
  static constexpr int kSpinReadsPerPoll = 4;

  // Starts telling `watcher` when `fd` is ready in `mode` (one watcher per
  // descriptor and mode; a second one is a programming error). Returns false,
  // logging the reason, when the descriptor cannot be watched (closed, or a
  // kind epoll refuses such as a regular file). IO pumps only; loop thread
  // only.
  bool WatchFileDescriptor(int fd, WatchMode mode, FdWatcher* watcher);
  void StopWatchingFileDescriptor(int fd, WatchMode mode);

 private:
  struct RunState {
    bool should_quit = false;
  };
  struct Watch {
    FdWatcher* reader = nullptr;
    FdWatcher* writer = nullptr;
  };

  // Waits for at most `timeout_ms` (-1: forever) and dispatches what is ready.
  // Returns the number of ready events (the wake-up among them).
  int WaitAndDispatch(int timeout_ms);
  // Polls until an event arrives (true) or kSpinTime has passed (false); see
  // ExpectEventSoon().
  bool SpinForEvent(const RunState& state);
  bool UpdateEpoll(int fd, const Watch& watch, bool was_registered);

  const MessagePumpType type_;
  int epoll_fd_ = -1;
  const scoped_refptr<WakeUp> wake_up_;
  RunState* run_state_ = nullptr;
  // Set when a wait took a wake-up off the eventfd (edge-triggered, so it is
  // reported once); cleared before each DoWork. While set, Run() does not
  // sleep: the task that was posted may still be queued.
  bool woken_ = false;
  // See ExpectEventSoon(): a hint since the pump last slept, and how many
  // hints are still to be ignored after a spin that found nothing.
  bool event_expected_ = false;
  int spin_backoff_ = 0;
  // The descriptor of the last hint (-1: none given).
  int expected_fd_ = -1;
  std::unordered_map<int, Watch> watches_;
  WeakPtrFactory<MessagePump> weak_factory_{this};
};

}  // namespace engine

#endif  // ENGINE_BASE_MESSAGE_PUMP_H_
