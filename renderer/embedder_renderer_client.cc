// The renderer client of renderers that are not sandboxed.
#include "renderer/embedder_renderer_client.h"

#include <algorithm>
#include <string>
#include <tuple>

#include "common/api/process_bindings.h"
#include "common/call_script_method.h"
#include "common/node_environment.h"
#include "common/node_integration.h"
#include "common/node_options.h"
#include "common/renderer_preference_switches.h"
#include "common/saved_process_arguments.h"
#include "engine/base/bind.h"
#include "engine/base/check.h"
#include "engine/base/command_line.h"
#include "engine/content/renderer/render_thread.h"
#include "engine/content/renderer/renderer_frame.h"
#include "node.h"
#include "renderer/embedder_frame_observer.h"
#include "renderer/embedder_sandboxed_renderer_client.h"
#include "renderer/preload_realm_installers.h"
#include "renderer/script_text.h"
#include "renderer/worker_node_integration.h"

namespace vornelle {
namespace {

// The page's globals Node's own would hide, kept as "blink" + name.
constexpr const char* kSavedPageGlobals[] = {
    "fetch", "Response", "FormData", "Request", "Headers", "EventSource"};

// The frame's loader reads its body again. Bound to a weak reference: a
// frame gone before its environment reported ready is left alone.
void ResumeDocumentLoading(engine::WeakPtr<engine::RendererFrame> frame) {
  if (frame)
    frame->SetLoaderFreezeState(engine::LoaderFreezeState::kNone);
}

// Looks `process` up on the environment's global at each call instead of keeping a handle, so if
// script has removed it or put a non-object in its place, the event is dropped without an error.
// The event name is the only argument passed to `emit`, and its result is ignored.
void EmitOnProcess(NodeEnvironment* environment, const char* event) {
  v8::Isolate* isolate = environment->isolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = environment->context();
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Value> process;
  if (!context->Global()
           ->Get(context, ScriptString(isolate, "process"))
           .ToLocal(&process) ||
      !process->IsObject()) {
    return;
  }
  v8::Local<v8::Value> argv[] = {ScriptString(isolate, event)};
  std::ignore = CallScriptMethodWithArgs(isolate, process.As<v8::Object>(),
                                         "emit", {argv, 1});
}

}  // namespace

// The process bindings are built on the loop of the Node integration, so `node_integration_` has
// to stay declared ahead of `process_bindings_` in the class: members are initialized in
// declaration order.
EmbedderRendererClient::EmbedderRendererClient()
    : node_integration_(
          NodeIntegration::CreateForPlatform(NodeProcessKind::kRenderer)),
      process_bindings_(
          std::make_unique<ProcessBindings>(node_integration_->uv_loop())) {}

EmbedderRendererClient::~EmbedderRendererClient() {
  ReleaseNode();
}

void EmbedderRendererClient::RenderThreadWillEnd() {
  // Node's loop integration observes the thread's tasks: it goes while the
  // thread is still there.
  ReleaseNode();
}

void EmbedderRendererClient::ReleaseNode() {
  equipped_frames_.clear();
  // Environments still here go without an event. Once the renderer's
  // isolate is gone (the render thread ended first) nothing of them can be
  // freed any more; the process is ending and they are left to it.
  if (v8::Isolate::TryGetCurrent()) {
    // Taken off one at a time from the back, so the newest environment ends first; `clear()` would
    // promise no such order.
    while (!environments_.empty())
      environments_.pop_back();
  } else {
    static auto* left = new std::vector<std::shared_ptr<NodeEnvironment>>();
    left->swap(environments_);
  }
  // The bindings go before the integration because they were constructed with its loop.
  process_bindings_.reset();
  node_integration_.reset();
}

std::vector<std::string> EmbedderRendererClient::GetNodeProcessArguments() {
  // Debugging arguments stay with the main process: an inspector per
  // renderer is not something the command line asks for.
  return BuildNodeArguments(GetSavedProcessArguments(),
                            NodeProcessKind::kRenderer,
                            /*debugging_allowed=*/false);
}

void EmbedderRendererClient::RenderFrameCreated(engine::RendererFrame* frame) {
  // Nobody holds this pointer: the observer registers itself with the frame and deletes itself
  // when the frame is destroyed. It is the caller of OnFrameContextCreated and
  // OnFrameContextReleasing below.
  new EmbedderFrameObserver(frame, this);
  EmbedderRendererClientBase::RenderFrameCreated(frame);
}

NodeEnvironment* EmbedderRendererClient::EnvironmentOfContext(
    v8::Local<v8::Context> context) const {
  // Matches by context identity, so a context that never got Node, or whose environment has been
  // erased, yields null.
  for (const std::shared_ptr<NodeEnvironment>& environment : environments_) {
    if (environment->context() == context)
      return environment.get();
  }
  return nullptr;
}

void EmbedderRendererClient::OnFrameContextCreated(
    v8::Local<v8::Context> context,
    engine::RendererFrame* frame) {
  // This return and the missing-platform one come before the frame is listed, so a frame refused
  // here is also ignored by OnFrameContextReleasing and FindEnvironment.
  if (!ShouldInstallBindings(context, frame))
    return;
  engine::RenderThread* thread = engine::RenderThread::Get();
  node::MultiIsolatePlatform* platform =
      thread ? thread->GetNodePlatform() : nullptr;
  if (!platform)
    return;
  // A frame is listed at most once, since the release erases a single entry and a duplicate would
  // outlive it as a stale pointer. The entry is made before the environment exists; if creation
  // fails, FindEnvironment still answers null because no environment matches the context.
  if (std::find(equipped_frames_.begin(), equipped_frames_.end(), frame) ==
      equipped_frames_.end()) {
    equipped_frames_.push_back(frame);
  }
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Context::Scope context_scope(context);
  // The engine started Node's process-wide part with the renderer's V8;
  // the integration's own part (its loop's polling thread) starts with the
  // first context that gets Node.
  if (!node_started_) {
    node_started_ = true;
    node_integration_->PrepareEmbedThread();
  }
  // An exception and a plain false both end the process here, as FromMaybe turns an empty result
  // into false.
  CHECK(node::InitializeContext(context).FromMaybe(false))
      << "Node cannot set up a page's context";
  // Freezing has to precede the creation of the environment, which receives the callback that
  // thaws the loader. Were the order reversed, a callback that ran early would be overwritten and
  // the document would stay frozen.
  frame->SetLoaderFreezeState(engine::LoaderFreezeState::kStrictFrozen);
  std::shared_ptr<NodeEnvironment> environment =
      node_integration_->CreateEnvironment(
          context, platform, 0,
          engine::BindRepeating(&ResumeDocumentLoading, frame->GetWeakPtr()));
  if (!environment) {
    // Without an environment nothing will report ready, so the loader is thawed by hand and the
    // page loads without Node.
    frame->SetLoaderFreezeState(engine::LoaderFreezeState::kNone);
    return;
  }
  v8::Local<v8::Object> global = context->Global();
  // Copies the globals while they are still the page's own, before LoadEnvironment: `fetch`
  // becomes `blinkfetch`. A global that is absent is copied as undefined, one whose getter throws
  // is skipped, and a copy that cannot be stored ends the process.
  for (const char* name : kSavedPageGlobals) {
    v8::TryCatch try_catch(isolate);
    v8::Local<v8::Value> value;
    if (!global->Get(context, ScriptString(isolate, name)).ToLocal(&value))
      continue;
    CHECK(global
              ->Set(context, ScriptString(isolate, std::string("blink") + name),
                    value)
              .FromMaybe(false));
  }
  // Listed before any script of the environment is loaded, so a FindEnvironment call nested in the
  // loading already finds it.
  environments_.push_back(environment);
  v8::Local<v8::Value> process;
  if (global->Get(context, ScriptString(isolate, "process"))
          .ToLocal(&process) &&
      process->IsObject()) {
    // The process object is completed before LoadEnvironment so that scripts started there see
    // these members. BindProcessInfo works in the isolate's current context, which is the one
    // entered above.
    process_bindings_->BindTo(isolate, process.As<v8::Object>());
    BindProcessInfo(isolate, process.As<v8::Object>(), frame);
    RunPreloadRealmInstallers(context, frame, process.As<v8::Object>());
  }
  node_integration_->LoadEnvironment(environment.get());
  // The integration refers to one environment at a time. The first to load takes the place and
  // starts the polling; later ones leave it alone. When that one is released the place is emptied,
  // and the next context to be equipped takes it and starts polling again.
  if (!node_integration_->environment()) {
    node_integration_->set_environment(environment.get());
    node_integration_->StartPolling();
  }
}

void EmbedderRendererClient::OnFrameContextReleasing(
    v8::Local<v8::Context> context,
    engine::RendererFrame* frame) {
  auto frame_it =
      std::find(equipped_frames_.begin(), equipped_frames_.end(), frame);
  if (frame_it == equipped_frames_.end())
    return;
  // From here on FindEnvironment answers null for the frame, even to code that runs during the
  // exit event.
  equipped_frames_.erase(frame_it);
  NodeEnvironment* environment = EnvironmentOfContext(context);
  if (!environment)
    return;
  // Emitted while the environment is whole, so exit listeners can still use it.
  EmitOnProcess(environment, kExitEvent);
  // Cleared before the erase below, or the integration would keep a pointer to a freed
  // environment.
  if (node_integration_->environment() == environment)
    node_integration_->set_environment(nullptr);
  v8::Isolate* isolate = context->GetIsolate();
  const v8::MicrotasksPolicy policy = isolate->GetMicrotasksPolicy();
  // With the explicit policy V8 does not run microtasks by itself when a call into script returns,
  // so queued promise callbacks do not start in a half-ended environment. The policy belongs to
  // the whole isolate, hence the save and restore.
  isolate->SetMicrotasksPolicy(v8::MicrotasksPolicy::kExplicit);
  // Read now because the erase may drop the last reference to the wrapper that provides it.
  node::Environment* env = environment->env();
  environments_.erase(
      std::find_if(environments_.begin(), environments_.end(),
                   [&](const std::shared_ptr<NodeEnvironment>& held) {
                     return held.get() == environment;
                   }));
  isolate->SetMicrotasksPolicy(policy);
  process_bindings_->RemoveEnvironment(env);
}

NodeEnvironment* EmbedderRendererClient::FindEnvironment(
    engine::RendererFrame* frame) {
  // The list is checked first because asking for a frame's script context makes one if it does not
  // exist yet; a mere lookup must not do that to a frame without Node.
  if (std::find(equipped_frames_.begin(), equipped_frames_.end(), frame) ==
      equipped_frames_.end()) {
    return nullptr;
  }
  v8::HandleScope scope(v8::Isolate::GetCurrent());
  return EnvironmentOfContext(GetFrameScriptContext(frame));
}

void EmbedderRendererClient::RunScriptsAtDocumentStart(
    engine::RendererFrame* frame) {
  EmitDocumentPhase(frame, kDocumentStartEvent);
}

void EmbedderRendererClient::RunScriptsAtDocumentEnd(
    engine::RendererFrame* frame) {
  EmitDocumentPhase(frame, kDocumentEndEvent);
}

// The engine calls the worker hooks for dedicated workers only: service and
// shared workers and worklets never get Node.
void EmbedderRendererClient::WorkerScriptReadyForEvaluation(
    v8::Local<v8::Context> context) {
  if (!engine::ProcessCommandLine::ForCurrentProcess()->HasSwitch(
          kNodeInWorkersSwitch)) {
    return;
  }
  // An integration already current on this worker's thread is kept, and no second one is started.
  if (!WorkerNodeIntegration::GetCurrent())
    WorkerNodeIntegration::Create()->Start(context);
}

void EmbedderRendererClient::WillDestroyWorkerContextOnWorkerThread(
    v8::Local<v8::Context> context) {
  if (!engine::ProcessCommandLine::ForCurrentProcess()->HasSwitch(
          kNodeInWorkersSwitch)) {
    return;
  }
  // Null when no integration was started on this thread, in which case there is nothing to stop.
  if (WorkerNodeIntegration* integration = WorkerNodeIntegration::GetCurrent())
    integration->Stop(context);
}

void EmbedderRendererClient::EmitDocumentPhase(engine::RendererFrame* frame,
                                               const char* event) {
  // Frames without an environment pass through both document phases silently.
  if (NodeEnvironment* environment = FindEnvironment(frame))
    EmitOnProcess(environment, event);
}

}  // namespace vornelle
