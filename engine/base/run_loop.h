// RunLoop: runs the current thread's tasks until told to stop. The thread must
// have an executor (SingleThreadTaskExecutor, or a Thread, or the
// TaskEnvironment of a test).
//
//   RunLoop run_loop;
//   StartFetch(run_loop.QuitClosure());
//   run_loop.Run();  // returns once the closure has run
//
// Run() may be called from inside a task: the loop nests, and non-nestable
// tasks wait until the outer loop runs again. Quit() makes Run() return after
// the task that is running; Quit() before Run() makes Run() return at once.
// QuitWhenIdle() returns once no task is ready to run (delayed tasks not yet
// due do not count). A RunLoop runs at most once.
//
// Threading: construct, Run() and destroy on the thread whose tasks it runs.
// Quit(), QuitWhenIdle() and the closures may be used from any thread; off the
// thread they post, and do nothing once the RunLoop is destroyed.
#ifndef ENGINE_BASE_RUN_LOOP_H_
#define ENGINE_BASE_RUN_LOOP_H_

#include <vector>

#include "engine/base/callback.h"
#include "engine/base/ref_counted.h"
#include "engine/base/weak_ptr.h"

namespace engine {

class SingleThreadTaskRunner;

class RunLoop {
 public:
  // What a thread's executor gives RunLoop. One per thread, bound while it
  // exists.
  class Delegate {
   public:
    Delegate(const Delegate&) = delete;
    Delegate& operator=(const Delegate&) = delete;

   protected:
    Delegate();
    virtual ~Delegate();

    // Call from the executor's idle work: quits the innermost loop if it wants
    // to stop when idle, and returns whether it did.
    bool QuitInnermostIfIdleQuitRequested();
    // 1 inside the outermost Run(), more when nested, 0 when not running.
    size_t run_depth() const { return active_run_loops_.size(); }

   private:
    friend class RunLoop;
    // Runs tasks until Quit(); nests.
    virtual void Run() = 0;
    // Makes the innermost Run() return.
    virtual void Quit() = 0;

    std::vector<RunLoop*> active_run_loops_;
  };

  RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;
  ~RunLoop();

  void Run();
  // Quits when idle: runs every task that is ready, including ones they post,
  // and returns.
  void RunUntilIdle();

  void Quit();
  void QuitWhenIdle();
  RepeatingClosure QuitClosure();
  RepeatingClosure QuitWhenIdleClosure();

  bool running() const { return running_; }

  // For code that drives the thread's loop without owning it (such as a
  // script engine's event loop run from tasks): makes the innermost loop
  // running on this thread quit once idle. Does nothing when no loop runs.
  // This thread only.
  static void QuitCurrentWhenIdle();

  // Whether the current thread is inside any RunLoop::Run(), and inside a
  // nested one.
  static bool IsRunningOnCurrentThread();
  static bool IsNestedOnCurrentThread();

 private:
  bool BelongsToCurrentThread() const;

  Delegate* const delegate_;
  scoped_refptr<SingleThreadTaskRunner> origin_task_runner_;
  bool run_called_ = false;
  bool running_ = false;
  bool quit_called_ = false;
  bool quit_when_idle_ = false;
  WeakPtrFactory<RunLoop> weak_factory_{this};
};

}  // namespace engine

#endif  // ENGINE_BASE_RUN_LOOP_H_
