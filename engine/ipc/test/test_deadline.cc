// The run-loop deadline and the watchdog of the two-process IPC tests.
#include "engine/ipc/test/test_deadline.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "engine/base/bind.h"
#include "engine/base/location.h"
#include "engine/base/run_loop.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/base/test/run_loop_deadline.h"
#include "engine/process/child_process.h"
#include "gtest/gtest.h"

namespace engine::ipc::test {

bool RunLoopWithDeadline(RunLoop& loop, TimeDelta deadline) {
  if (engine::test::RunLoopUntilQuitOrDeadline(loop, deadline))
    return true;
  // ADD_FAILURE records the failure without leaving the test, so the caller must check the result
  // and stop by itself.
  ADD_FAILURE() << "gave up waiting after " << deadline.InSeconds() << " s";
  return false;
}

TestWatchdog::TestWatchdog(TimeDelta deadline)
    : thread_(&TestWatchdog::Guard, this, deadline) {}

TestWatchdog::~TestWatchdog() {
  // Ends whichever of Guard's two waits is in progress; the join then ensures that Guard has
  // finished with the members.
  disarmed_.Signal();
  thread_.join();
}

void TestWatchdog::Watch(const ChildProcess& child) {
  // A child that is not valid, or whose pidfd cannot be duplicated, is simply not watched.
  int fd = child.is_valid() ? fcntl(child.pidfd(), F_DUPFD_CLOEXEC, 0) : -1;
  if (fd < 0)
    return;
  std::lock_guard<std::mutex> hold(lock_);
  pidfds_.emplace_back(fd);
}

// Waits twice on the same event: by default the children are killed after 60 s, and the process
// aborts 30 s later.
void TestWatchdog::Guard(TimeDelta deadline) {
  if (disarmed_.TimedWait(deadline))
    return;
  ADD_FAILURE() << "the test is still waiting after " << deadline.InSeconds()
                << " s: killing its children";
  {
    // The test's thread may be adding a child in Watch at this moment.
    std::lock_guard<std::mutex> hold(lock_);
    for (const ScopedFd& pidfd : pidfds_)
      syscall(SYS_pidfd_send_signal, pidfd.get(), SIGKILL, nullptr, 0);
  }
  if (disarmed_.TimedWait(kAbortGrace))
    return;
  fprintf(stderr, "%s still hangs %d s after its deadline: aborting\n",
          testing::UnitTest::GetInstance()->current_test_info()
              ? testing::UnitTest::GetInstance()->current_test_info()->name()
              : "the test",
          int(kAbortGrace.InSeconds()));
  abort();
}

}  // namespace engine::ipc::test
