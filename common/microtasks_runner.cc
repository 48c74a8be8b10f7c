// The microtasks runner.
#include "common/microtasks_runner.h"

#include "node.h"
#include "v8.h"

namespace vornelle {

MicrotasksRunner::MicrotasksRunner(v8::Isolate* isolate) : isolate_(isolate) {}

MicrotasksRunner::~MicrotasksRunner() = default;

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
  node::CallbackScope callback_scope(
      isolate_, isolate_->GetCurrentContext()->Global(), {0, 0});
}

void MicrotasksRunner::WillProcessTask(const engine::PendingTask&) {}

void MicrotasksRunner::DidProcessTask(const engine::PendingTask&) {
  OnTaskProcessed();
}

}  // namespace vornelle
