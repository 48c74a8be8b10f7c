// Construction, binding and the tick-processing pass of ProcessBindings.
#include "common/api/process_bindings.h"

#include <uv.h>

#include <string>

#include "common/api/heap_snapshot_writer.h"
#include "common/api/module_function.h"
#include "common/optional_engine_locker.h"
#include "common/script_arguments.h"
#include "engine/base/check.h"
#include "engine/base/file.h"
#include "engine/base/native_path.h"
#include "engine/base/process_metrics.h"
#include "engine/base/thread_restrictions.h"
#include "node.h"

namespace vornelle {

namespace {

constexpr char kTakeHeapSnapshotName[] = "takeHeapSnapshot";
constexpr char kQueueTickFlushName[] = "queueTickFlush";
static_assert(sizeof(kTakeHeapSnapshotName) - 1 == 16 &&
              sizeof(kQueueTickFlushName) - 1 == 14);

// takeHeapSnapshot(path): a string is the path; null or undefined give an
// empty path, which cannot be opened (false); anything else is a TypeError.
bool SaveHeapSnapshot(ScriptArguments* arguments) {
  std::string path;
  v8::Local<v8::Value> next = arguments->PeekNext();
  if (arguments->next() < arguments->Length() && next->IsNullOrUndefined()) {
    arguments->Skip();
  } else if (!arguments->GetNext(&path)) {
    // GetNext() has moved past the argument already: name it, move no further.
    ThrowArgumentConversionError(*arguments, ScriptInvokerOptions(), 1);
    return false;
  }
  engine::ScopedAllowBlocking allow_blocking;
  engine::File file(engine::NativePath(path),
                    engine::File::kFlagCreateAlways | engine::File::kFlagWrite);
  const bool written = TakeHeapSnapshot(arguments->isolate(), &file);
  file.Close();
  return written;
}

}  // namespace

ProcessBindings::ProcessBindings(uv_loop_s* loop)
    : async_handle_(new uv_async_t),
      metrics_(engine::ProcessMetrics::CreateCurrentProcessMetrics()) {
  CHECK_EQ(uv_async_init(loop, async_handle_, &ProcessBindings::OnTickAsync),
           0);
  async_handle_->data = this;
  // Referenced only while a request waits: an idle handle must not keep the
  // loop alive (the integration waits for the loop to run out of work), and
  // a pending one must keep it running until the pass.
  uv_unref(reinterpret_cast<uv_handle_t*>(async_handle_));
}

ProcessBindings::~ProcessBindings() {
  metrics_.reset();
  pending_.clear();
  async_handle_->data = nullptr;
  uv_close(reinterpret_cast<uv_handle_t*>(async_handle_),
           [](uv_handle_t* h) { delete reinterpret_cast<uv_async_t*>(h); });
  async_handle_ = nullptr;
}

void ProcessBindings::BindTo(v8::Isolate* isolate,
                             v8::Local<v8::Object> process) {
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  engine::WeakPtr<ProcessBindings> weak = weak_factory_.GetWeakPtr();
  BindCommonMembers(isolate, process, [weak]() -> engine::ProcessMetrics* {
    return weak ? weak->metrics_.get() : nullptr;
  });
  SetModuleFunction(context, process, kTakeHeapSnapshotName, &SaveHeapSnapshot);
  // The process object can outlive this object (a renderer's context is
  // released after its client): a late call does nothing.
  SetModuleFunction(context, process, kQueueTickFlushName,
                    [weak](v8::Isolate* isolate) {
                      if (weak)
                        weak->RequestTickProcessing(isolate);
                    });
}

void ProcessBindings::RemoveEnvironment(node::Environment* environment) {
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (it->environment != environment) {
      ++it;
    } else if (in_pass_) {
      // The pass is walking the list: leave the entry for it to skip.
      it->environment = nullptr;
      it->context.Reset();
      ++it;
    } else {
      it = pending_.erase(it);
    }
  }
}

void ProcessBindings::RequestTickProcessing(v8::Isolate* isolate) {
  node::Environment* environment =
      node::GetCurrentEnvironment(isolate->GetCurrentContext());
  // A context without Node has no ticks to process.
  if (!environment)
    return;
  for (const PendingEnvironment& pending : pending_) {
    if (pending.environment == environment)
      return;
  }
  pending_.push_back(
      {environment, isolate,
       v8::Global<v8::Context>(isolate, isolate->GetCurrentContext())});
  uv_ref(reinterpret_cast<uv_handle_t*>(async_handle_));
  uv_async_send(async_handle_);
}

// static
void ProcessBindings::OnTickAsync(uv_async_s* handle) {
  auto* self = static_cast<ProcessBindings*>(handle->data);
  if (self)
    self->ProcessPendingTicks();
}

void ProcessBindings::ProcessPendingTicks() {
  in_pass_ = true;
  // Entries appended during the pass (a request from inside tick processing)
  // land at the end and are reached by this walk.
  for (PendingEnvironment& pending : pending_) {
    if (!pending.environment)
      continue;
    v8::Isolate* isolate = pending.isolate;
    OptionalEngineLocker locker(isolate);
    v8::HandleScope handle_scope(isolate);
    v8::Local<v8::Context> context = pending.context.Get(isolate);
    v8::Context::Scope context_scope(context);
    // Closing the outermost callback scope makes Node run the environment's
    // next-tick queue and its microtasks.
    { node::CallbackScope scope(isolate, v8::Object::New(isolate), {0, 0}); }
  }
  pending_.clear();
  in_pass_ = false;
  uv_unref(reinterpret_cast<uv_handle_t*>(async_handle_));
}

}  // namespace vornelle
