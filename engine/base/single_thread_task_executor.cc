// SingleThreadTaskExecutor: a thin owner of the thread's controller.
#include "engine/base/single_thread_task_executor.h"

#include "engine/base/thread_controller.h"

namespace engine {

// Creates the controller for the requested pump type and passes task runner and observer calls on
// to it.
SingleThreadTaskExecutor::SingleThreadTaskExecutor(MessagePumpType type)
    : type_(type),
      controller_(std::make_unique<internal::ThreadController>(type)) {}

// Defined here because deleting through the unique_ptr needs the complete ThreadController type,
// which the header only forward-declares.
SingleThreadTaskExecutor::~SingleThreadTaskExecutor() = default;

const scoped_refptr<SingleThreadTaskRunner>&
SingleThreadTaskExecutor::task_runner() const {
  return controller_->task_runner();
}

void SingleThreadTaskExecutor::AddTaskObserver(TaskObserver* observer) {
  controller_->AddTaskObserver(observer);
}

void SingleThreadTaskExecutor::RemoveTaskObserver(TaskObserver* observer) {
  controller_->RemoveTaskObserver(observer);
}

}  // namespace engine
