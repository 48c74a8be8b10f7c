// Run-as-Node mode: Node's own start (script, -e, -p, the REPL) on the
// runtime's script environment.
#include "app/run_as_node_main.h"

#include <signal.h>
#include <uv.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string_view>
#include <thread>
#include <tuple>

#include "app/embedder_crash_client.h"
#include "app/embedder_paths.h"
#include "app/loop_task_runner.h"
#include "common/builtin_modules.h"
#include "common/crash_keys.h"
#include "common/fuses.h"
#include "common/js_environment.h"
#include "common/native_function.h"
#include "common/node_options.h"
#include "common/saved_process_arguments.h"
#include "engine/base/environment.h"
#include "engine/base/feature_list.h"
#include "engine/base/logging.h"
#include "engine/base/thread_pool.h"
#include "engine/crash/crash_reporter_client.h"
#include "node.h"

namespace vornelle {
namespace {

// The refusal line is prefix, option key, suffix. The asserts pin the lengths at build time, so
// editing the wording means editing the counts: a 3-character key gives 21 + 3 + 29 = 53
// characters.
constexpr char kRefusedOptionPrefix[] = "The Node.js cli flag ";
constexpr char kRefusedOptionSuffix[] = " is not supported in Vornelle";
static_assert(std::string_view(kRefusedOptionPrefix).size() == 21);
static_assert(std::string_view(kRefusedOptionSuffix).size() == 29);

// These names are what scripts call on the process object; the length asserts below make a rename
// fail the build until the counts are changed too.
constexpr char kCrashMethodName[] = "crash";
constexpr char kCrashReporterKey[] = "crashReporterNative";
constexpr char kGetCrashKeysMethodName[] = "getParameters";
constexpr char kSetCrashKeyMethodName[] = "addExtraParameter";
constexpr char kClearCrashKeyMethodName[] = "removeExtraParameter";
static_assert(std::string_view(kCrashMethodName).size() == 5);
static_assert(std::string_view(kCrashReporterKey).size() == 19);
static_assert(std::string_view(kGetCrashKeysMethodName).size() == 13);
static_assert(std::string_view(kSetCrashKeyMethodName).size() == 17);
static_assert(std::string_view(kClearCrashKeyMethodName).size() == 20);

// The runtime's version, as the bootstrap bundle names it on the process
// object of every other process kind.
constexpr char kRuntimeVersion[] = "35.6.0";

// Node's process-initialisation flags here: V8 and Node's platform are the
// script environment's, and Node's signal set-up would turn on V8's
// WebAssembly trap handler, which the script environment does not expect.
uint64_t ProcessFlags() {
  namespace flags = node::ProcessInitializationFlags;
  uint64_t value = flags::kNoInitializeV8 | flags::kNoInitializeNodeV8Platform;
  if (!IsBuildFuseSet(BuildFuse::kNodeOptionsEnvironment))
    value |= flags::kDisableNodeOptionsEnv;
  return value;
}

// Needs the process object and its versions object, so it runs after node::CreateEnvironment; when
// either is missing it returns and adds nothing.
void AddVersion(v8::Local<v8::Context> context) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  auto name = [isolate](const char* text) {
    return v8::String::NewFromUtf8(isolate, text).ToLocalChecked();
  };
  v8::Local<v8::Value> process;
  v8::Local<v8::Value> versions;
  if (!context->Global()->Get(context, name("process")).ToLocal(&process) ||
      !process->IsObject() ||
      !process.As<v8::Object>()
           ->Get(context, name("versions"))
           .ToLocal(&versions) ||
      !versions->IsObject()) {
    return;
  }
  // Read-only and undeletable, so a script cannot replace the version, yet still enumerable: it
  // shows when process.versions is listed.
  std::ignore = versions.As<v8::Object>()->DefineOwnProperty(
      context, name("vornelle"), name(kRuntimeVersion),
      static_cast<v8::PropertyAttribute>(v8::ReadOnly | v8::DontDelete));
}

// The length is passed explicitly, so the view need not end in a null byte. A string V8 cannot
// create ends the process in ToLocalChecked().
v8::Local<v8::String> ToV8(v8::Isolate* isolate, std::string_view text) {
  return v8::String::NewFromUtf8(isolate, text.data(),
                                 v8::NewStringType::kNormal,
                                 static_cast<int>(text.size()))
      .ToLocalChecked();
}

// Uses a plain Set, so scripts can later replace or delete the method. The caller must have a
// HandleScope open for the handles made here.
void SetMethod(v8::Local<v8::Context> context,
               v8::Local<v8::Object> object,
               std::string_view name,
               NativeFunctionCallback callback) {
  v8::Isolate* isolate = context->GetIsolate();
  std::ignore = object->Set(
      context, ToV8(isolate, name),
      CreateFunctionFromNativeCallback(isolate, std::move(callback)));
}

// Reads the next argument as a string, or throws the argument error.
bool GetStringArgument(ScriptArguments* arguments, std::string* out) {
  // The type is checked before reading, so a number such as 5 is refused rather than turned into
  // "5". Calling this twice reads two arguments in order.
  if (arguments->next() < arguments->Length() &&
      arguments->PeekNext()->IsString() && arguments->GetNext(out)) {
    return true;
  }
  // After false an error is already raised for the script, so callers must simply return.
  arguments->ThrowArgumentError();
  return false;
}

// The process object's additions: a method that crashes the process (the
// script's way to try crash reporting) and the crash-key reporter.
void AddCrashReporting(v8::Local<v8::Context> context) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Value> process;
  if (!context->Global()
           ->Get(context, ToV8(isolate, "process"))
           .ToLocal(&process) ||
      !process->IsObject()) {
    return;
  }
  SetMethod(context, process.As<v8::Object>(), kCrashMethodName,
            [](ScriptArguments*) {
              // The trap ends the process without normal exit handling, so buffered stdio output
              // would be lost unless it is flushed first.
              std::fflush(nullptr);
              __builtin_trap();
            });

  v8::Local<v8::Object> reporter = v8::Object::New(isolate);
  SetMethod(context, reporter, kGetCrashKeysMethodName,
            [](ScriptArguments* arguments) {
              v8::Isolate* isolate = arguments->isolate();
              v8::Local<v8::Context> context = isolate->GetCurrentContext();
              // Each call copies the keys into a new object, so a script that changes the result
              // does not change the crash keys. The map hands them over sorted by name.
              std::map<std::string, std::string> keys;
              GetCrashKeys(&keys);
              v8::Local<v8::Object> result = v8::Object::New(isolate);
              for (const auto& [name, value] : keys) {
                std::ignore = result->Set(context, ToV8(isolate, name),
                                          ToV8(isolate, value));
              }
              arguments->SetReturnValue(result);
            });
  SetMethod(context, reporter, kSetCrashKeyMethodName,
            [](ScriptArguments* arguments) {
              std::string name;
              std::string value;
              // The name is read first, and a bad name stops the && before the value is read, so
              // one call raises at most one argument error and sets no key.
              if (GetStringArgument(arguments, &name) &&
                  GetStringArgument(arguments, &value)) {
                SetCrashKey(name, value);
              }
            });
  SetMethod(context, reporter, kClearCrashKeyMethodName,
            [](ScriptArguments* arguments) {
              std::string name;
              if (GetStringArgument(arguments, &name))
                SetCrashKey(name, std::string_view());
            });
  std::ignore = process.As<v8::Object>()->Set(
      context, ToV8(isolate, kCrashReporterKey), reporter);
}

}  // namespace

std::optional<std::string> FindRefusedNodeOption(
    const std::vector<std::string>& arguments) {
  // Starts at 1 to skip the program; an empty list never enters the loop. The scan does not stop
  // at a script's name, so the arguments after it are compared too.
  for (size_t i = 1; i < arguments.size(); ++i) {
    std::string_view argument = arguments[i];
    // Without "=", find() gives npos and the whole argument is the key; "--a=b=c" gives "--a".
    std::string_view key = argument.substr(0, argument.find('='));
    if (IsRemovedNodeOptionKey(key)) {
      return std::string(key);
    }
  }
  return std::nullopt;
}

// Each return path first drops the default-runner handle and then shuts the runner down; a new
// early return has to do the same.
int RunAsNodeMain() {
  // Must precede Node's initialisation, which reads the environment. The flag from ProcessFlags()
  // covers just the options variable, so the certificates one has to be removed here. Child
  // processes do not inherit them either.
  if (!IsBuildFuseSet(BuildFuse::kNodeOptionsEnvironment)) {
    engine::ProcessEnvironment::Unset(kNodeOptionsVariable);
    engine::ProcessEnvironment::Unset(kNodeExtraCaCertsVariable);
  }

  // One loop serves the task runner, the script environment and Node, so tasks posted to this
  // thread run while Node spins it.
  uv_loop_t* loop = uv_default_loop();
  auto task_runner = engine::MakeRefCounted<LoopTaskRunner>(loop);
  auto task_runner_handle =
      std::make_unique<engine::SingleThreadTaskRunner::CurrentDefaultHandle>(
          task_runner);

  if (!engine::FeatureList::GetInstance())
    engine::FeatureList::SetInstance(std::make_unique<engine::FeatureList>());

  std::vector<std::string> arguments = GetSavedProcessArguments();
  // Checked before Node parses the command line, so a refused option takes no effect and no script
  // runs.
  if (std::optional<std::string> refused = FindRefusedNodeOption(arguments)) {
    LOG(ERROR) << kRefusedOptionPrefix << *refused << kRefusedOptionSuffix;
    task_runner_handle.reset();
    task_runner->Shutdown();
    return kRefusedNodeOptionExitCode;
  }

  // A write to a closed pipe fails with EPIPE, as under Node's own start.
  signal(SIGPIPE, SIG_IGN);
  // Keeps the split command line alive until CreateEnvironment: for "--flag script.js a",
  // exec_args() holds "--flag" and args() the program, script.js and a.
  std::unique_ptr<node::InitializationResult> result =
      node::InitializeOncePerProcess(
          arguments,
          static_cast<node::ProcessInitializationFlags::Flags>(ProcessFlags()));
  for (const std::string& error : result->errors())
    std::fprintf(stderr, "%s: %s\n", arguments[0].c_str(), error.c_str());
  // Node has already dealt with such a command line, for example --version or an invalid option.
  // Crash reporting and the thread pool are not started yet, so only the runner needs shutting
  // down.
  if (result->early_return()) {
    std::fflush(nullptr);
    task_runner_handle.reset();
    task_runner->Shutdown();
    return result->exit_code();
  }

  // The crash-dump directory is one of the runtime's path keys.
  RegisterEmbedderPathProvider();
  EmbedderCrashClient::Create();
  engine::InitializeCrashReporting(/*initial_client=*/false, "node");
  SetProcessTypeCrashKey(std::string_view());
  SetPlatformCrashKey();

  // hardware_concurrency() may return 0 when the count is unknown; the floor covers that: 0 or 2
  // gives 4 threads, 16 gives 16.
  engine::ThreadPool::Start(
      std::max(4, static_cast<int>(std::thread::hardware_concurrency())));
  // Set before the loop first runs, so that idle time is measured from the start; Node's event
  // loop utilisation figures rely on it.
  uv_loop_configure(loop, UV_METRICS_IDLE_TIME);

  int exit_code = 1;
  {
    // The block makes the script environment end before the task runner and thread pool are shut
    // down below.
    JsEnvironment js_environment(loop, /*setup_wasm_streaming=*/true);
    v8::Isolate* isolate = js_environment.isolate();
    v8::HandleScope handle_scope(isolate);
    v8::Local<v8::Context> context = js_environment.context();
    // Before Node's bootstrap runs, as Node's own start does: with detailed
    // source positions asked for later, V8 would walk the heap and compile
    // every bootstrap function again to collect them.
    node::SetIsolateUpForNode(isolate);

    node::IsolateData* isolate_data = node::CreateIsolateData(
        isolate, loop, js_environment.platform(), nullptr);
    CHECK(isolate_data) << "cannot create Node's isolate data";
    node::Environment* env = nullptr;
    {
      // Catches exceptions from creating the environment only; its scope closes before the main
      // script loads, so the script's own exceptions reach Node's handling.
      v8::TryCatch try_catch(isolate);
      env = node::CreateEnvironment(
          isolate_data, context, result->args(), result->exec_args(),
          static_cast<node::EnvironmentFlags::Flags>(
              node::EnvironmentFlags::kDefaultFlags |
              node::EnvironmentFlags::kHideConsoleWindows));
    }
    CHECK(env) << "cannot create the Node environment";
    // Registered before LoadEnvironment, so the modules are there when the main script first asks
    // for them.
    RegisterAllBuiltinModules(env);
    // Node's own start chooses the main script below; of the bootstrap
    // bundle's additions only the runtime's version can be made before it.
    AddVersion(context);
    AddCrashReporting(context);

    {
      v8::HandleScope load_scope(isolate);
      // The empty callback leaves the choice of main script to Node. The result is dropped because
      // the exit code comes from the loop below.
      std::ignore = node::LoadEnvironment(env, node::StartExecutionCallback{});
    }
    // An empty result, as when the environment is stopped while spinning, becomes exit code 1.
    exit_code = node::SpinEventLoop(env).FromMaybe(1);

    // The environment uses the isolate data, so it is freed first, and both go while the isolate
    // still exists.
    node::Stop(env);
    node::FreeEnvironment(env);
    node::FreeIsolateData(isolate_data);
  }

  // The thread gives up its default runner before that runner shuts down, so code that looks up
  // the default cannot get one already shut down.
  task_runner_handle.reset();
  task_runner->Shutdown();
  task_runner.reset();
  engine::ThreadPool::Shutdown();
  return exit_code;
}

}  // namespace vornelle
