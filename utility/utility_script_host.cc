// The Node service of a utility process.
#include "utility/utility_script_host.h"

#include <node.h>

#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/api/process_bindings.h"
#include "common/api/utility_loader_factory_record.h"
#include "common/isolate_callbacks.h"
#include "common/js_environment.h"
#include "common/node_environment.h"
#include "common/node_integration.h"
#include "common/node_process_kind.h"
#include "engine/base/bind.h"
#include "engine/base/command_line.h"
#include "engine/base/location.h"
#include "engine/base/logging.h"
#include "engine/base/no_destructor.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/ipc/remote.h"
#include "engine/net/url_loader_factory_ipc.h"
#include "utility/parent_port.h"

namespace vornelle {

namespace {

// Node runs once per process: a second start message is ignored.
bool g_node_started = false;

// The exit code Node's start reports when the environment cannot be made.
constexpr int kEnvironmentFailedExitCode = 1;

// Where a fatal script-engine error is reported: bound by the start message
// while the main process can hear it. Process-wide (the engine's fatal-error
// handler has no context); the main thread's only.
engine::ipc::Remote<UtilityScriptServiceClient>& FatalErrorClient() {
  static engine::NoDestructor<engine::ipc::Remote<UtilityScriptServiceClient>>
      client;
  return *client;
}

// The script engine's fatal-error handler: the child's diagnostic report
// goes to the main process (once, waiting for its answer), then the process
// crashes with the error in its crash keys.
[[noreturn]] void OnFatalScriptError(const char* location,
                                     const char* message) {
  static bool reporting = false;
  engine::ipc::Remote<UtilityScriptServiceClient>& client = FatalErrorClient();
  if (!reporting && client.is_bound()) {
    reporting = true;
    std::ostringstream report;
    if (v8::Isolate* isolate = v8::Isolate::GetCurrent()) {
      node::GetNodeReport(isolate, message ? message : "",
                          location ? location : "", v8::Local<v8::Value>(),
                          report);
    }
    // The answer (or a broken channel) ends the wait.
    std::ignore = client.CallSync<UtilityScriptReportFatalError>(
        {location ? location : "", report.str()});
  }
  OnFatalError(location, message);
}

}  // namespace

UtilityScriptHost::UtilityScriptHost(
    engine::ipc::PendingReceiver<UtilityScriptService> receiver,
    engine::OnceCallback<void(int code)> exited)
    : exited_(std::move(exited)),
      node_integration_(
          NodeIntegration::CreateForPlatform(NodeProcessKind::kUtility)),
      process_bindings_(
          std::make_unique<ProcessBindings>(node_integration_->uv_loop())) {
  if (!receiver.is_valid())
    return;
  receiver_.Bind(std::move(receiver));
  receiver_.On<UtilityScriptStart>(engine::BindRepeating(
      &UtilityScriptHost::Start, engine::Unretained(this)));
}

UtilityScriptHost::~UtilityScriptHost() {
  StopNode(/*terminate_script=*/false);
  if (node_environment_) {
    node_integration_->StopEmbedThread();
    node_integration_->set_environment(nullptr);
    process_bindings_->RemoveEnvironment(node_environment_->env());
    node_environment_.reset();
  }
  js_environment_.reset();
  GetUtilityLoaderFactoryRecord()->SetFactory(nullptr);
  process_bindings_.reset();
  node_integration_.reset();
  FatalErrorClient().reset();
}

void UtilityScriptHost::Start(UtilityScriptStartParams start) {
  if (g_node_started)
    return;
  g_node_started = true;
  ChildStartParams& params = start.params;
  ParentPort::Get()->Initialize(std::move(params.message_port));
  // The net module's requests go through the factory the main process bound
  // for this process; without one they fail.
  if (start.url_loader_factory.is_valid()) {
    GetUtilityLoaderFactoryRecord()->SetFactory(
        engine::MakeRefCounted<engine::RemoteUrlLoaderFactory>(
            std::move(start.url_loader_factory)));
  }
  if (start.client.is_valid()) {
    engine::ipc::Remote<UtilityScriptServiceClient>& client =
        FatalErrorClient();
    client.Bind(std::move(start.client));
    // Once the main process cannot hear it, a fatal error is only recorded
    // in the crash keys.
    // (Reset from a task of its own: the remote is not destroyed inside its
    // own handler.)
    client.set_disconnect_handler(engine::BindOnce([] {
      engine::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
          FROM_HERE, engine::BindOnce([] { FatalErrorClient().reset(); }));
    }));
  }

  js_environment_ = std::make_unique<JsEnvironment>(
      node_integration_->uv_loop(), /*setup_wasm_streaming=*/false);
  v8::Isolate* isolate = js_environment_->isolate();
  v8::HandleScope handle_scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  node_integration_->Initialize(context);

  // Node's arguments: the executable, the script, the script's arguments.
  std::vector<std::string> arguments;
  arguments.push_back(
      engine::ProcessCommandLine::ForCurrentProcess()->GetProgram().value());
  arguments.push_back(params.script_path);
  for (std::string& argument : params.script_arguments)
    arguments.push_back(std::move(argument));
  node_environment_ = node_integration_->CreateEnvironmentWithArgs(
      context, js_environment_->platform(),
      js_environment_->max_young_generation_size(), std::move(arguments),
      params.node_arguments);
  if (!node_environment_) {
    LOG(ERROR) << "The utility process cannot start Node for "
               << params.script_path;
    OnProcessExit(kEnvironmentFailedExitCode);
    return;
  }
  // The utility's own fatal-error handler replaces the one every Node isolate
  // gets: it tells the main process first.
  isolate->SetFatalErrorHandler(&OnFatalScriptError);
  node::SetProcessExitHandler(
      node_environment_->env(),
      [this](node::Environment*, int code) { OnProcessExit(code); });

  v8::Local<v8::Value> process;
  if (context->Global()
          ->Get(context, v8::String::NewFromUtf8Literal(isolate, "process"))
          .ToLocal(&process) &&
      process->IsObject()) {
    process_bindings_->BindTo(isolate, process.As<v8::Object>());
  }
  js_environment_->CreateMicrotasksRunner();
  node_integration_->set_environment(node_environment_.get());
  node_integration_->LoadEnvironment(node_environment_.get());
  if (exiting_)
    return;  // The script exited while it loaded.
  node_integration_->PrepareEmbedThread();
  node_integration_->StartPolling();
}

void UtilityScriptHost::StopNode(bool terminate_script) {
  if (node_stopped_)
    return;
  node_stopped_ = true;
  if (ParentPort* port = ParentPort::GetIfExists())
    port->Close();
  if (js_environment_)
    js_environment_->DestroyMicrotasksRunner();
  if (!node_environment_)
    return;
  // process.exit() never returns: the script's next statement must not run.
  if (terminate_script)
    node::Stop(node_environment_->env());
  else
    node::Stop(node_environment_->env(),
               node::StopFlags::kDoNotTerminateIsolate);
}

void UtilityScriptHost::OnProcessExit(int code) {
  if (exiting_)
    return;
  exiting_ = true;
  StopNode(/*terminate_script=*/true);
  // The code travels as its 32 bits: -1 arrives as 4294967295.
  if (receiver_.is_bound())
    receiver_.ResetWithReason(static_cast<uint32_t>(code),
                              kUtilityScriptExitReason);
  if (exited_) {
    engine::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, engine::BindOnce(std::move(exited_), code));
  }
}

}  // namespace vornelle
