// The embedder's view of a renderer frame, and the script it runs there.
#include "engine/content/renderer/web_local_frame.h"

#include <utility>

#include "engine/base/bind.h"
#include "engine/base/logging.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/content/renderer/dom_binding_helpers.h"
#include "engine/content/renderer/renderer_frame.h"

namespace engine {

// Passes the embedder's questions on to the RendererFrame and runs the embedder's script in the
// frame's worlds. ExecuteScriptInIsolatedWorld runs one source at once and returns its value.
// RequestExecuteScript keeps a ScriptExecution in executions_ under its id and runs it now or from
// a posted task; DidCompleteExecution takes it out again. WillReleaseDocument abandons those not
// completed when the document goes, and the destructor does the same. frame_ is used without a
// null check, so it must stay valid while this object is in use.
LocalWebFrame::LocalWebFrame(RendererFrame* frame) : frame_(frame) {}

LocalWebFrame::~LocalWebFrame() {
  WillReleaseDocument();
}

// static
LocalWebFrame* LocalWebFrame::FrameForContext(v8::Local<v8::Context> context) {
  RendererFrame* frame = RendererFrame::FromContext(context);
  return frame ? frame->GetWebFrame() : nullptr;
}

WebFrameToken LocalWebFrame::GetFrameToken() const {
  return WebFrameToken{frame_->frame_token_high(), frame_->frame_token_low()};
}

WebDocument LocalWebFrame::GetDocument() const {
  return frame_->GetDocument();
}

const std::string& LocalWebFrame::GetSecurityOrigin() const {
  return frame_->GetSecurityOrigin();
}

void LocalWebFrame::SetContentSettingsClient(WebContentSettingsClient* client) {
  frame_->set_content_settings_client(client);
}

bool LocalWebFrame::IsInitialEmptyDocument() const {
  return frame_->IsInitialEmptyDocument();
}

v8::Local<v8::Context> LocalWebFrame::ScriptContextForWorld(int world_id) {
  // World 0 is accepted here, while the isolated-world methods below refuse it along with negative
  // ids.
  if (world_id < 0)
    return v8::Local<v8::Context>();
  return frame_->ScriptContextForWorld(world_id);
}

bool LocalWebFrame::SetIsolatedWorldInfo(int world_id, IsolatedWorldInfo info) {
  if (world_id <= 0)
    return false;
  // A second call for the same world replaces its earlier info.
  isolated_worlds_[world_id] = std::move(info);
  return true;
}

const IsolatedWorldInfo* LocalWebFrame::GetIsolatedWorldInfo(
    int world_id) const {
  auto it = isolated_worlds_.find(world_id);
  return it == isolated_worlds_.end() ? nullptr : &it->second;
}

v8::Local<v8::Value> LocalWebFrame::ExecuteScriptInIsolatedWorld(
    int world_id,
    const ScriptSource& source) {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  // Handles made in this method end with this scope; only the result is carried out to the
  // caller's scope, by Escape.
  v8::EscapableHandleScope scope(isolate);
  if (world_id <= 0) {
    LOG(ERROR) << "ExecuteScriptInIsolatedWorld: " << world_id
               << " is no isolated world";
    return v8::Local<v8::Value>();
  }
  v8::Local<v8::Context> context = frame_->ScriptContextForWorld(world_id);
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Value> result;
  {
    // The TryCatch has a block of its own, so it covers the compile and the run but is gone before
    // the microtasks run.
    v8::TryCatch try_catch(isolate);
    v8::ScriptOrigin origin(isolate, ToV8(isolate, source.url));
    v8::Local<v8::Script> script;
    if (!v8::Script::Compile(context, ToV8(isolate, source.code), &origin)
             .ToLocal(&script) ||
        !script->Run(context).ToLocal(&result)) {
      // A syntax error and an exception at run time end alike: an empty result for the caller, and
      // the exception as an error in the frame's console.
      result = v8::Local<v8::Value>();
      if (try_catch.HasCaught()) {
        frame_->AddConsoleMessage(
            ConsoleMessageLevel::kError,
            "Uncaught " + ToUtf8(isolate, try_catch.Exception()), 0,
            source.url);
      }
    }
  }
  // Promise reactions the script queued run before this returns, also after a failed script, and
  // the frame is told only once they are done.
  isolate->PerformMicrotaskCheckpoint();
  frame_->DidRunEmbedderScript();
  return result.IsEmpty() ? result : scope.Escape(result);
}

void LocalWebFrame::RequestExecuteScript(ScriptExecutionParams params,
                                         ScriptExecutionCallback completion) {
  auto execution = std::make_unique<ScriptExecution>(this, std::move(params),
                                                     std::move(completion));
  // Taken before the move into the map, which leaves `execution` null. The entry has to exist
  // before Run(), since DidCompleteExecution looks the execution up by id.
  ScriptExecution* made = execution.get();
  const uint64_t id = made->id();
  executions_.emplace(id, std::move(execution));
  if (!made->is_async()) {
    made->Run();
    return;
  }
  // The task carries the id, not the execution: the weak pointer drops the task when this object
  // is gone, and the lookup by id covers an execution that has left the map in the meantime.
  SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE, BindOnce(&LocalWebFrame::RunAsyncExecution,
                          weak_factory_.GetWeakPtr(), id));
}

void LocalWebFrame::RunAsyncExecution(uint64_t id) {
  auto it = executions_.find(id);
  if (it == executions_.end())
    return;  // its document went (and completed it)
  // A posted task has no handle scope of a caller around it, so one is opened for the handles the
  // run makes.
  v8::HandleScope scope(v8::Isolate::GetCurrent());
  it->second->Run();
}

v8::MaybeLocal<v8::Value> LocalWebFrame::CallFunctionWithoutReceiver(
    v8::Local<v8::Function> function,
    int argc,
    v8::Local<v8::Value> argv[]) {
  v8::Isolate* isolate = function->GetIsolate();
  v8::EscapableHandleScope scope(isolate);
  v8::Local<v8::Context> context;
  // The function runs in the context it was created in, whichever context is entered at the time
  // of the call.
  if (!function->GetCreationContext().ToLocal(&context))
    return v8::MaybeLocal<v8::Value>();
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Value> result;
  // With undefined as receiver, a strict function sees undefined as `this` and a sloppy one its
  // global object. There is no TryCatch here, so an exception stays pending for the caller.
  if (!function->Call(context, v8::Undefined(isolate), argc, argv)
           .ToLocal(&result)) {
    return v8::MaybeLocal<v8::Value>();
  }
  return scope.Escape(result);
}

void LocalWebFrame::NotifyUserActivation() {
  last_activation_ = TimeTicks::Now();
  // The document's own requests (fullscreen, window.open) read the frame's
  // activation.
  frame_->NotifyUserActivation();
}

bool LocalWebFrame::HasTransientUserActivation() const {
  // The limit is exclusive: once exactly kTransientActivationDuration has passed, the activation
  // is over. Asking does not use it up.
  return last_activation_ &&
         TimeTicks::Now() - *last_activation_ < kTransientActivationDuration;
}

void LocalWebFrame::WillReleaseDocument() {
  // Activation belongs to the document that had it.
  last_activation_.reset();
  text_checker_.DocumentReleased();
  if (executions_.empty())
    return;
  // Each completion may request more; those belong to the document going
  // too (they are abandoned in the next round).
  v8::HandleScope scope(v8::Isolate::GetCurrent());
  while (!executions_.empty()) {
    std::map<uint64_t, std::unique_ptr<ScriptExecution>> going;
    // Emptying executions_ first keeps the loop's iterators valid when a completion adds a
    // request. With two pending and one of them asking for a third asynchronous script, the first
    // round abandons the two and the second round the third.
    going.swap(executions_);
    for (auto& [id, execution] : going) {
      // One that has completed has already reported, so it is only destroyed with `going`.
      if (!execution->completed())
        execution->Abandon("the document went away before the script ran");
    }
  }
}

ScriptExecution* LocalWebFrame::FindExecution(uint64_t id) const {
  auto it = executions_.find(id);
  // A completed execution still in the map counts as not found, so callers get only ones that are
  // still open.
  return it == executions_.end() || it->second->completed() ? nullptr
                                                            : it->second.get();
}

void LocalWebFrame::DidCompleteExecution(uint64_t id) {
  auto it = executions_.find(id);
  // Also the way out for an execution abandoned by WillReleaseDocument, which has swapped it into
  // a map of its own and deletes it there.
  if (it == executions_.end())
    return;
  // Not within its own call: deleted from a task.
  SingleThreadTaskRunner::GetCurrentDefault()->DeleteSoon(
      FROM_HERE, std::move(it->second));
  // The entry has handed its execution to the task above, so erasing it destroys only the empty
  // pointer.
  executions_.erase(it);
}

}  // namespace engine
