// The Node integration of a thread: process initialisation, environment
// creation and loading, and event-loop polling.
#include "common/node_integration.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <utility>

#include "common/app_lifecycle_probe.h"
#include "common/builtin_modules.h"
#include "common/builtin_script.h"
#include "common/call_script_method.h"
#include "common/fuses.h"
#include "common/isolate_callbacks.h"
#include "common/microtasks_runner.h"
#include "common/node_environment.h"
#include "common/node_options.h"
#include "common/packaged_app.h"
#include "common/saved_process_arguments.h"
#include "engine/base/base_paths.h"
#include "engine/base/bind.h"
#include "engine/base/check.h"
#include "engine/base/current_thread.h"
#include "engine/base/json_writer.h"
#include "engine/base/logging.h"
#include "engine/base/native_path.h"
#include "engine/base/path_service.h"
#include "engine/base/trace_event.h"
#include "engine/base/values.h"
#include "engine/binding/binding_function_template.h"
#include "js2c/bundle_registry.h"
#include "node.h"

namespace vornelle {

namespace {

bool g_node_initialized = false;

// The runtime's version as the process object reports it, and the engine
// layer's (which ships with the runtime and shares its version).
constexpr char kRuntimeVersion[] = "35.6.0";
constexpr char kEngineVersion[] = "35.6.0";

constexpr char kAppSearchPathsPrivateName[] = "appSearchPaths";
constexpr char kOnlyLoadVpakPrivateName[] = "appSearchPathsOnlyLoadVpak";

constexpr char kAppCodeLoadedMethod[] = "appCodeLoaded";
constexpr char kResourcesDirectoryName[] = "resources";

v8::Local<v8::String> ToV8(v8::Isolate* isolate, std::string_view text) {
  return v8::String::NewFromUtf8(isolate, text.data(),
                                 v8::NewStringType::kNormal,
                                 static_cast<int>(text.size()))
      .ToLocalChecked();
}

std::string ToUtf8(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  v8::String::Utf8Value text(isolate, value);
  return *text ? std::string(*text, text.length()) : std::string();
}

// The engine's path for `key`, or "" when it has none.
std::string EnginePath(int key) {
  engine::NativePath path;
  return engine::PathService::Get(key, &path) ? path.AsUTF8Unsafe()
                                              : std::string();
}

std::string ExecutablePath() {
  char buffer[4096];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (length > 0)
    return std::string(buffer, static_cast<size_t>(length));
  std::vector<std::string> arguments = GetSavedProcessArguments();
  return arguments.empty() ? std::string() : arguments[0];
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void DefineReadOnly(v8::Local<v8::Context> context,
                    v8::Local<v8::Object> object,
                    std::string_view name,
                    v8::Local<v8::Value> value) {
  v8::Isolate* isolate = context->GetIsolate();
  std::ignore = object->DefineOwnProperty(context, ToV8(isolate, name), value,
                                          v8::ReadOnly);
}

// Defines `name` on `object` as a method that runs `callback`.
void DefineProcessMethod(v8::Local<v8::Context> context,
                         v8::Local<v8::Object> object,
                         std::string_view name,
                         engine::RepeatingClosure callback) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Local<v8::Function> function;
  if (!engine::CreateBindingFunctionTemplate(
           isolate, std::function<void()>([callback]() { callback.Run(); }))
           ->GetFunction(context)
           .ToLocal(&function)) {
    return;
  }
  std::ignore = object->Set(context, ToV8(isolate, name), function);
}

// Node's environment, or null after logging what its creation threw.
node::Environment* CreateEnvironmentWithErrorReport(
    v8::Isolate* isolate,
    node::IsolateData* isolate_data,
    v8::Local<v8::Context> context,
    const std::vector<std::string>& arguments,
    const std::vector<std::string>& exec_arguments,
    uint64_t flags,
    std::string_view kind_name) {
  v8::TryCatch try_catch(isolate);
  node::Environment* env = node::CreateEnvironment(
      isolate_data, context, arguments, exec_arguments,
      static_cast<node::EnvironmentFlags::Flags>(flags));
  if (!env || try_catch.HasCaught()) {
    engine::GenericValue::Dict report;
    v8::Local<v8::Message> message = try_catch.Message();
    if (!message.IsEmpty()) {
      report.Set("message", ToUtf8(isolate, message->Get()));
      v8::Local<v8::Value> resource = message->GetScriptResourceName();
      if (!resource.IsEmpty() && resource->IsString()) {
        report.Set(
            "location",
            "from " + ToUtf8(isolate, resource) + ":" +
                std::to_string(message->GetLineNumber(context).FromMaybe(0)));
      }
    }
    v8::Local<v8::Value> stack;
    if (try_catch.StackTrace(context).ToLocal(&stack) && stack->IsString())
      report.Set("stack trace", ToUtf8(isolate, stack));
    if (!kind_name.empty())
      report.Set("process kind", std::string(kind_name));
    engine::GenericValue::List list;
    for (const std::string& argument : arguments)
      list.Append(argument);
    if (!list.empty())
      report.Set("args", std::move(list));
    engine::GenericValue::List exec_list;
    for (const std::string& argument : exec_arguments)
      exec_list.Append(argument);
    if (!exec_list.empty())
      report.Set("exec args", std::move(exec_list));
    std::string json;
    if (engine::JSONWriter::WriteWithOptions(
            engine::GenericValue(std::move(report)),
            engine::JSONWriter::OPTIONS_PRETTY_PRINT, &json)) {
      LOG(ERROR) << "Cannot create the Node environment " << json;
    } else {
      LOG(ERROR) << "Cannot create the Node environment";
    }
  }
  return env;
}

}  // namespace

bool IsNodeInitialized() {
  return g_node_initialized;
}

NodeIntegration::NodeIntegration(NodeProcessKind kind)
    : uv_loop_(kind == NodeProcessKind::kWorker ? &own_loop_
                                                : uv_default_loop()),
      kind_(kind),
      wakeup_handle_(new uv_async_t) {
  if (kind == NodeProcessKind::kWorker) {
    CHECK_EQ(uv_loop_init(&own_loop_), 0);
  }
  // libuv 1.44 has no loop option 2; nothing to configure.
}

NodeIntegration::~NodeIntegration() {
  if (observing_tasks_)
    engine::CurrentThread::RemoveTaskObserver(this);
  StopEmbedThread();
  if (embed_thread_prepared_) {
    // The close callback runs in the loop's next step (whoever runs it).
    uv_close(reinterpret_cast<uv_handle_t*>(wakeup_handle_),
             [](uv_handle_t* handle) {
               delete reinterpret_cast<uv_async_t*>(handle);
             });
  } else {
    // Never initialised: the loop does not know the handle.
    delete wakeup_handle_;
  }
  wakeup_handle_ = nullptr;

  if (kind_ == NodeProcessKind::kWorker) {
    uv_stop(&own_loop_);
    uv_walk(
        &own_loop_,
        [](uv_handle_t* handle, void*) {
          if (!uv_is_closing(handle))
            uv_close(handle, nullptr);
        },
        nullptr);
    while (uv_run(&own_loop_, UV_RUN_DEFAULT) != 0) {
    }
    CHECK_EQ(uv_loop_close(&own_loop_), 0) << "the worker loop cannot close";
  }
  weak_factory_.InvalidateWeakPtrs();
  environment_ = nullptr;
  task_runner_ = nullptr;
}

void NodeIntegration::StopEmbedThread() {
  if (!embed_thread_prepared_ || embed_thread_stopped_)
    return;
  embed_thread_stopped_ = true;
  stop_.store(true);
  uv_sem_post(&embed_sem_);
  // Ends a wait in PollEvents(): the loop's backend becomes readable.
  uv_async_send(wakeup_handle_);
  uv_thread_join(&embed_thread_);
  uv_sem_destroy(&embed_sem_);
}

void NodeIntegration::Initialize(v8::Local<v8::Context> context) {
  TRACE_EVENT0("vornelle", "NodeIntegration::Initialize");
  CHECK(!g_node_initialized) << "Node is initialised once per process";

  FilterNodeEnvironmentVariables(
      IsBuildFuseSet(BuildFuse::kNodeOptionsEnvironment), IsPackagedApp());
  std::vector<std::string> arguments =
      BuildNodeArguments(GetSavedProcessArguments(), kind_,
                         IsBuildFuseSet(BuildFuse::kNodeDebugging));
  // Node's default signal handling is off (see NodeProcessInitializationFlags):
  // a write to a closed socket or pipe must fail with EPIPE, not end the
  // process.
  signal(SIGPIPE, SIG_IGN);
  uint64_t flags = NodeProcessInitializationFlags(
      kind_, IsBuildFuseSet(BuildFuse::kNodeOptionsEnvironment));
  std::unique_ptr<node::InitializationResult> result =
      node::InitializeOncePerProcess(
          arguments,
          static_cast<node::ProcessInitializationFlags::Flags>(flags));
  for (const std::string& error : result->errors())
    std::fprintf(stderr, "%s: %s\n", arguments[0].c_str(), error.c_str());
  if (result->early_return()) {
    std::fflush(nullptr);
    std::exit(result->exit_code());
  }
  g_node_initialized = true;
}

std::shared_ptr<NodeEnvironment> NodeIntegration::CreateEnvironment(
    v8::Local<v8::Context> context,
    node::MultiIsolatePlatform* platform,
    size_t max_young_generation_size,
    engine::RepeatingClosure on_app_code_loaded) {
  std::shared_ptr<NodeEnvironment> environment = CreateEnvironmentWithArgs(
      context, platform, max_young_generation_size, GetSavedProcessArguments(),
      {}, std::move(on_app_code_loaded));
  if (!environment) {
    // Nothing of this process can run without its environment; end it with
    // a message rather than carrying on without one.
    LOG(ERROR) << "The " << NodeProcessKindName(kind_)
               << " process cannot start its script environment and exits.";
    std::fflush(nullptr);
    std::_Exit(kEnvironmentCreationFailedExitCode);
  }
  return environment;
}

std::shared_ptr<NodeEnvironment> NodeIntegration::CreateEnvironmentWithArgs(
    v8::Local<v8::Context> context,
    node::MultiIsolatePlatform* platform,
    size_t max_young_generation_size,
    std::vector<std::string> arguments,
    const std::vector<std::string>& exec_arguments,
    engine::RepeatingClosure on_app_code_loaded) {
  std::string_view kind_name = NodeProcessKindName(kind_);
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> global = context->Global();

  if (kind_ == NodeProcessKind::kBrowser) {
    const bool only_vpak = IsBuildFuseSet(BuildFuse::kOnlyLoadAppFromVpak);
    v8::Local<v8::Array> list = v8::Array::New(isolate);
    const std::vector<std::string> paths = GetAppSearchPaths(only_vpak);
    for (uint32_t i = 0; i < paths.size(); ++i)
      std::ignore = list->Set(context, i, ToV8(isolate, paths[i]));
    std::ignore = global->SetPrivate(
        context,
        v8::Private::ForApi(isolate, ToV8(isolate, kAppSearchPathsPrivateName)),
        list);
    std::ignore = global->SetPrivate(
        context,
        v8::Private::ForApi(isolate, ToV8(isolate, kOnlyLoadVpakPrivateName)),
        v8::Boolean::New(isolate, only_vpak));
  }

  std::string init_bundle_id =
      std::string(kBundleIdPrefix) + std::string(kind_name) + kInitBundleSuffix;
  if (arguments.empty())
    arguments.push_back(ExecutablePath());
  arguments.insert(arguments.begin() + 1, init_bundle_id);

  // Set the isolate up before Node's bootstrap runs: turning on detailed
  // source positions afterwards makes V8 walk the heap and recompile every
  // function the bootstrap compiled.
  node::IsolateSettings settings;
  if (kind_ == NodeProcessKind::kRenderer ||
      kind_ == NodeProcessKind::kWorker) {
    // The engine owns these isolates' microtask policy, promise rejections
    // and stack traces.
    settings.flags = node::SHOULD_NOT_SET_PROMISE_REJECTION_CALLBACK |
                     node::SHOULD_NOT_SET_PREPARE_STACK_TRACE_CALLBACK;
    settings.policy = isolate->GetMicrotasksPolicy();
  } else {
    settings.flags = node::MESSAGE_LISTENER_WITH_ERROR_LEVEL |
                     node::DETAILED_SOURCE_POSITIONS_FOR_PROFILING;
    settings.policy = v8::MicrotasksPolicy::kExplicit;
  }
  if (kind_ != NodeProcessKind::kUtility) {
    settings.should_abort_on_uncaught_exception_callback = [](v8::Isolate*) {
      return false;
    };
  }
  settings.fatal_error_callback = OnFatalError;
  settings.allow_wasm_code_generation_callback = AllowWasmCodeGeneration;
  settings.modify_code_generation_from_strings_callback =
      ModifyCodeGenerationFromStrings;
  node::SetIsolateUpForNode(isolate, settings);

  // Node 18 keeps the per-isolate data's young-generation limit to itself;
  // the isolate already runs with the limit the script environment chose.
  (void)max_young_generation_size;
  node::IsolateData* isolate_data =
      node::CreateIsolateData(isolate, uv_loop_, platform, nullptr);
  context->SetAlignedPointerInEmbedderData(kNodeIsolateDataContextSlot,
                                           isolate_data);

  node::Environment* env = CreateEnvironmentWithErrorReport(
      isolate, isolate_data, context, arguments, exec_arguments,
      NodeEnvironmentFlags(kind_, IsBuildFuseSet(BuildFuse::kNodeDebugging)),
      kind_name);
  if (!env) {
    context->SetAlignedPointerInEmbedderData(kNodeIsolateDataContextSlot,
                                             nullptr);
    node::FreeIsolateData(isolate_data);
    return nullptr;
  }

  isolate->SetOOMErrorHandler(OnOutOfMemory);
  isolate->SetHostImportModuleDynamicallyCallback(ImportModuleDynamically);
  isolate->SetHostInitializeImportMetaObjectCallback(InitializeImportMeta);

  // Node 18 registers native modules per environment.
  if (kind_ == NodeProcessKind::kWorker)
    RegisterWorkerBuiltinModules(env);
  else
    RegisterAllBuiltinModules(env);

  auto environment =
      std::make_shared<NodeEnvironment>(env, isolate, isolate_data, context);

  v8::Local<v8::Value> process;
  if (global->Get(context, ToV8(isolate, "process")).ToLocal(&process) &&
      process->IsObject()) {
    v8::Local<v8::Object> process_object = process.As<v8::Object>();
    DefineReadOnly(context, process_object, "type", ToV8(isolate, kind_name));
    if (kind_ == NodeProcessKind::kBrowser ||
        kind_ == NodeProcessKind::kRenderer) {
      if (on_app_code_loaded.is_null()) {
        on_app_code_loaded = engine::BindRepeating(
            &NodeIntegration::SetAppCodeLoaded, weak_factory_.GetWeakPtr());
      }
      DefineProcessMethod(context, process_object, kAppCodeLoadedMethod,
                          std::move(on_app_code_loaded));
    }
  }
  return environment;
}

void NodeIntegration::LoadEnvironment(NodeEnvironment* environment) {
  v8::Isolate* isolate = environment->isolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = environment->context();
  v8::Context::Scope context_scope(context);
  const std::string init_bundle_id = std::string(kBundleIdPrefix) +
                                     std::string(NodeProcessKindName(kind_)) +
                                     kInitBundleSuffix;

  node::LoadEnvironment(
      environment->env(),
      [&](const node::StartExecutionCallbackInfo& info)
          -> v8::MaybeLocal<v8::Value> {
        v8::Local<v8::Object> process = info.process_object;
        std::string executable_directory = EnginePath(engine::DIR_EXE);
        if (executable_directory.empty())
          executable_directory = DirectoryOf(ExecutablePath());
        DefineReadOnly(context, process, "resourcesPath",
                       ToV8(isolate, executable_directory + "/" +
                                         kResourcesDirectoryName));
        DefineReadOnly(context, process, "helperExecPath",
                       ToV8(isolate, EnginePath(engine::FILE_CHILD_EXE)));
        v8::Local<v8::Value> versions;
        if (process->Get(context, ToV8(isolate, "versions"))
                .ToLocal(&versions) &&
            versions->IsObject()) {
          DefineReadOnly(context, versions.As<v8::Object>(), "vornelle",
                         ToV8(isolate, kRuntimeVersion));
          DefineReadOnly(context, versions.As<v8::Object>(), "engine",
                         ToV8(isolate, kEngineVersion));
        }
        std::vector<v8::Local<v8::String>> parameters = {
            ToV8(isolate, "process"), ToV8(isolate, "require")};
        std::vector<v8::Local<v8::Value>> arguments = {process,
                                                       info.native_require};
        CompileAndCallBuiltinScript(context, kBootstrapBundleId, parameters,
                                    arguments);
        // Before any application code: paths into vpak archives read
        // through them.
        CompileAndCallBuiltinScript(context, kArchiveFsBundleId, parameters,
                                    arguments);
        v8::Local<v8::Value> result;
        if (!CompileAndCallBuiltinScript(context, init_bundle_id, parameters,
                                         arguments)
                 .ToLocal(&result)) {
          result = v8::Undefined(isolate);
        }
        return result;
      });

  // Node's start installs its module hooks; the runtime's dispatchers stay in
  // their place and pass Node's contexts on to them (see
  // ImportModuleDynamically).
  isolate->SetHostImportModuleDynamicallyCallback(ImportModuleDynamically);
  isolate->SetHostInitializeImportMetaObjectCallback(InitializeImportMeta);

  // Tell the runtime's library that the environment has started.
  v8::Local<v8::Value> process;
  if (context->Global()
          ->Get(context, ToV8(isolate, "process"))
          .ToLocal(&process) &&
      process->IsObject()) {
    v8::Local<v8::Value> argv[] = {ToV8(isolate, "loaded")};
    CallScriptMethodWithArgs(isolate, process.As<v8::Object>(), "emit",
                             {argv, 1});
  }
}

void NodeIntegration::SetAppCodeLoaded() {
  app_code_loaded_ = true;
}

void NodeIntegration::WaitForAppCode() {
  if (kind_ != NodeProcessKind::kBrowser || !environment_)
    return;
  v8::Isolate* isolate = environment_->isolate();
  v8::HandleScope scope(isolate);
  v8::Context::Scope context_scope(environment_->context());
  while (!app_code_loaded_ && !IsAppShuttingDown()) {
    if (uv_run(uv_loop_, UV_RUN_ONCE) == 0)
      break;
  }
}

void NodeIntegration::PrepareEmbedThread() {
  if (polling_started_ || embed_thread_prepared_)
    return;
  // Referenced, so the loop stays alive and its time-out means "until the
  // next event" rather than "now" while nothing else is scheduled.
  CHECK_EQ(uv_async_init(uv_loop_, wakeup_handle_, [](uv_async_t*) {}), 0);
  CHECK_EQ(uv_sem_init(&embed_sem_, 0), 0);
  CHECK_EQ(uv_thread_create(&embed_thread_, &NodeIntegration::EmbedThreadRunner,
                            this),
           0);
  embed_thread_prepared_ = true;
}

void NodeIntegration::StartPolling() {
  if (polling_started_)
    return;
  CHECK(embed_thread_prepared_) << "PrepareEmbedThread() comes first";
  polling_started_ = true;
  task_runner_ = engine::SingleThreadTaskRunner::GetCurrentDefault();
  weak_this_ = weak_factory_.GetWeakPtr();
  engine::CurrentThread::AddTaskObserver(this);
  observing_tasks_ = true;
  UvRunOnce();
}

// static
void NodeIntegration::EmbedThreadRunner(void* arg) {
  auto* self = static_cast<NodeIntegration*>(arg);
  while (true) {
    uv_sem_wait(&self->embed_sem_);
    if (self->stop_.load())
      return;
    self->PollEvents(self->poll_timeout_ms_);
    if (self->stop_.load())
      return;
    self->WakeupMainThread();
  }
}

void NodeIntegration::WakeupMainThread() {
  task_runner_->PostTask(
      FROM_HERE, engine::BindOnce(&NodeIntegration::UvRunOnce, weak_this_));
}

void NodeIntegration::WakeupEmbedThread() {
  if (!embed_thread_prepared_ || embed_thread_stopped_)
    return;
  uv_async_send(wakeup_handle_);
}

void NodeIntegration::UvRunOnce() {
  if (!environment_)
    return;
  v8::Isolate* isolate = environment_->isolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = environment_->context();
  v8::Context::Scope context_scope(context);

  const v8::MicrotasksPolicy policy = isolate->GetMicrotasksPolicy();
  isolate->SetMicrotasksPolicy(v8::MicrotasksPolicy::kExplicit);
  if (kind_ != NodeProcessKind::kBrowser) {
    TRACE_EVENT_BEGIN0("vornelle", "NodeIntegration::UvRunOnce");
  }
  uv_run(uv_loop_, UV_RUN_NOWAIT);
  {
    // Ticks and microtasks may schedule timers or I/O: run them before the
    // loop's time-out is read for the next poll. The context's global object
    // is the scope's resource: nothing is called on it, and a fresh object
    // per task would cost an allocation each time.
    node::CallbackScope callback_scope(isolate, context->Global(), {0, 0});
  }
  if (kind_ != NodeProcessKind::kBrowser) {
    TRACE_EVENT_END0("vornelle", "NodeIntegration::UvRunOnce");
  }
  isolate->SetMicrotasksPolicy(policy);
  ran_loop_in_task_ = true;
  // libuv's time-out: 0 with work pending (watcher changes among it), -1
  // with nothing scheduled, otherwise the milliseconds to the next timer.
  poll_timeout_ms_ = uv_backend_timeout(uv_loop_);
  poll_deadline_ms_ = poll_timeout_ms_ < 0
                          ? UINT64_MAX
                          : uv_now(uv_loop_) + uint64_t(poll_timeout_ms_);
  poll_woken_ = false;
  // The polling thread may wait again.
  uv_sem_post(&embed_sem_);
}

void NodeIntegration::RunTicksAndMicrotasks() {
  v8::Isolate* isolate = environment_->isolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = environment_->context();
  v8::Context::Scope context_scope(context);
  const v8::MicrotasksPolicy policy = isolate->GetMicrotasksPolicy();
  isolate->SetMicrotasksPolicy(v8::MicrotasksPolicy::kExplicit);
  {
    // Closing the scope runs what is queued (nothing inside another
    // callback scope of Node's).
    node::CallbackScope callback_scope(isolate, context->Global(), {0, 0});
  }
  isolate->SetMicrotasksPolicy(policy);
}

bool NodeIntegration::LoopWantsEarlierPoll() const {
  const int timeout = uv_backend_timeout(uv_loop_);
  if (timeout < 0)
    return false;
  // A timer's deadline is the loop's cached time plus its delay, as is this
  // sum: the two compare in the same clock.
  return timeout == 0 ||
         uv_now(uv_loop_) + uint64_t(timeout) < poll_deadline_ms_;
}

void NodeIntegration::WillProcessTask(const engine::PendingTask&) {
  ran_loop_in_task_ = false;
}

void NodeIntegration::DidProcessTask(const engine::PendingTask&) {
  if (ran_loop_in_task_) {
    ran_loop_in_task_ = false;
    return;
  }
  if (!environment_ || poll_woken_ || !embed_thread_prepared_ ||
      embed_thread_stopped_) {
    return;
  }
  // Another task of this thread may have left ticks queued, or given the loop
  // new work: the polling thread must then wait again with the loop's new
  // time-out. A task that changed nothing of the loop wakes nobody. The
  // thread's microtasks runner, where there is one, has usually run the ticks
  // already.
  if (!MicrotasksRunner::RanAfterCurrentTask())
    RunTicksAndMicrotasks();
  if (!LoopWantsEarlierPoll())
    return;
  poll_woken_ = true;
  WakeupEmbedThread();
}

}  // namespace vornelle
