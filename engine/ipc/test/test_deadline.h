// Deadlines for the two-process IPC tests, so that a wait which would hang
// fails the test instead: a run loop that gives up at a deadline, and a
// watchdog for the waits that cannot time out by themselves (sync calls,
// joining a thread).
#ifndef ENGINE_IPC_TEST_TEST_DEADLINE_H_
#define ENGINE_IPC_TEST_TEST_DEADLINE_H_

#include <mutex>
#include <thread>
#include <vector>

#include "engine/base/time.h"
#include "engine/base/waitable_event.h"
#include "engine/process/scoped_fd.h"

namespace engine {
class ChildProcess;
class RunLoop;
}  // namespace engine

namespace engine::ipc::test {

// How long one wait, one test or one child may take. Generous: a loaded
// machine may be slow to start a sanitised child.
inline constexpr TimeDelta kTestDeadline = TimeDelta::FromSeconds(60);
inline constexpr int kTestDeadlineMs = int(kTestDeadline.InMilliseconds());

// Runs `loop` (on the current thread) until it quits or `deadline` has passed.
// At the deadline the loop is quit and the test fails; returns whether the loop
// quit by itself.
[[nodiscard]] bool RunLoopWithDeadline(RunLoop& loop,
                                       TimeDelta deadline = kTestDeadline);

// Guards one test: still armed at its deadline, it fails the test and kills
// the children it watches, which ends every wait on them (a sync call to a
// child then fails with a disconnect). Still armed `kAbortGrace` later (a wait
// that no child ends, such as a thread that never stops), it aborts the
// process with a message. Disarmed when destroyed.
//
// Threading: create, Watch() and destroy on the test's thread; the deadline
// runs on a thread of its own.
class TestWatchdog {
 public:
  static constexpr TimeDelta kAbortGrace = TimeDelta::FromSeconds(30);

  explicit TestWatchdog(TimeDelta deadline = kTestDeadline);
  TestWatchdog(const TestWatchdog&) = delete;
  TestWatchdog& operator=(const TestWatchdog&) = delete;
  ~TestWatchdog();

  // Kills `child` at the deadline (through a duplicate of its pidfd, so a
  // child reaped meanwhile is never confused with a process that took its pid).
  void Watch(const ChildProcess& child);

 private:
  void Guard(TimeDelta deadline);

  WaitableEvent disarmed_;
  std::mutex lock_;
  std::vector<ScopedFd> pidfds_;  // guarded by lock_
  std::thread thread_;
};

}  // namespace engine::ipc::test

#endif  // ENGINE_IPC_TEST_TEST_DEADLINE_H_
