// CancelableTaskTracker: cancelling before the task, between task and reply,
// everything at destruction, and bookkeeping when a runner refuses.
#include "engine/base/cancelable_task_tracker.h"

#include <atomic>
#include <memory>

#include <gtest/gtest.h>

#include "engine/base/bind.h"
#include "engine/base/run_loop.h"
#include "engine/base/test/task_environment.h"
#include "engine/base/thread.h"
#include "engine/base/waitable_event.h"

namespace engine {
namespace {

// Checks which of a task and its reply still run when cancellation comes at different moments.
// Tasks go to a real worker thread and replies return to the test's own sequence. A test picks the
// moment by flushing the worker and then running the loop here: between the two steps the task has
// finished and its reply still waits. Counters touched on the worker are atomic, while those
// touched by replies are plain ints.
class CancelableTaskTrackerTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(worker_.Start()); }

  test::TaskEnvironment task_environment_;
  Thread worker_{"tracker worker"};
};

TEST_F(CancelableTaskTrackerTest, TaskAndReplyRunWhenNotCancelled) {
  CancelableTaskTracker tracker;
  std::atomic<int> task_ran{0};
  int reply_ran = 0;
  CancelableTaskTracker::TaskId id = tracker.PostTaskAndReply(
      worker_.task_runner().get(), FROM_HERE,
      BindOnce([](std::atomic<int>* n) { n->fetch_add(1); }, &task_ran),
      BindOnce([](int* n) { ++*n; }, &reply_ran));
  EXPECT_NE(id, CancelableTaskTracker::kBadTaskId);
  EXPECT_TRUE(tracker.HasTrackedTasks());
  worker_.FlushForTesting();
  RunLoop().RunUntilIdle();
  EXPECT_EQ(task_ran.load(), 1);
  EXPECT_EQ(reply_ran, 1);
  EXPECT_FALSE(tracker.HasTrackedTasks());
}

TEST_F(CancelableTaskTrackerTest, CancelBeforeTaskOrBeforeReply) {
  CancelableTaskTracker tracker;
  // Hold the worker so the first task is still queued when cancelled.
  WaitableEvent release;
  // release is bound unretained and must outlive this wait; the flush below sees to that.
  worker_.task_runner()->PostTask(
      FROM_HERE, BindOnce(&WaitableEvent::Wait, Unretained(&release)));
  std::atomic<int> task_ran{0};
  int reply_ran = 0;
  CancelableTaskTracker::TaskId queued = tracker.PostTaskAndReply(
      worker_.task_runner().get(), FROM_HERE,
      BindOnce([](std::atomic<int>* n) { n->fetch_add(1); }, &task_ran),
      BindOnce([](int* n) { ++*n; }, &reply_ran));
  tracker.TryCancel(queued);
  // Comes after TryCancel(): signalled earlier, the worker could start the task before its flag is
  // set.
  release.Signal();
  worker_.FlushForTesting();
  RunLoop().RunUntilIdle();
  EXPECT_EQ(task_ran.load(), 0);
  EXPECT_EQ(reply_ran, 0);
  EXPECT_FALSE(tracker.HasTrackedTasks());

  // The task has run, the reply is queued here: cancelling now keeps the reply
  // from running.
  CancelableTaskTracker::TaskId done = tracker.PostTaskAndReply(
      worker_.task_runner().get(), FROM_HERE,
      BindOnce([](std::atomic<int>* n) { n->fetch_add(1); }, &task_ran),
      BindOnce([](int* n) { ++*n; }, &reply_ran));
  worker_.FlushForTesting();
  tracker.TryCancel(done);
  tracker.TryCancel(12345);  // unknown ids are ignored
  RunLoop().RunUntilIdle();
  EXPECT_EQ(task_ran.load(), 1);
  EXPECT_EQ(reply_ran, 0);
}

TEST_F(CancelableTaskTrackerTest, DestroyingTheTrackerCancelsEverything) {
  int reply_ran = 0;
  std::atomic<int> result_seen{0};
  {
    CancelableTaskTracker tracker;
    tracker.PostTaskAndReplyWithResult(
        worker_.task_runner().get(), FROM_HERE, BindOnce([] { return 5; }),
        BindOnce([](int* n, int value) { *n += value; }, &reply_ran));
    tracker.PostTask(
        worker_.task_runner().get(), FROM_HERE,
        BindOnce([](std::atomic<int>* n) { n->fetch_add(1); }, &result_seen));
    // Flushing inside the scope lets both tasks finish while the tracker lives but leaves the
    // replies queued, so the destructor cancels them before the loop runs. Otherwise reply_ran
    // would be 5.
    worker_.FlushForTesting();
  }
  RunLoop().RunUntilIdle();
  EXPECT_EQ(reply_ran, 0);
  EXPECT_EQ(result_seen.load(), 1);  // it had run before the tracker went
}

TEST_F(CancelableTaskTrackerTest, RefusedPostIsNotTracked) {
  CancelableTaskTracker tracker;
  worker_.Stop();
  // PostTask() registers the id before it posts, so a refusal has to undo that: dropping the
  // wrapped reply destroys its untracker, which erases the id.
  EXPECT_EQ(
      tracker.PostTask(worker_.task_runner().get(), FROM_HERE, BindOnce([] {})),
      CancelableTaskTracker::kBadTaskId);
  EXPECT_FALSE(tracker.HasTrackedTasks());
}

}  // namespace
}  // namespace engine
