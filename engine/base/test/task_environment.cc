// TaskEnvironment: the test thread's executor.
#include "engine/base/test/task_environment.h"

#include "engine/base/message_pump_type.h"
#include "engine/base/run_loop.h"
#include "engine/base/single_thread_task_executor.h"

namespace engine::test {

TaskEnvironment::TaskEnvironment(MainThreadType type)
    : executor_(std::make_unique<SingleThreadTaskExecutor>(
          type == MainThreadType::kIO ? MessagePumpType::kIO
                                      : MessagePumpType::kDefault)) {}

TaskEnvironment::~TaskEnvironment() = default;

scoped_refptr<SingleThreadTaskRunner> TaskEnvironment::GetMainThreadTaskRunner()
    const {
  return executor_->task_runner();
}

void TaskEnvironment::RunUntilIdle() {
  RunLoop().RunUntilIdle();
}

}  // namespace engine::test
