// After-task work of the renderer's main thread.
#include "engine/content/renderer/page_task_checks.h"

#include <utility>

#include "engine/base/current_thread.h"
#include "v8.h"

namespace engine {
namespace {

PageTaskChecks* g_checks = nullptr;

}  // namespace

PageTaskChecks::PageTaskChecks(v8::Isolate* isolate,
                               RepeatingClosure check_frames)
    : isolate_(isolate), check_frames_(std::move(check_frames)) {
  g_checks = this;
  isolate_->AddCallCompletedCallback(&PageTaskChecks::ScriptCallCompleted);
  if (CurrentThread::IsSet()) {
    CurrentThread::AddTaskObserver(this);
    observing_ = true;
  }
}

PageTaskChecks::~PageTaskChecks() {
  if (observing_)
    CurrentThread::RemoveTaskObserver(this);
  isolate_->RemoveCallCompletedCallback(&PageTaskChecks::ScriptCallCompleted);
  if (g_checks == this)
    g_checks = nullptr;
}

// static
void PageTaskChecks::ScriptCallCompleted(v8::Isolate* isolate) {
  if (g_checks && g_checks->isolate_ == isolate)
    g_checks->script_ran_ = true;
}

void PageTaskChecks::DidProcessTask(const PendingTask&) {
  // A task nested inside script (a loop run from a synchronous call) waits
  // for the outer task to end.
  if (!script_ran_ || isolate_->InContext())
    return;
  script_ran_ = false;
  isolate_->PerformMicrotaskCheckpoint();
  script_ran_ = false;
  check_frames_.Run();
}

}  // namespace engine
