// ThreadPool: the process-wide pool of worker threads for work that does not
// belong on a named thread (file access, parsing, compression).
//
//   ThreadPool::PostTaskAndReplyWithResult(
//       FROM_HERE, {MayBlock()}, BindOnce(&ReadSettings, path),
//       BindOnce(&Settings::OnRead, weak_factory_.GetWeakPtr()));
//
// Plain posts run in parallel, in no promised order. A sequenced runner runs
// its tasks one at a time in posting order, and inside them
// SequencedTaskRunner::GetCurrentDefault() is that runner (so a reply posted
// from there comes back to the sequence). A single-thread runner has a thread
// of its own. Replies run on the sequence that posted.
//
// Lifetime: Start() once early in the process (or let test::TaskEnvironment do
// it), Shutdown() late: it refuses new tasks except kBlockShutdown ones, drops
// queued tasks that are not kBlockShutdown, runs the kBlockShutdown ones, drops
// delayed tasks that are not yet due, and joins every worker; single-thread
// runners' threads are stopped like Thread::Stop(). After Shutdown() posts
// return false; a new Start() makes a fresh pool. Using the pool before any
// Start() is a programming error (CHECK).
//
// Threading: every function may be called from any thread, except Start() and
// Shutdown(), which belong to the thread that owns the process's lifetime
// (never a pool thread).
#ifndef ENGINE_BASE_THREAD_POOL_H_
#define ENGINE_BASE_THREAD_POOL_H_

#include "engine/base/callback.h"
#include "engine/base/location.h"
#include "engine/base/ref_counted.h"
#include "engine/base/sequenced_task_runner.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/base/task_runner.h"
#include "engine/base/task_traits.h"
#include "engine/base/time.h"

namespace engine {

class ThreadPool {
 public:
  ThreadPool() = delete;

  // `workers` threads for ordinary tasks (at least 1); MayBlock tasks get up to
  // max(workers, kMinBlockingWorkers) threads of their own. Threads start as
  // work arrives.
  static void Start(int workers);
  static void Shutdown();
  static bool IsRunning();

  static bool PostTask(const Location& from_here,
                       const TaskTraits& traits,
                       OnceClosure task);
  static bool PostDelayedTask(const Location& from_here,
                              const TaskTraits& traits,
                              OnceClosure task,
                              TimeDelta delay);
  static bool PostTaskAndReply(const Location& from_here,
                               const TaskTraits& traits,
                               OnceClosure task,
                               OnceClosure reply);
  template <typename TaskResult, typename ReplyArg>
  static bool PostTaskAndReplyWithResult(const Location& from_here,
                                         const TaskTraits& traits,
                                         OnceCallback<TaskResult()> task,
                                         OnceCallback<void(ReplyArg)> reply) {
    return CreateTaskRunner(traits)->PostTaskAndReplyWithResult(
        from_here, std::move(task), std::move(reply));
  }

  // A runner whose tasks run in parallel, like PostTask.
  static scoped_refptr<TaskRunner> CreateTaskRunner(const TaskTraits& traits);
  static scoped_refptr<SequencedTaskRunner> CreateSequencedTaskRunner(
      const TaskTraits& traits);
  static scoped_refptr<SingleThreadTaskRunner> CreateSingleThreadTaskRunner(
      const TaskTraits& traits);

  // Waits until no task is queued or running in the pool (delayed tasks not yet
  // due and single-thread runners do not count). For tests.
  static void FlushForTesting();
  // Like FlushForTesting, waiting at most `timeout`. Returns whether the pool
  // went idle.
  static bool WaitForIdleForTesting(TimeDelta timeout);

  static constexpr int kMinBlockingWorkers = 8;
};

}  // namespace engine

#endif  // ENGINE_BASE_THREAD_POOL_H_
