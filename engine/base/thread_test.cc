// Threads: start, task runner identity, stop semantics (ready tasks run,
// delayed ones are dropped), restarting, and IO threads.
#include "engine/base/thread.h"

#include <atomic>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "engine/base/bind.h"
#include "engine/base/current_thread.h"
#include "engine/base/platform_thread.h"
#include "engine/base/waitable_event.h"

namespace engine {
namespace {

// Takes a Thread through its life: posted tasks run on the started thread, Stop() lets ready work
// finish and later posts are refused, a second start gives a different runner, and leaving scope
// stops the thread too. Tasks write their results through pointers to locals, so a test waits with
// FlushForTesting(), Stop() or destruction before it reads them.
TEST(ThreadTest, RunsTasksOnItsOwnThread) {
  Thread thread("worker");
  ASSERT_TRUE(thread.Start());
  EXPECT_TRUE(thread.IsRunning());
  EXPECT_FALSE(thread.task_runner()->BelongsToCurrentThread());
  PlatformThreadId ran_on = kInvalidThreadId;
  bool belongs = false;
  // Starts as the opposite of the expected value, so the final check fails if the task never wrote
  // it.
  bool is_io = true;
  thread.task_runner()->PostTask(
      FROM_HERE, BindOnce(
                     [](Thread* thread, PlatformThreadId* ran_on, bool* belongs,
                        bool* is_io) {
                       *ran_on = PlatformThread::CurrentId();
                       *belongs =
                           thread->task_runner()->BelongsToCurrentThread() &&
                           SingleThreadTaskRunner::GetCurrentDefault() ==
                               thread->task_runner();
                       *is_io = CurrentThread::IsIOThread();
                     },
                     &thread, &ran_on, &belongs, &is_io));
  thread.FlushForTesting();
  EXPECT_EQ(ran_on, thread.GetThreadId());
  EXPECT_NE(ran_on, PlatformThread::CurrentId());
  EXPECT_TRUE(belongs);
  EXPECT_FALSE(is_io);
}

// Counts destructions. Owned by a bound task through a unique_ptr, it shows when that task's state
// is freed, even if the task never ran.
struct DestroyCounter {
  explicit DestroyCounter(std::atomic<int>* count) : count(count) {}
  ~DestroyCounter() { count->fetch_add(1); }
  std::atomic<int>* count;
};

TEST(ThreadTest, StopRunsReadyTasksAndDropsDelayedOnes) {
  Thread thread("stopper");
  ASSERT_TRUE(thread.Start());
  // Held separately from the thread so that posting can still be tried after the stop.
  scoped_refptr<SingleThreadTaskRunner> runner = thread.task_runner();
  std::atomic<int> ran{0};
  std::atomic<int> destroyed{0};
  // Block the thread so everything below is queued when the stop request
  // arrives.
  WaitableEvent release;
  runner->PostTask(FROM_HERE,
                   BindOnce(&WaitableEvent::Wait, Unretained(&release)));
  for (int i = 0; i < 3; ++i) {
    runner->PostTask(
        FROM_HERE,
        BindOnce(
            [](std::atomic<int>* ran, scoped_refptr<SingleThreadTaskRunner> r) {
              ran->fetch_add(1);
              // Ready follow-ups posted while stopping still run.
              r->PostTask(
                  FROM_HERE,
                  BindOnce([](std::atomic<int>* ran) { ran->fetch_add(1); },
                           ran));
            },
            &ran, runner));
  }
  runner->PostDelayedTask(
      FROM_HERE,
      BindOnce([](std::atomic<int>* ran,
                  std::unique_ptr<DestroyCounter>) { ran->fetch_add(100); },
               &ran, std::make_unique<DestroyCounter>(&destroyed)),
      TimeDelta::FromDays(1));
  // Stop() posts its request behind the tasks above; let the blocker go from
  // another thread.
  std::thread releaser([&release] { release.Signal(); });
  // This call waits for the thread, so a Signal() placed after it here would never be reached
  // while the blocker waits. The totals below hold whether the signal or the stop request comes
  // first.
  thread.Stop();
  releaser.join();
  EXPECT_FALSE(thread.IsRunning());
  // Three ready tasks and one follow-up from each give 6; a delayed task that ran would make it
  // 106.
  EXPECT_EQ(ran.load(), 6);
  EXPECT_EQ(destroyed.load(), 1);  // the delayed task was destroyed, not run
  EXPECT_FALSE(runner->PostTask(FROM_HERE, BindOnce([] {})));
  thread.Stop();  // a second stop does nothing
}

TEST(ThreadTest, RestartsWithAFreshRunnerAndIOPump) {
  Thread thread("restart");
  ASSERT_TRUE(thread.Start());
  scoped_refptr<SingleThreadTaskRunner> first = thread.task_runner();
  thread.Stop();
  ASSERT_TRUE(
      thread.StartWithOptions({.message_pump_type = MessagePumpType::kIO}));
  // The old runner is still referenced by first, so its address cannot have been reused and the
  // inequality proves a new object.
  EXPECT_NE(thread.task_runner(), first);
  bool is_io = false;
  thread.task_runner()->PostTask(
      FROM_HERE,
      BindOnce([](bool* is_io) { *is_io = CurrentThread::IsIOThread(); },
               &is_io));
  thread.FlushForTesting();
  EXPECT_TRUE(is_io);
  // Restarting does not revive the old runner: it still refuses tasks.
  EXPECT_FALSE(first->PostTask(FROM_HERE, BindOnce([] {})));
}

TEST(ThreadTest, DestructorStops) {
  std::atomic<int> ran{0};
  {
    // The inner scope ends before the count is read, and ran is declared outside it so that it
    // outlives the task using it.
    Thread thread("scoped");
    ASSERT_TRUE(thread.Start());
    thread.task_runner()->PostTask(
        FROM_HERE,
        BindOnce([](std::atomic<int>* ran) { ran->fetch_add(1); }, &ran));
  }
  EXPECT_EQ(ran.load(), 1);
}

}  // namespace
}  // namespace engine
