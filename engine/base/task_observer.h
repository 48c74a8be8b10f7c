// TaskObserver: told before and after each task a single-thread executor runs.
// Register with SingleThreadTaskExecutor::AddTaskObserver or
// CurrentThread::AddTaskObserver; both calls happen on the executor's thread,
// and the observer must be removed before it is destroyed.
#ifndef ENGINE_BASE_TASK_OBSERVER_H_
#define ENGINE_BASE_TASK_OBSERVER_H_

#include "engine/base/pending_task.h"

namespace engine {

class TaskObserver {
 public:
  // `pending_task.task` is set in WillProcessTask and already consumed in
  // DidProcessTask.
  virtual void WillProcessTask(const PendingTask& pending_task) = 0;
  virtual void DidProcessTask(const PendingTask& pending_task) = 0;

 protected:
  virtual ~TaskObserver() = default;
};

}  // namespace engine

#endif  // ENGINE_BASE_TASK_OBSERVER_H_
