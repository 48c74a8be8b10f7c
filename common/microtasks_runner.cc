// The microtasks runner.
#include "common/microtasks_runner.h"

#include "node.h"
#include "v8.h"

namespace vornelle {

MicrotasksRunner::MicrotasksRunner(v8::Isolate* isolate) : isolate_(isolate) {}

MicrotasksRunner::~MicrotasksRunner() = default;

namespace {

// See RanAfterCurrentTask().
thread_local bool t_ran_after_current_task = false;

}  // namespace

// static
bool MicrotasksRunner::RanAfterCurrentTask() {
  return t_ran_after_current_task;
}

void MicrotasksRunner::OnTaskProcessed() {
  v8::HandleScope scope(isolate_);
  // Between environments (or before the first) there is no Node context to
  // run anything in.
  if (!isolate_->InContext() ||
      !node::GetCurrentEnvironment(isolate_->GetCurrentContext())) {
    return;
  }
  // Closing Node's outermost callback scope runs the tick queue and then the
  // microtask queue, as after any call from native code into script.
  {
    node::CallbackScope callback_scope(
        isolate_, isolate_->GetCurrentContext()->Global(), {0, 0});
  }
  t_ran_after_current_task = true;
}

void MicrotasksRunner::WillProcessTask(const engine::PendingTask&) {
  t_ran_after_current_task = false;
}

void MicrotasksRunner::DidProcessTask(const engine::PendingTask&) {
  OnTaskProcessed();
}

}  // namespace vornelle
