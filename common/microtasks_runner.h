// Lets Node finish its work between the tasks of the script thread: after
// every task, Node's pending tick callbacks and then the microtasks run.
#ifndef COMMON_MICROTASKS_RUNNER_H_
#define COMMON_MICROTASKS_RUNNER_H_

#include "engine/base/task_observer.h"

namespace v8 {
class Isolate;
}

namespace vornelle {

// A task observer of the script thread, owned by JsEnvironment. The isolate
// must be locked and entered on this thread, inside a Node context, whenever
// a task ends.
class MicrotasksRunner : public engine::TaskObserver {
 public:
  explicit MicrotasksRunner(v8::Isolate* isolate);
  MicrotasksRunner(const MicrotasksRunner&) = delete;
  MicrotasksRunner& operator=(const MicrotasksRunner&) = delete;
  ~MicrotasksRunner() override;

  // Runs after each task of the thread.
  void OnTaskProcessed();

  // Whether a runner of this thread has run the ticks and microtasks since
  // the current task began, so that another observer of the same task need
  // not run them again.
  static bool RanAfterCurrentTask();

  // engine::TaskObserver:
  void WillProcessTask(const engine::PendingTask& pending_task) override;
  void DidProcessTask(const engine::PendingTask& pending_task) override;

 private:
  v8::Isolate* const isolate_;
};

}  // namespace vornelle

#endif  // COMMON_MICROTASKS_RUNNER_H_
