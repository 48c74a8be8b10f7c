// SingleThreadTaskExecutor: gives the current thread a task queue, a message
// pump, a default SingleThreadTaskRunner
// (SingleThreadTaskRunner::GetCurrentDefault()) and the ability to run a
// RunLoop. Create one at the top of a thread that runs tasks (Thread does it
// for you):
//
//   SingleThreadTaskExecutor executor(MessagePumpType::kIO);
//   RunLoop().Run();
//
// Threading: create, use and destroy on one thread; one executor per thread.
// Its task runner may be used from any thread and outlives it: once the
// executor is destroyed, posts return false. Tasks still queued when it is
// destroyed are destroyed without running.
#ifndef ENGINE_BASE_SINGLE_THREAD_TASK_EXECUTOR_H_
#define ENGINE_BASE_SINGLE_THREAD_TASK_EXECUTOR_H_

#include <memory>

#include "engine/base/message_pump_type.h"
#include "engine/base/ref_counted.h"
#include "engine/base/single_thread_task_runner.h"

namespace engine {

class TaskObserver;

namespace internal {
class ThreadController;
}

class SingleThreadTaskExecutor {
 public:
  explicit SingleThreadTaskExecutor(
      MessagePumpType type = MessagePumpType::kDefault);
  SingleThreadTaskExecutor(const SingleThreadTaskExecutor&) = delete;
  SingleThreadTaskExecutor& operator=(const SingleThreadTaskExecutor&) = delete;
  ~SingleThreadTaskExecutor();

  const scoped_refptr<SingleThreadTaskRunner>& task_runner() const;
  MessagePumpType type() const { return type_; }

  // The observer is told about every task this executor runs from now on.
  void AddTaskObserver(TaskObserver* observer);
  void RemoveTaskObserver(TaskObserver* observer);

 private:
  const MessagePumpType type_;
  std::unique_ptr<internal::ThreadController> controller_;
};

}  // namespace engine

#endif  // ENGINE_BASE_SINGLE_THREAD_TASK_EXECUTOR_H_
