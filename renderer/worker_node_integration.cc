// Node.js in a renderer's dedicated workers.
#include "renderer/worker_node_integration.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>

#include "common/api/process_bindings.h"
#include "common/call_script_method.h"
#include "common/node_environment.h"
#include "common/node_integration.h"
#include "common/process_aware_microtasks_scope.h"
#include "common/saved_process_arguments.h"
#include "engine/base/check.h"
#include "engine/base/logging.h"
#include "engine/content/renderer/dom_worker_thread.h"
#include "node.h"
#include "renderer/embedder_sandboxed_renderer_client.h"
#include "renderer/script_text.h"

namespace vornelle {
namespace {

// The worker's own globals Node's would hide, kept as "blink" + name, as a
// page's are.
constexpr const char* kSavedWorkerGlobals[] = {
    "fetch", "Response", "FormData", "Request", "Headers", "EventSource"};

// The thread's object; the slot frees what a thread leaves in it.
thread_local std::unique_ptr<WorkerNodeIntegration> g_current;

// Orders environments by address, the order Start keeps environments_ in. std::less gives a total
// order even for pointers to unrelated objects, which a plain < does not promise.
bool EnvironmentBefore(const std::shared_ptr<NodeEnvironment>& a,
                       const std::shared_ptr<NodeEnvironment>& b) {
  return std::less<NodeEnvironment*>()(a.get(), b.get());
}

void EmitOnProcess(NodeEnvironment* environment, const char* event) {
  v8::Isolate* isolate = environment->isolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = environment->context();
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Value> process;
  {
    // Script may have replaced `process` or given it a throwing getter. Such an exception is
    // swallowed here and the event is skipped; the block ends before the emit, so this catch does
    // not cover the listeners.
    v8::TryCatch quiet(isolate);
    if (!context->Global()
             ->Get(context, ScriptString(isolate, "process"))
             .ToLocal(&process) ||
        !process->IsObject()) {
      return;
    }
  }
  v8::Local<v8::Value> argv[] = {ScriptString(isolate, event)};
  // The result is dropped on purpose, as Stop carries on with the teardown whatever the listeners
  // did.
  std::ignore = CallScriptMethodWithArgs(isolate, process.As<v8::Object>(),
                                         "emit", {argv, 1});
}

// process.exit() in a worker: the script stops where it is and the worker
// ends; the renderer and its pages go on.
void ExitWorker(node::Environment* env, int code) {
  node::Stop(env);
  if (engine::DedicatedWorkerThread* worker =
          engine::DedicatedWorkerThread::Current()) {
    worker->ExitFromScript(code);
  }
}

}  // namespace

// The bindings take the integration's loop, so node_integration_ must stay declared before
// process_bindings_ in the class: members are initialized in declaration order.
WorkerNodeIntegration::WorkerNodeIntegration()
    : node_integration_(
          NodeIntegration::CreateForPlatform(NodeProcessKind::kWorker)),
      process_bindings_(
          std::make_unique<ProcessBindings>(node_integration_->uv_loop())) {}

// Detaches the environment before anything is freed, so the integration no longer points at one
// that is going away.
WorkerNodeIntegration::~WorkerNodeIntegration() {
  node_integration_->set_environment(nullptr);
  // The loop runs outside run-once steps from here (freeing an environment
  // does): the polling thread goes first.
  node_integration_->StopEmbedThread();
  while (!environments_.empty())
    environments_.pop_back();
  // The bindings were built on the integration's loop, so they go before it.
  process_bindings_.reset();
  node_integration_.reset();
}

// static
WorkerNodeIntegration* WorkerNodeIntegration::GetCurrent() {
  // Null on a thread that has not called Create, and again after Stop.
  return g_current.get();
}

// static
WorkerNodeIntegration* WorkerNodeIntegration::Create() {
  // The old object is destroyed before the new one is built; the second reset alone would
  // construct the new one while the old still existed. Pointers from an earlier Create on this
  // thread are dangling afterwards.
  g_current.reset();
  g_current.reset(new WorkerNodeIntegration());
  return g_current.get();
}

void WorkerNodeIntegration::Start(v8::Local<v8::Context> context) {
  engine::DedicatedWorkerThread* worker =
      engine::DedicatedWorkerThread::Current();
  // Without a worker thread or its platform, Start returns before touching the context.
  node::MultiIsolatePlatform* platform = worker ? worker->platform() : nullptr;
  if (!platform)
    return;
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Context::Scope context_scope(context);
  ProcessAwareMicrotasksScope microtasks(
      context, /*skip_main_process_checkpoint=*/true,
      v8::MicrotasksScope::kDoNotRunMicrotasks);

  node_integration_->PrepareEmbedThread();
  // A failure here ends the whole process, unlike a failed environment below, which costs only
  // this worker its Node.
  CHECK(node::InitializeContext(context).FromMaybe(false))
      << "Node cannot set up a worker's context";
  // A worker that cannot have Node runs without it: the page that made it
  // and the renderer go on.
  std::shared_ptr<NodeEnvironment> environment =
      node_integration_->CreateEnvironmentWithArgs(
          context, platform, 0, GetSavedProcessArguments(), {});
  // Nothing has been added to environments_ yet, so a later Stop finds no match and just frees
  // this object.
  if (!environment) {
    LOG(ERROR) << "A worker runs without Node: its environment cannot be made";
    return;
  }
  v8::Local<v8::Object> global = context->Global();
  // Copies are taken before LoadEnvironment. The name is joined as it is, so "fetch" becomes
  // "blinkfetch". A global that does not exist reads as undefined and is copied as such; only a
  // read that throws is skipped.
  for (const char* name : kSavedWorkerGlobals) {
    v8::TryCatch try_catch(isolate);
    v8::Local<v8::Value> value;
    if (!global->Get(context, ScriptString(isolate, name)).ToLocal(&value))
      continue;
    CHECK(global
              ->Set(context, ScriptString(isolate, std::string("blink") + name),
                    value)
              .FromMaybe(false));
  }
  // Set before LoadEnvironment, so that a process.exit() during loading already ends up in
  // ExitWorker.
  node::SetProcessExitHandler(environment->env(), &ExitWorker);
  v8::Local<v8::Value> process;
  if (global->Get(context, ScriptString(isolate, "process"))
          .ToLocal(&process) &&
      process->IsObject()) {
    process_bindings_->BindTo(isolate, process.As<v8::Object>());
  }
  node_integration_->LoadEnvironment(environment.get());
  node_integration_->set_environment(environment.get());
  node_integration_->StartPolling();
  // Keeps the list sorted and free of duplicates: with addresses 0x10 and 0x30 held, 0x20 finds
  // 0x30 and goes in before it.
  auto place = std::lower_bound(environments_.begin(), environments_.end(),
                                environment, &EnvironmentBefore);
  if (place == environments_.end() || *place != environment)
    environments_.insert(place, std::move(environment));
}

// Destroys this object on every path, so the caller must not use its pointer afterwards.
void WorkerNodeIntegration::Stop(v8::Local<v8::Context> context) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  node::Environment* env = node::GetCurrentEnvironment(context);
  // A linear search, since the list is sorted by NodeEnvironment address and not by
  // node::Environment. A context without an environment gives a null env, which matches nothing.
  auto held = std::find_if(environments_.begin(), environments_.end(),
                           [env](const std::shared_ptr<NodeEnvironment>& it) {
                             return env && it->env() == env;
                           });
  if (held != environments_.end()) {
    // Emitted while the environment is still whole, so listeners can run.
    EmitOnProcess(held->get(), kExitEvent);
    node_integration_->set_environment(nullptr);
    node_integration_->StopEmbedThread();
    const v8::MicrotasksPolicy policy = isolate->GetMicrotasksPolicy();
    // Under the explicit policy, script calls made while the environment is freed do not run
    // microtasks as they return. The isolate's earlier policy is put back right after.
    isolate->SetMicrotasksPolicy(v8::MicrotasksPolicy::kExplicit);
    environments_.erase(held);
    isolate->SetMicrotasksPolicy(policy);
    process_bindings_->RemoveEnvironment(env);
  }
  // The object goes with its integration and polling thread, whatever the
  // context held.
  g_current.reset();  // destroys this
}

}  // namespace vornelle
