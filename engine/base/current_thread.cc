// CurrentThread on top of the thread's controller.
#include "engine/base/current_thread.h"

#include "engine/base/check.h"
#include "engine/base/thread_controller.h"

namespace engine {
namespace {

internal::ThreadController* Controller() {
  internal::ThreadController* controller =
      internal::ThreadController::GetCurrent();
  CHECK(controller) << "this thread has no executor";
  return controller;
}

}  // namespace

bool CurrentThread::IsSet() {
  return internal::ThreadController::GetCurrent() != nullptr;
}

MessagePumpType CurrentThread::GetType() {
  return Controller()->pump()->type();
}

bool CurrentThread::IsIOThread() {
  return IsSet() && GetType() == MessagePumpType::kIO;
}

void CurrentThread::AddTaskObserver(TaskObserver* observer) {
  Controller()->AddTaskObserver(observer);
}

void CurrentThread::RemoveTaskObserver(TaskObserver* observer) {
  Controller()->RemoveTaskObserver(observer);
}

bool CurrentThread::IsIdleForTesting() {
  return Controller()->IsIdleForTesting();
}

std::optional<TimeTicks> CurrentThread::NextDelayedRunTimeForTesting() {
  return Controller()->NextDelayedRunTimeForTesting();
}

}  // namespace engine
