// CurrentThread on top of the thread's controller.
#include "engine/base/current_thread.h"

#include "engine/base/check.h"
#include "engine/base/thread_controller.h"

namespace engine {
namespace {

// Looks up the calling thread's ThreadController afresh on each call and forwards the question to
// it, keeping no state apart from the record inside a ScopedDirectTask. Calls that go through this
// helper stop at its CHECK on a thread without a controller; the others test for one first and
// then report false or do nothing.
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

// IsSet() must come first: GetType() CHECKs for a controller, and the short circuit turns its
// absence into false.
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

bool CurrentThread::HasTaskReadyNow() {
  internal::ThreadController* controller =
      internal::ThreadController::GetCurrent();
  return controller && controller->HasTaskReadyNow();
}

CurrentThread::ScopedDirectTask::ScopedDirectTask(const Location& from_here) {
  // Never queued: no queue time.
  task_.posted_from = from_here;
  if (internal::ThreadController* controller =
          internal::ThreadController::GetCurrent()) {
    // The destructor passes this same task_ again, so observers can match the two notifications.
    controller->WillRunDirectTask(task_);
  }
}

CurrentThread::ScopedDirectTask::~ScopedDirectTask() {
  // Looked up again: the work may have torn the executor down.
  if (internal::ThreadController* controller =
          internal::ThreadController::GetCurrent()) {
    controller->DidRunDirectTask(task_);
  }
}

std::optional<TimeTicks> CurrentThread::NextDelayedRunTimeForTesting() {
  return Controller()->NextDelayedRunTimeForTesting();
}

}  // namespace engine
