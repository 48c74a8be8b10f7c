// The thread pool: replies come home, sequences keep order and identity,
// may-block traits decide whether blocking is allowed, delayed tasks wait, and
// shutdown keeps only the tasks that must not be lost.
#include "engine/base/thread_pool.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/bind.h"
#include "engine/base/platform_thread.h"
#include "engine/base/run_loop.h"
#include "engine/base/sequenced_task_runner.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/base/test/task_environment.h"
#include "engine/base/thread_restrictions.h"
#include "engine/base/waitable_event.h"
#include "engine/base/weak_ptr.h"

namespace engine {
namespace {

class ThreadPoolTest : public testing::Test {
 protected:
  test::TaskEnvironment task_environment_;
};

TEST_F(ThreadPoolTest, ReplyRunsOnThePostingSequence) {
  // From the main thread.
  PlatformThreadId task_thread = kInvalidThreadId;
  PlatformThreadId reply_thread = kInvalidThreadId;
  ThreadPool::PostTaskAndReply(
      FROM_HERE, {MayBlock()},
      BindOnce([](PlatformThreadId* id) { *id = PlatformThread::CurrentId(); },
               &task_thread),
      BindOnce([](PlatformThreadId* id) { *id = PlatformThread::CurrentId(); },
               &reply_thread));
  task_environment_.RunUntilIdle();
  EXPECT_NE(task_thread, kInvalidThreadId);
  EXPECT_NE(task_thread, PlatformThread::CurrentId());
  EXPECT_EQ(reply_thread, PlatformThread::CurrentId());

  // From a pool sequence: the reply comes back to that sequence, not to the
  // main thread.
  scoped_refptr<SequencedTaskRunner> sequence =
      ThreadPool::CreateSequencedTaskRunner({});
  std::atomic<bool> reply_on_sequence{false};
  std::atomic<int> result{0};
  sequence->PostTask(
      FROM_HERE,
      BindOnce(
          [](scoped_refptr<SequencedTaskRunner> sequence,
             std::atomic<bool>* on_sequence, std::atomic<int>* result) {
            ThreadPool::PostTaskAndReplyWithResult(
                FROM_HERE, {}, BindOnce([] { return 42; }),
                BindOnce(
                    [](scoped_refptr<SequencedTaskRunner> sequence,
                       std::atomic<bool>* on_sequence, std::atomic<int>* result,
                       int value) {
                      *on_sequence = sequence->RunsTasksInCurrentSequence();
                      *result = value;
                    },
                    sequence, on_sequence, result));
          },
          sequence, &reply_on_sequence, &result));
  task_environment_.RunUntilIdle();
  EXPECT_TRUE(reply_on_sequence);
  EXPECT_EQ(result.load(), 42);
}

TEST_F(ThreadPoolTest, SequencedRunnerRunsInOrderOneAtATime) {
  scoped_refptr<SequencedTaskRunner> sequence =
      ThreadPool::CreateSequencedTaskRunner({});
  std::vector<int>
      order;  // touched only by the sequence's tasks, one at a time
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  std::atomic<bool> identity_ok{true};
  for (int i = 0; i < 200; ++i) {
    sequence->PostTask(
        FROM_HERE,
        BindOnce(
            [](int i, std::vector<int>* order, std::atomic<int>* running,
               std::atomic<bool>* overlapped, std::atomic<bool>* identity_ok,
               SequencedTaskRunner* sequence) {
              if (running->fetch_add(1) != 0)
                *overlapped = true;
              order->push_back(i);
              if (!sequence->RunsTasksInCurrentSequence() ||
                  SequencedTaskRunner::GetCurrentDefault().get() != sequence) {
                *identity_ok = false;
              }
              running->fetch_sub(1);
            },
            i, &order, &running, &overlapped, &identity_ok,
            Unretained(sequence.get())));
  }
  ThreadPool::FlushForTesting();
  EXPECT_FALSE(overlapped);
  EXPECT_TRUE(identity_ok);
  ASSERT_EQ(order.size(), 200u);
  for (int i = 0; i < 200; ++i)
    EXPECT_EQ(order[i], i);
  EXPECT_FALSE(sequence->RunsTasksInCurrentSequence());
}

TEST_F(ThreadPoolTest, WeakPointersBindToTheSequence) {
  // An object living on a pool sequence: tasks bound to its weak pointer are
  // dropped once it is destroyed there.
  struct Worker {
    void Record(std::atomic<int>* calls) { calls->fetch_add(1); }
    WeakPtrFactory<Worker> weak_factory{this};
  };
  scoped_refptr<SequencedTaskRunner> sequence =
      ThreadPool::CreateSequencedTaskRunner({});
  auto worker = std::make_unique<Worker>();
  WeakPtr<Worker> weak = worker->weak_factory.GetWeakPtr();
  std::atomic<int> calls{0};
  sequence->PostTask(FROM_HERE, BindOnce(&Worker::Record, weak, &calls));
  sequence->DeleteSoon(FROM_HERE, std::move(worker));
  sequence->PostTask(FROM_HERE, BindOnce(&Worker::Record, weak, &calls));
  ThreadPool::FlushForTesting();
  EXPECT_EQ(calls.load(), 1);
}

TEST_F(ThreadPoolTest, MayBlockDecidesWhetherBlockingIsAllowed) {
  std::atomic<int> blocking_allowed{-1};
  std::atomic<int> plain_allowed{-1};
  ThreadPool::PostTask(
      FROM_HERE, {MayBlock()},
      BindOnce([](std::atomic<int>* out) { *out = IsBlockingAllowed(); },
               &blocking_allowed));
  ThreadPool::PostTask(
      FROM_HERE, {},
      BindOnce([](std::atomic<int>* out) { *out = IsBlockingAllowed(); },
               &plain_allowed));
  ThreadPool::FlushForTesting();
  EXPECT_EQ(blocking_allowed.load(), 1);
  EXPECT_EQ(plain_allowed.load(), 0);
}

TEST_F(ThreadPoolTest, BlockingTasksDoNotStarveOrdinaryOnes) {
  // Fill every blocking worker with a task that waits; ordinary tasks still
  // run.
  WaitableEvent release;
  for (int i = 0; i < ThreadPool::kMinBlockingWorkers; ++i) {
    ThreadPool::PostTask(FROM_HERE, {MayBlock()},
                         BindOnce(&WaitableEvent::Wait, Unretained(&release)));
  }
  WaitableEvent ordinary_ran;
  ThreadPool::PostTask(
      FROM_HERE, {},
      BindOnce(&WaitableEvent::Signal, Unretained(&ordinary_ran)));
  ordinary_ran.Wait();
  release.Signal();
  ThreadPool::FlushForTesting();
}

// Tasks posted in a burst get a worker each, up to the group's size, even
// while idle workers woken for the first of them have not taken them yet:
// here every task waits until all of them run at once. Each round starts
// from a fresh pool with one task already run, so some workers are idle when
// the burst comes.
TEST(ThreadPoolBurstTest, BurstOfBlockingTasksRunsAllAtOnce) {
  constexpr int kTasks = ThreadPool::kMinBlockingWorkers;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    test::TaskEnvironment task_environment;
    ThreadPool::PostTask(FROM_HERE, {MayBlock()}, BindOnce([] {}));
    ThreadPool::FlushForTesting();
    std::mutex lock;
    std::condition_variable all_in;
    int running = 0;
    std::atomic<int> met{0};
    for (int i = 0; i < kTasks; ++i) {
      ThreadPool::PostTask(
          FROM_HERE, {MayBlock()}, BindOnce([&] {
            std::unique_lock<std::mutex> hold(lock);
            ++running;
            all_in.notify_all();
            // Generous: only a pool short of workers misses it.
            if (all_in.wait_for(hold, std::chrono::seconds(60),
                                [&] { return running == kTasks; })) {
              ++met;
            }
          }));
    }
    ThreadPool::FlushForTesting();
    ASSERT_EQ(met.load(), kTasks);
  }
}

TEST_F(ThreadPoolTest, DelayedTasksWaitAndSingleThreadRunnersKeepTheirThread) {
  RunLoop run_loop;
  TimeTicks start = TimeTicks::Now();
  TimeTicks ran_at;
  ThreadPool::PostDelayedTask(
      FROM_HERE, {},
      BindOnce(
          [](TimeTicks* ran_at, scoped_refptr<SingleThreadTaskRunner> main,
             RepeatingClosure quit) {
            *ran_at = TimeTicks::Now();
            main->PostTask(FROM_HERE, quit);
          },
          &ran_at, SingleThreadTaskRunner::GetCurrentDefault(),
          run_loop.QuitClosure()),
      TimeDelta::FromMilliseconds(20));
  run_loop.Run();
  EXPECT_GE(ran_at - start, TimeDelta::FromMilliseconds(20));

  scoped_refptr<SingleThreadTaskRunner> single =
      ThreadPool::CreateSingleThreadTaskRunner({});
  std::set<PlatformThreadId> threads;
  std::mutex threads_lock;
  for (int i = 0; i < 10; ++i) {
    ThreadPool::PostTask(
        FROM_HERE, {},
        BindOnce(
            [](scoped_refptr<SingleThreadTaskRunner> single,
               std::set<PlatformThreadId>* threads, std::mutex* lock) {
              single->PostTask(
                  FROM_HERE, BindOnce(
                                 [](std::set<PlatformThreadId>* threads,
                                    std::mutex* lock) {
                                   std::lock_guard<std::mutex> hold(*lock);
                                   threads->insert(PlatformThread::CurrentId());
                                 },
                                 threads, lock));
            },
            single, &threads, &threads_lock));
  }
  ThreadPool::FlushForTesting();
  WaitableEvent done;
  single->PostTask(FROM_HERE,
                   BindOnce(&WaitableEvent::Signal, Unretained(&done)));
  done.Wait();
  std::lock_guard<std::mutex> hold(threads_lock);
  EXPECT_EQ(threads.size(), 1u);
}

// Without a fixture: the test drives Start() and Shutdown() itself.
TEST(ThreadPoolShutdownTest, KeepsBlockShutdownTasksAndDropsTheRest) {
  ThreadPool::Start(1);
  scoped_refptr<SequencedTaskRunner> sequence =
      ThreadPool::CreateSequencedTaskRunner({});
  scoped_refptr<SequencedTaskRunner> must_finish =
      ThreadPool::CreateSequencedTaskRunner(
          {TaskShutdownBehavior::kBlockShutdown});
  // Hold the only ordinary worker so everything below is still queued at
  // shutdown.
  WaitableEvent started;
  WaitableEvent release;
  sequence->PostTask(FROM_HERE,
                     BindOnce(
                         [](WaitableEvent* started, WaitableEvent* release) {
                           started->Signal();
                           release->Wait();
                         },
                         &started, &release));
  started.Wait();
  std::atomic<int> skipped_ran{0};
  std::atomic<int> blocking_ran{0};
  // What a dropped task owns is destroyed on the task's sequence.
  struct SequenceRecorder {
    SequenceRecorder(SequencedTaskRunner* sequence,
                     std::atomic<int>* on_sequence)
        : sequence(sequence), on_sequence(on_sequence) {}
    ~SequenceRecorder() {
      *on_sequence = sequence->RunsTasksInCurrentSequence();
    }
    SequencedTaskRunner* sequence;
    std::atomic<int>* on_sequence;
  };
  std::atomic<int> destroyed_on_sequence{-1};
  sequence->PostTask(
      FROM_HERE,
      BindOnce([](std::atomic<int>* n,
                  std::unique_ptr<SequenceRecorder>) { n->fetch_add(1); },
               &skipped_ran,
               std::make_unique<SequenceRecorder>(sequence.get(),
                                                  &destroyed_on_sequence)));
  must_finish->PostTask(
      FROM_HERE,
      BindOnce([](std::atomic<int>* n) { n->fetch_add(1); }, &blocking_ran));
  must_finish->PostDelayedTask(
      FROM_HERE,
      BindOnce([](std::atomic<int>* n) { n->fetch_add(100); }, &blocking_ran),
      TimeDelta::FromDays(1));
  // Let the held task go only once shutdown has begun, so the queued tasks meet
  // it: Shutdown() stops the single-thread runners once it has begun, and the
  // not-yet-due task there is destroyed then, which releases the held one.
  struct ReleaseOnDestruction {
    explicit ReleaseOnDestruction(WaitableEvent* release) : release(release) {}
    ~ReleaseOnDestruction() { release->Signal(); }
    WaitableEvent* release;
  };
  scoped_refptr<SingleThreadTaskRunner> single =
      ThreadPool::CreateSingleThreadTaskRunner({});
  ASSERT_TRUE(single->PostDelayedTask(
      FROM_HERE,
      BindOnce([](std::unique_ptr<ReleaseOnDestruction>) {},
               std::make_unique<ReleaseOnDestruction>(&release)),
      TimeDelta::FromDays(1)));
  ThreadPool::Shutdown();
  EXPECT_TRUE(release.IsSignaled());
  EXPECT_EQ(blocking_ran.load(), 1);  // the delayed one was not due: dropped
  EXPECT_EQ(skipped_ran.load(), 0);
  EXPECT_EQ(destroyed_on_sequence.load(), 1);
  EXPECT_FALSE(sequence->PostTask(FROM_HERE, BindOnce([] {})));
  EXPECT_FALSE(must_finish->PostTask(FROM_HERE, BindOnce([] {})));
  EXPECT_FALSE(ThreadPool::PostTask(FROM_HERE, {}, BindOnce([] {})));
  EXPECT_FALSE(ThreadPool::IsRunning());

  // A fresh pool after shutdown works.
  ThreadPool::Start(1);
  WaitableEvent ran;
  ThreadPool::PostTask(FROM_HERE, {},
                       BindOnce(&WaitableEvent::Signal, Unretained(&ran)));
  ran.Wait();
  ThreadPool::Shutdown();
}

// The thread that holds delayed tasks starts with the first of them: a pool
// shut down before any refuses one afterwards (and starts nothing), and a
// delayed task posted from a pool task, the first of its pool, still runs.
TEST(ThreadPoolShutdownTest, DelayedTasksBeforeAndAfterTheFirstAndShutdown) {
  ThreadPool::Start(1);
  ThreadPool::Shutdown();
  EXPECT_FALSE(ThreadPool::PostDelayedTask(FROM_HERE, {}, BindOnce([] {}),
                                           TimeDelta::FromMilliseconds(1)));

  ThreadPool::Start(1);
  WaitableEvent ran;
  ThreadPool::PostTask(
      FROM_HERE, {}, BindOnce([](WaitableEvent* ran) {
        EXPECT_TRUE(ThreadPool::PostDelayedTask(
            FROM_HERE, {}, BindOnce(&WaitableEvent::Signal, Unretained(ran)),
            TimeDelta::FromMilliseconds(1)));
      }, &ran));
  ran.Wait();
  ThreadPool::Shutdown();
  EXPECT_FALSE(ThreadPool::PostDelayedTask(FROM_HERE, {}, BindOnce([] {}),
                                           TimeDelta::FromMilliseconds(1)));
}

}  // namespace
}  // namespace engine
