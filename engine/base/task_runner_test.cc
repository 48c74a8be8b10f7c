// Posting with replies: the reply runs on the posting sequence after the task,
// results are handed over, and a dropped task drops its reply on the reply's
// own thread.
#include "engine/base/task_runner.h"

#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine/base/bind.h"
#include "engine/base/platform_thread.h"
#include "engine/base/run_loop.h"
#include "engine/base/test/task_environment.h"
#include "engine/base/thread.h"

namespace engine {
namespace {

// These tests cover what happens to a reply once its task is posted elsewhere: it runs, receives a
// result, or is destroyed with a dropped or refused task. The fixture gives the test thread a
// default runner, which replies need to find their way back, and starts one worker to run the
// tasks. Replies reach the test only while a RunLoop turns on its own thread. The environment is
// declared before the worker, so the worker is stopped first at teardown.
class TaskRunnerTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(worker_.Start()); }

  test::TaskEnvironment task_environment_;
  Thread worker_{"worker"};
};

TEST_F(TaskRunnerTest, ReplyRunsOnThePostingSequenceAfterTheTask) {
  // The callbacks write to these locals through raw pointers, so the test must not leave this
  // scope before the loop has seen the reply.
  PlatformThreadId task_thread = kInvalidThreadId;
  PlatformThreadId reply_thread = kInvalidThreadId;
  bool task_ran_first = false;
  RunLoop run_loop;
  ASSERT_TRUE(worker_.task_runner()->PostTaskAndReply(
      FROM_HERE,
      BindOnce([](PlatformThreadId* id) { *id = PlatformThread::CurrentId(); },
               &task_thread),
      BindOnce(
          [](PlatformThreadId* task_thread, PlatformThreadId* reply_thread,
             bool* first, RepeatingClosure quit) {
            *reply_thread = PlatformThread::CurrentId();
            *first = *task_thread != kInvalidThreadId;
            // Quitting is the reply's last step, so once Run() returns all three locals have been
            // written.
            quit.Run();
          },
          &task_thread, &reply_thread, &task_ran_first,
          run_loop.QuitClosure())));
  run_loop.Run();
  EXPECT_EQ(task_thread, worker_.GetThreadId());
  EXPECT_EQ(reply_thread, PlatformThread::CurrentId());
  EXPECT_TRUE(task_ran_first);
}

// The result is a move-only unique_ptr: the task's return value is moved into a slot the reply
// owns, then moved out into the reply's argument.
TEST_F(TaskRunnerTest, ResultIsHandedToTheReply) {
  std::string got;
  RunLoop run_loop;
  worker_.task_runner()->PostTaskAndReplyWithResult(
      FROM_HERE,
      BindOnce([] { return std::make_unique<std::string>("from worker"); }),
      BindOnce(
          [](std::string* got, RepeatingClosure quit,
             std::unique_ptr<std::string> result) {
            *got = *result;
            quit.Run();
          },
          &got, run_loop.QuitClosure()));
  run_loop.Run();
  EXPECT_EQ(got, "from worker");
}

// A runner that accepts tasks and destroys them unrun on a thread of its own.
class DroppingTaskRunner : public TaskRunner {
 public:
  bool PostDelayedTask(const Location&, OnceClosure task, TimeDelta) override {
    // Joining before returning means the task is already destroyed, on the other thread, when the
    // post reports success.
    std::thread([task = std::move(task)]() mutable { task.Reset(); }).join();
    return true;
  }

 private:
  ~DroppingTaskRunner() override = default;
};

// Bound into a reply, it reveals which thread destroyed that reply's arguments.
struct ThreadRecorder {
  explicit ThreadRecorder(PlatformThreadId* destroyed_on)
      : destroyed_on(destroyed_on) {}
  ~ThreadRecorder() { *destroyed_on = PlatformThread::CurrentId(); }
  PlatformThreadId* destroyed_on;
};

TEST_F(TaskRunnerTest, DroppedTaskDestroysItsReplyOnTheReplyThread) {
  PlatformThreadId destroyed_on = kInvalidThreadId;
  bool reply_ran = false;
  auto dropping = MakeRefCounted<DroppingTaskRunner>();
  EXPECT_TRUE(dropping->PostTaskAndReply(
      FROM_HERE, BindOnce([] {}),
      BindOnce([](bool* ran, std::unique_ptr<ThreadRecorder>) { *ran = true; },
               &reply_ran, std::make_unique<ThreadRecorder>(&destroyed_on))));
  EXPECT_EQ(
      destroyed_on,
      kInvalidThreadId);  // sent home, not destroyed on the dropping thread
  // Only now does the test thread process what was sent home, destroying the reply without running
  // it.
  RunLoop().RunUntilIdle();
  EXPECT_FALSE(reply_ran);
  EXPECT_EQ(destroyed_on, PlatformThread::CurrentId());

  // A runner that refuses the task: both are destroyed at once, here.
  worker_.Stop();
  // Cleared so the check below can only pass through the second recorder.
  destroyed_on = kInvalidThreadId;
  EXPECT_FALSE(worker_.task_runner()->PostTaskAndReply(
      FROM_HERE, BindOnce([] {}),
      BindOnce([](bool* ran, std::unique_ptr<ThreadRecorder>) { *ran = true; },
               &reply_ran, std::make_unique<ThreadRecorder>(&destroyed_on))));
  // No loop ran in between, so the destruction happened inside the refused call itself.
  EXPECT_EQ(destroyed_on, PlatformThread::CurrentId());
  EXPECT_FALSE(reply_ran);
}

}  // namespace
}  // namespace engine
