// Run loops on a single-thread executor: idle draining, nesting, non-nestable
// tasks, delayed ordering, quitting from other threads, weak receivers and task
// observers.
#include "engine/base/run_loop.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/bind.h"
#include "engine/base/current_thread.h"
#include "engine/base/single_thread_task_executor.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/base/task_observer.h"
#include "engine/base/test/task_environment.h"
#include "engine/base/thread.h"
#include "engine/base/weak_ptr.h"

namespace engine {
namespace {

// Checks the order in which tasks run by having each one append a name to log_, then comparing the
// whole log once the loop returns. Tasks posted from the test body stay queued until a RunLoop
// runs, so a case can set up its full queue first and the expected order does not depend on
// timing. Cases that need delays or a second thread end through a quit closure, the others mostly
// by draining to idle. The last test stands apart from the fixture because it creates and destroys
// its own executor.
class RunLoopTest : public testing::Test {
  // Public: the lambdas below reach in through a pointer to the fixture.
 public:
  scoped_refptr<SingleThreadTaskRunner> runner() {
    return SingleThreadTaskRunner::GetCurrentDefault();
  }
  // A task that appends `name` to the log.
  OnceClosure Log(std::string name) {
    return BindOnce([](std::vector<std::string>* log,
                       const std::string& name) { log->push_back(name); },
                    &log_, std::move(name));
  }

  // Supplies the executor that the RunLoop constructor insists on, so it has to exist before a
  // test creates a loop.
  test::TaskEnvironment task_environment_;
  std::vector<std::string> log_;
};

TEST_F(RunLoopTest, RunUntilIdleDrainsPostedAndZeroDelayTasks) {
  runner()->PostTask(FROM_HERE, Log("a"));
  runner()->PostDelayedTask(FROM_HERE, Log("zero"), TimeDelta());
  // A delay of zero or less makes a task ready at once, and it keeps its place in posting order.
  runner()->PostDelayedTask(FROM_HERE, Log("negative"),
                            TimeDelta::FromSeconds(-1));
  runner()->PostDelayedTask(FROM_HERE, Log("later"), TimeDelta::FromDays(1));
  // A task posting more work: the follow-up is ready too, so it runs in the
  // same drain.
  runner()->PostTask(FROM_HERE, BindOnce(
                                    [](RunLoopTest* test) {
                                      test->runner()->PostTask(
                                          FROM_HERE, test->Log("chained"));
                                    },
                                    Unretained(this)));
  // Each drain uses a fresh temporary, since Run() fails a CHECK when called twice on the same
  // loop.
  RunLoop().RunUntilIdle();
  EXPECT_EQ(log_,
            (std::vector<std::string>{"a", "zero", "negative", "chained"}));
  EXPECT_TRUE(CurrentThread::IsIdleForTesting());  // "later" is not due
  // The second drain finds only the task due in a day, so the log stays at four entries.
  RunLoop().RunUntilIdle();
  EXPECT_EQ(log_.size(), 4u);
}

TEST_F(RunLoopTest, DelayedTasksRunByDueTimeThenPostingOrder) {
  // Posted out of due order so that the log shows sorting by due time: 10, 10, 20, 30. The two 10
  // ms tasks tie and must keep their posting order.
  runner()->PostDelayedTask(FROM_HERE, Log("30ms"),
                            TimeDelta::FromMilliseconds(30));
  runner()->PostDelayedTask(FROM_HERE, Log("10ms-first"),
                            TimeDelta::FromMilliseconds(10));
  runner()->PostDelayedTask(FROM_HERE, Log("20ms"),
                            TimeDelta::FromMilliseconds(20));
  runner()->PostDelayedTask(FROM_HERE, Log("10ms-second"),
                            TimeDelta::FromMilliseconds(10));
  RunLoop run_loop;
  // Taken before the quit task is posted, so its 40 ms start no earlier than this and the elapsed
  // time cannot come out shorter.
  TimeTicks start = TimeTicks::Now();
  // Due after the four logging tasks, so all of them have run when the loop quits.
  runner()->PostDelayedTask(FROM_HERE, run_loop.QuitClosure(),
                            TimeDelta::FromMilliseconds(40));
  run_loop.Run();
  EXPECT_EQ(log_, (std::vector<std::string>{"10ms-first", "10ms-second", "20ms",
                                            "30ms"}));
  // Never early (a lower bound only; how late depends on the machine's load).
  EXPECT_GE(TimeTicks::Now() - start, TimeDelta::FromMilliseconds(40));
}

TEST_F(RunLoopTest, NestedLoopDefersNonNestableTasksToTheOuterLoop) {
  RunLoop outer;
  runner()->PostTask(
      FROM_HERE, BindOnce(
                     [](RunLoopTest* test) {
                       test->log_.push_back("outer task");
                       test->runner()->PostNonNestableTask(
                           FROM_HERE, test->Log("non-nestable"));
                       test->runner()->PostTask(FROM_HERE,
                                                test->Log("nestable"));
                       EXPECT_FALSE(RunLoop::IsNestedOnCurrentThread());
                       // Shares the thread's delegate with outer. While it runs the stack holds
                       // two loops, which is why the nested check is false just above and true in
                       // the task below.
                       RunLoop nested;
                       test->runner()->PostTask(
                           FROM_HERE, BindOnce([] {
                             EXPECT_TRUE(RunLoop::IsNestedOnCurrentThread());
                           }));
                       nested.RunUntilIdle();
                       test->log_.push_back("nested done");
                     },
                     Unretained(this)));
  runner()->PostTask(FROM_HERE, Log("after"));
  // This runs inside the nested loop, where it only sets outer's idle flag. The nested loop stops
  // on its own flag; outer then runs the non-nestable task, finds nothing ready and stops.
  runner()->PostTask(FROM_HERE, outer.QuitWhenIdleClosure());
  outer.Run();
  // The nested loop runs whatever is ready ("after" was queued first) except
  // the non-nestable task, which waits for the outer loop.
  EXPECT_EQ(log_, (std::vector<std::string>{"outer task", "after", "nestable",
                                            "nested done", "non-nestable"}));
}

TEST_F(RunLoopTest, QuitBeforeRunAndQuittingAnOuterLoopFromInside) {
  RunLoop early;
  // The loop is not running yet, so this only sets quit_called_, which Run() tests before it
  // starts the delegate.
  early.Quit();
  early.Run();  // returns at once

  // Quitting an outer loop from inside a nested one: the outer returns as soon
  // as the nested one does, before running anything else.
  RunLoop outer;
  runner()->PostTask(
      FROM_HERE,
      BindOnce(
          [](RunLoop* outer, RunLoopTest* test) {
            RunLoop inner;
            test->runner()->PostTask(
                FROM_HERE,
                BindOnce(
                    [](RunLoop* outer, RunLoop* inner, RunLoopTest* test) {
                      // outer is not on top of the stack, so this call records the request and
                      // stops nothing.
                      outer->Quit();
                      test->log_.push_back("outer quit requested");
                      // This one stops the delegate. As inner.Run() pops its loop it sees outer's
                      // recorded request and quits the delegate again, now for outer.
                      inner->Quit();
                    },
                    outer, &inner, test));
            inner.Run();
            test->log_.push_back("inner returned");
            // Posted after outer has been told to quit, so it stays queued until the separate
            // drain below.
            test->runner()->PostTask(FROM_HERE, test->Log("left for later"));
          },
          &outer, Unretained(this)));
  outer.Run();
  EXPECT_EQ(log_, (std::vector<std::string>{"outer quit requested",
                                            "inner returned"}));
  RunLoop().RunUntilIdle();
  EXPECT_EQ(log_.back(), "left for later");
}

TEST_F(RunLoopTest, QuitCurrentWhenIdleStopsTheInnermostLoop) {
  RunLoop::QuitCurrentWhenIdle();  // no loop running: nothing happens
  RunLoop run_loop;
  // Sets the idle flag on run_loop, the innermost loop. The next task is already queued, so the
  // loop is not idle yet and runs it before stopping.
  runner()->PostTask(FROM_HERE,
                     BindOnce([] { RunLoop::QuitCurrentWhenIdle(); }));
  runner()->PostTask(FROM_HERE, Log("still ready"));
  run_loop.Run();  // returns once "still ready" has run
  EXPECT_EQ(log_, (std::vector<std::string>{"still ready"}));
}

TEST_F(RunLoopTest, QuitClosureWorksFromOtherThreads) {
  for (bool when_idle : {false, true}) {
    // Made anew for each variant, because a loop runs only once.
    RunLoop run_loop;
    RepeatingClosure quit =
        when_idle ? run_loop.QuitWhenIdleClosure() : run_loop.QuitClosure();
    Thread thread("quitter");
    ASSERT_TRUE(thread.Start());
    // On the other thread the closure finds that it is not on the loop's thread and posts the quit
    // back. If that happens before Run() starts, the quit waits in the queue and is handled then.
    thread.task_runner()->PostTask(FROM_HERE, quit);
    run_loop.Run();  // returns only because the other thread quit it
    thread.Stop();
  }
  // A quit closure that outlives its loop does nothing.
  RepeatingClosure stale;
  {
    RunLoop gone;
    stale = gone.QuitClosure();
  }
  // The runner belongs to this thread, so the closure runs directly, and the dead weak pointer
  // turns the bound Quit() into a no-op.
  stale.Run();
  RunLoop().RunUntilIdle();
}

// A target for tasks bound through a weak pointer, which does not keep the object alive.
class Receiver {
 public:
  void Record(std::vector<std::string>* log) { log->push_back("receiver ran"); }
  WeakPtr<Receiver> GetWeakPtr() { return weak_factory_.GetWeakPtr(); }

 private:
  WeakPtrFactory<Receiver> weak_factory_{this};
};

TEST_F(RunLoopTest, TaskBoundToDestroyedReceiverIsDropped) {
  auto alive = std::make_unique<Receiver>();
  auto gone = std::make_unique<Receiver>();
  runner()->PostTask(FROM_HERE,
                     BindOnce(&Receiver::Record, alive->GetWeakPtr(), &log_));
  runner()->PostTask(FROM_HERE,
                     BindOnce(&Receiver::Record, gone->GetWeakPtr(), &log_));
  // Destroyed after posting but before the drain: its task is still queued, yet only the living
  // receiver writes to the log.
  gone.reset();
  RunLoop().RunUntilIdle();
  EXPECT_EQ(log_, (std::vector<std::string>{"receiver ran"}));
}

// Notes whether the task's closure is still set at each callback, which shows when the closure is
// consumed.
class RecordingObserver : public TaskObserver {
 public:
  void WillProcessTask(const PendingTask& task) override {
    events.push_back(std::string("will ") +
                     (task.task.is_null() ? "null" : "task"));
  }
  void DidProcessTask(const PendingTask& task) override {
    events.push_back(std::string("did ") +
                     (task.task.is_null() ? "null" : "task"));
  }
  std::vector<std::string> events;
};

TEST_F(RunLoopTest, TaskObserversSeeEachTaskBeforeAndAfter) {
  RecordingObserver observer;
  CurrentThread::AddTaskObserver(&observer);
  runner()->PostTask(FROM_HERE, BindOnce(
                                    [](RecordingObserver* observer) {
                                      observer->events.push_back("run");
                                    },
                                    &observer));
  RunLoop().RunUntilIdle();
  // The observer is a local that is registered by address, so it is removed before it goes out of
  // scope; the later task must add no events.
  CurrentThread::RemoveTaskObserver(&observer);
  runner()->PostTask(FROM_HERE, Log("unobserved"));
  RunLoop().RunUntilIdle();
  // The closure is gone by the second callback, hence "did null" after "will task".
  EXPECT_EQ(observer.events,
            (std::vector<std::string>{"will task", "run", "did null"}));
}

TEST(SingleThreadTaskExecutorTest,
     LeftoverTasksAreDestroyedAndLaterPostsRefused) {
  // Declared outside the block so that this reference outlives the executor and can be used to
  // post afterwards.
  scoped_refptr<SingleThreadTaskRunner> runner;
  bool ran = false;
  bool destroyed = false;
  // Reports its own destruction, which shows that the arguments bound to a task are freed even
  // though the task never runs.
  struct Marker {
    explicit Marker(bool* destroyed) : destroyed(destroyed) {}
    ~Marker() { *destroyed = true; }
    bool* destroyed;
  };
  {
    // No loop runs in this block, so both tasks are still queued when the executor is destroyed.
    SingleThreadTaskExecutor executor;
    runner = executor.task_runner();
    EXPECT_TRUE(runner->BelongsToCurrentThread());
    EXPECT_EQ(SingleThreadTaskRunner::GetCurrentDefault(), runner);
    EXPECT_EQ(SequencedTaskRunner::GetCurrentDefault(), runner);
    EXPECT_TRUE(runner->PostTask(
        FROM_HERE,
        BindOnce([](bool* ran, std::unique_ptr<Marker>) { *ran = true; }, &ran,
                 std::make_unique<Marker>(&destroyed))));
    // A leftover whose destruction posts again: the post is refused, nothing
    // hangs.
    struct Reposter {
      ~Reposter() {
        // Reached while the leftover tasks are being destroyed, so posting must already be refused
        // at that point.
        EXPECT_FALSE(runner->PostTask(FROM_HERE, BindOnce([] {})));
      }
      scoped_refptr<SingleThreadTaskRunner> runner;
    };
    auto reposter = std::make_unique<Reposter>();
    reposter->runner = runner;
    runner->PostTask(FROM_HERE, BindOnce([](std::unique_ptr<Reposter>) {},
                                         std::move(reposter)));
  }
  EXPECT_FALSE(ran);
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(SingleThreadTaskRunner::HasCurrentDefault());
  EXPECT_FALSE(runner->PostTask(FROM_HERE, BindOnce([] {})));
}

}  // namespace
}  // namespace engine
