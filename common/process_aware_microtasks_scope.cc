// Microtask scopes per process kind.
#include "common/process_aware_microtasks_scope.h"

#include "common/process_kind.h"

namespace vornelle {

// Chooses how microtasks are handled on entry: the main process runs at most one checkpoint and
// leaves scope_ empty, while other processes hold a V8 scope until destruction.
ProcessAwareMicrotasksScope::ProcessAwareMicrotasksScope(
    v8::Local<v8::Context> context,
    bool skip_main_process_checkpoint,
    v8::MicrotasksScope::Type type) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::MicrotaskQueue* queue = context->GetMicrotaskQueue();
  if (IsBrowserProcess()) {
    if (!skip_main_process_checkpoint) {
      // The isolate's own checkpoint serves the default queue, for a context that reports none.
      if (queue) {
        queue->PerformCheckpoint(isolate);
      } else {
        isolate->PerformMicrotaskCheckpoint();
      }
    }
    return;
  }
  if (queue) {
    scope_.emplace(isolate, queue, type);
  } else {
    scope_.emplace(isolate, type);
  }
}

ProcessAwareMicrotasksScope::~ProcessAwareMicrotasksScope() = default;

}  // namespace vornelle
