// LoopTaskRunner: the engine task runner of a thread whose loop is libuv's
// (run-as-Node mode): tasks become timers on that loop.
#ifndef APP_LOOP_TASK_RUNNER_H_
#define APP_LOOP_TASK_RUNNER_H_

#include <uv.h>

#include <map>
#include <mutex>
#include <vector>

#include "engine/base/platform_thread.h"
#include "engine/base/single_thread_task_runner.h"

namespace vornelle {

// Created on the loop's thread, which is the only thread that runs the
// loop, starts timers and runs tasks. Posting is allowed from any thread: a
// post from another thread goes into a locked queue and wakes the loop
// through an async handle, and the loop thread turns it into a timer. That
// handle does not keep the loop alive; a timer does, except one whose task
// never runs (an infinite delay). Tasks run only while the loop runs.
//
// The owner calls Shutdown() on the loop thread before the loop is closed;
// tasks not yet run are then destroyed without running, and posts fail.
class LoopTaskRunner : public engine::SingleThreadTaskRunner {
 public:
  explicit LoopTaskRunner(uv_loop_t* loop);

  // engine::SequencedTaskRunner (any thread). The delay is rounded down to
  // whole milliseconds.
  bool PostDelayedTask(const engine::Location& from_here,
                       engine::OnceClosure task,
                       engine::TimeDelta delay) override;
  bool PostNonNestableDelayedTask(const engine::Location& from_here,
                                  engine::OnceClosure task,
                                  engine::TimeDelta delay) override;
  bool RunsTasksInCurrentSequence() const override;

  // Loop thread, once: drops what is left, closes the handles and runs the
  // loop without waiting so that their close callbacks free them.
  void Shutdown();

  // The timeout in milliseconds of a task posted with `delay`.
  static uint64_t TimeoutMilliseconds(engine::TimeDelta delay);

 private:
  struct Incoming {
    engine::OnceClosure task;
    engine::TimeDelta delay;
  };

  ~LoopTaskRunner() override;

  // Loop thread.
  void StartTimer(engine::OnceClosure task, engine::TimeDelta delay);
  void StartIncomingTimers();
  static void OnWakeUp(uv_async_t* handle);
  static void OnTimeout(uv_timer_t* timer);

  uv_loop_t* const loop_;
  const engine::PlatformThreadId thread_id_;

  std::mutex lock_;
  // Guarded by `lock_`.
  std::vector<Incoming> incoming_;
  bool shut_down_ = false;

  // Loop thread only. Each handle is freed by its close callback.
  uv_async_t* wakeup_;
  std::map<uv_timer_t*, engine::OnceClosure> timers_;
  // Tasks posted with an infinite delay: never run, destroyed at Shutdown().
  std::vector<engine::OnceClosure> never_run_;
};

}  // namespace vornelle

#endif  // APP_LOOP_TASK_RUNNER_H_
