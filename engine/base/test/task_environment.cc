// TaskEnvironment: the test thread's executor and the thread pool.
#include "engine/base/test/task_environment.h"

#include "engine/base/current_thread.h"
#include "engine/base/message_pump_type.h"
#include "engine/base/run_loop.h"
#include "engine/base/single_thread_task_executor.h"
#include "engine/base/thread_pool.h"

namespace engine::test {

TaskEnvironment::TaskEnvironment(MainThreadType type)
    : executor_(std::make_unique<SingleThreadTaskExecutor>(
          type == MainThreadType::kIO ? MessagePumpType::kIO
                                      : MessagePumpType::kDefault)) {
  if (!ThreadPool::IsRunning()) {
    ThreadPool::Start(kThreadPoolWorkers);
    started_thread_pool_ = true;
  }
}

TaskEnvironment::~TaskEnvironment() {
  if (started_thread_pool_)
    ThreadPool::Shutdown();
}

scoped_refptr<SingleThreadTaskRunner> TaskEnvironment::GetMainThreadTaskRunner()
    const {
  return executor_->task_runner();
}

void TaskEnvironment::RunUntilIdle() {
  for (;;) {
    RunLoop().RunUntilIdle();
    // The pool first: once it has nothing running, whatever it posted here is
    // already queued, so a main thread idle after that is idle for good.
    if (ThreadPool::WaitForIdleForTesting(TimeDelta()) &&
        CurrentThread::IsIdleForTesting())
      return;
    // Short waits, so a pool task that waits for the main thread cannot
    // deadlock us.
    ThreadPool::WaitForIdleForTesting(TimeDelta::FromMilliseconds(1));
  }
}

}  // namespace engine::test
