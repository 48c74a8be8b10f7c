// LoopTaskRunner: delays, ordering, posts from other threads, shutdown.
#include "app/loop_task_runner.h"

#include <uv.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/callback_helpers.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

// The fixture runs a real libuv loop on the test's own thread. SetUp() creates the runner there,
// so that thread counts as the loop thread, and tasks run only while a test calls uv_run(). Tests
// record what ran in `ran_` or in a counter of their own.
class LoopTaskRunnerTest : public testing::Test {
 public:
  void SetUp() override {
    ASSERT_EQ(uv_loop_init(&loop_), 0);
    runner_ = engine::MakeRefCounted<LoopTaskRunner>(&loop_);
  }
  void TearDown() override {
    // Shutdown() must come before uv_loop_close(), which fails while a handle is still open. A
    // test that shut the runner down itself leaves `runner_` null, because a second Shutdown()
    // would hit its CHECK.
    if (runner_)
      runner_->Shutdown();
    runner_.reset();
    EXPECT_EQ(uv_loop_close(&loop_), 0) << "a handle was left open";
  }

  void Post(std::string name, engine::TimeDelta delay) {
    runner_->PostDelayedTask(
        FROM_HERE,
        engine::BindOnce(
            [](std::vector<std::string>* ran, std::string name) {
              ran->push_back(std::move(name));
            },
            &ran_, std::move(name)),
        delay);
  }

  uv_loop_t loop_;
  engine::scoped_refptr<LoopTaskRunner> runner_;
  std::vector<std::string> ran_;
};

TEST_F(LoopTaskRunnerTest, TimeoutsRoundDownAndInfiniteStaysInfinite) {
  using engine::TimeDelta;
  EXPECT_EQ(LoopTaskRunner::TimeoutMilliseconds(TimeDelta()), 0u);
  EXPECT_EQ(
      LoopTaskRunner::TimeoutMilliseconds(TimeDelta::FromMicroseconds(-5)), 0u);
  EXPECT_EQ(
      LoopTaskRunner::TimeoutMilliseconds(TimeDelta::FromMicroseconds(999)),
      0u);
  // The division truncates: 1999 / 1000 gives 1, just as 999 / 1000 gives 0 above.
  EXPECT_EQ(
      LoopTaskRunner::TimeoutMilliseconds(TimeDelta::FromMicroseconds(1999)),
      1u);
  EXPECT_EQ(
      LoopTaskRunner::TimeoutMilliseconds(TimeDelta::FromMilliseconds(25)),
      25u);
  EXPECT_EQ(LoopTaskRunner::TimeoutMilliseconds(TimeDelta::Max()),
            static_cast<uint64_t>(INT64_MAX));
}

TEST_F(LoopTaskRunnerTest, RunsInDelayOrderAndNeverRunsInfiniteDelays) {
  // Posted first but due last, so posting order alone cannot produce the expected result. The two
  // zero delays tie, and libuv fires equal timeouts in the order they were started.
  Post("late", engine::TimeDelta::FromMilliseconds(5));
  Post("first", engine::TimeDelta());
  Post("second", engine::TimeDelta());
  Post("never", engine::TimeDelta::Max());
  // The loop ends by itself: an infinite delay does not keep it alive.
  uv_run(&loop_, UV_RUN_DEFAULT);
  EXPECT_EQ(ran_, (std::vector<std::string>{"first", "second", "late"}));
}

TEST_F(LoopTaskRunnerTest, TaskPostedFromATaskRuns) {
  runner_->PostTask(FROM_HERE, engine::BindOnce(
                                   [](LoopTaskRunnerTest* test) {
                                     // OnTimeout() has already taken the outer task out of
                                     // `timers_`, so this post can add a new timer to the map.
                                     // That timer keeps uv_run() going until "inner" has run.
                                     test->Post("inner", engine::TimeDelta());
                                   },
                                   this));
  uv_run(&loop_, UV_RUN_DEFAULT);
  EXPECT_EQ(ran_, std::vector<std::string>{"inner"});
}

TEST_F(LoopTaskRunnerTest, PostsFromOtherThreadsWakeTheLoop) {
  constexpr int kThreads = 4;
  constexpr int kPostsEach = 50;
  int ran = 0;
  // Keeps the loop running until every post arrived.
  uv_timer_t guard;
  uv_timer_init(&loop_, &guard);
  guard.data = &ran;
  // The runner's async handle is unreferenced, so without this timer uv_run() could return before
  // any thread has posted. The repeat keeps it active even after it fires.
  uv_timer_start(
      &guard, [](uv_timer_t*) {}, 60000, 60000);

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, &ran, &guard] {
      EXPECT_FALSE(runner_->RunsTasksInCurrentSequence());
      for (int i = 0; i < kPostsEach; ++i) {
        // Only the file and line of this location matter.
        // NOLINTNEXTLINE(bugprone-lambda-function-name)
        EXPECT_TRUE(runner_->PostTask(FROM_HERE,
                                      engine::BindOnce(
                                          [](int* ran, uv_timer_t* guard) {
                                            // Tasks run on the loop thread alone, so the plain int
                                            // needs no lock. The 200th task (4 * 50) stops the
                                            // guard and lets uv_run() return.
                                            if (++*ran == kThreads * kPostsEach)
                                              uv_timer_stop(guard);
                                          },
                                          &ran, &guard)));
      }
    });
  }
  uv_run(&loop_, UV_RUN_DEFAULT);
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(ran, kThreads * kPostsEach);
  // A stopped timer is still an open handle. `guard` lives on the stack, so there is nothing to
  // free, but the loop must run once more to finish the close before it goes out of scope.
  uv_close(reinterpret_cast<uv_handle_t*>(&guard), nullptr);
  uv_run(&loop_, UV_RUN_NOWAIT);
}

TEST_F(LoopTaskRunnerTest, ShutdownDropsPendingTasksAndRefusesPosts) {
  Post("pending", engine::TimeDelta::FromMilliseconds(1));
  Post("never", engine::TimeDelta::Max());
  // Joined before Shutdown(), so this task is still in the incoming queue. With the two above,
  // each place a task can wait is covered: a timer, the never-run list and the queue.
  std::thread([this] { Post("from elsewhere", engine::TimeDelta()); }).join();
  runner_->Shutdown();
  EXPECT_FALSE(runner_->PostTask(FROM_HERE, engine::DoNothing()));
  // Starts as true so that only a refused post can make it false.
  bool posted = true;
  std::thread([this, &posted] {
    posted = runner_->PostTask(FROM_HERE, engine::DoNothing());
  }).join();
  EXPECT_FALSE(posted);
  runner_.reset();
  uv_run(&loop_, UV_RUN_DEFAULT);
  EXPECT_TRUE(ran_.empty());
}

}  // namespace
}  // namespace vornelle
