// The application object: lifecycle notifications as events, its members and
// its module.
#include "browser/api/js_app.h"

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "browser/api/app_paths.h"
#include "browser/api/gpu_details.h"
#include "browser/api/locale_environment.h"
#include "browser/api/member_function_template.h"
#include "browser/api/process_metric.h"
#include "browser/api/script_dictionary.h"
#include "browser/api/script_value_converters.h"
#include "browser/app_badge.h"
#include "browser/app_lifecycle.h"
#include "browser/app_process_hooks.h"
#include "browser/embedder_browser_client.h"
#include "browser/embedder_main_parts.h"
#include "common/api/application_identity.h"
#include "common/converters/generic_value_converters.h"
#include "common/event_emitter.h"
#include "common/packaged_app.h"
#include "common/saved_process_arguments.h"
#include "common/script_arguments.h"
#include "common/script_promise_base.h"
#include "common/structured_clone.h"
#include "engine/base/base_paths.h"
#include "engine/base/bind.h"
#include "engine/base/command_line.h"
#include "engine/base/file_util.h"
#include "engine/base/location.h"
#include "engine/base/logging.h"
#include "engine/base/named_threads.h"
#include "engine/base/path_service.h"
#include "engine/base/process_wide.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/base/system_info.h"
#include "engine/base/system_locale.h"
#include "engine/base/thread_restrictions.h"
#include "engine/base/trace_event.h"
#include "engine/base/value_view.h"
#include "engine/binding/binding_per_isolate_data.h"
#include "engine/content/app/content_main_switches.h"
#include "engine/content/browser/browser_child_process_host.h"
#include "engine/content/browser/gpu_state_registry.h"
#include "engine/content/browser/process_singleton.h"
#include "engine/content/common/structured_clone_message.h"
#include "engine/views/accessibility_state.h"

namespace vornelle {

namespace {

// Refusals of the members that depend on the application having launched.
constexpr char kSystemLocaleBeforeReadyError[] =
    "app.systemLocaleName() can only be called after the application has "
    "launched";
constexpr char kAccessibilityBeforeReadyError[] =
    "app.setAccessibilityEnabled() can only be called after the application "
    "has launched";
constexpr char kGpuAccelerationAfterReadyError[] =
    "app.turnOffGpuAcceleration() can only be called before the application "
    "has launched";
constexpr char k3dApiBlockingAfterReadyError[] =
    "app.turnOff3dApiBlocking() can only be called before the application has "
    "launched";
constexpr char kForceSandboxAfterReadyError[] =
    "app.forceSandbox() can only be called before the application has "
    "launched";
constexpr char kForceSandboxUnavailableError[] =
    "app.forceSandbox() is not available in this process";
constexpr char kRestartOptionsError[] =
    "app.restartApp(): argument 1 must be an object or undefined";
// The options keys of restartApp().
constexpr char kRestartExecutablePathKey[] = "executablePath";
constexpr char kRestartArgsKey[] = "args";
constexpr char kGpuLevelError[] =
    "app.gpuDetails(): the level must be \"basic\" or \"complete\"";
constexpr char kGpuAccessDeniedPrefix[] = "GPU access is not allowed: ";
// The main process's own entry in process_metrics_ has this key, while children are entered under
// ChildProcessData::id. AddProcessMetric() overwrites an equal key, so this value must not be one
// a child can have.
constexpr int32_t kBrowserProcessMetricKey = -1;
constexpr int64_t kBytesPerKb = 1024;
constexpr char kLifecycleGoneError[] = "The application's lifecycle has ended";
constexpr char kAppWrapperUnavailableError[] =
    "The application object cannot be made before the event emitter's "
    "prototype is set";
constexpr char kAboutOptionsError[] =
    "The about options must be an object of plain values";

// The application object script reaches through the built-in module; made on
// first use.
engine::RegisteredInstance<JsApp> g_app;

// Whether `lifecycle` is the process's lifecycle object, not one that has
// ended.
bool IsLive(const AppLifecycle* lifecycle) {
  // The pointer is compared and not followed, so the address of a lifecycle object that has been
  // destroyed may be passed. When AppLifecycle::Get() gives null, the answer is false whatever was
  // passed.
  return lifecycle && lifecycle == AppLifecycle::Get();
}

// Throws the error of a path override that did not take place.
void ThrowUnlessOverridden(v8::Isolate* isolate, AppPathOverrideResult result) {
  // There is no default branch: a value added to AppPathOverrideResult needs a case of its own
  // here, or script would see no exception for it.
  switch (result) {
    case AppPathOverrideResult::kOverridden:
      return;
    case AppPathOverrideResult::kNotAbsolute:
      ErrorThrower(isolate).ThrowError(kPathNotAbsoluteError);
      return;
    case AppPathOverrideResult::kFailed:
      ErrorThrower(isolate).ThrowError(kPathOverrideFailedError);
      return;
  }
}

// The members bound to the lifecycle object run on the object captured when
// the template was built; once that object is gone they throw instead.
AppLifecycle* LiveLifecycle(AppLifecycle* captured, v8::Isolate* isolate) {
  if (IsLive(captured))
    return captured;
  ErrorThrower(isolate).ThrowError(kLifecycleGoneError);
  // On null an exception is already pending and the caller must not go on. What the member then
  // returns, such as an empty string, 0 or false, only fills its return type, because script gets
  // the exception instead.
  return nullptr;
}

}  // namespace

// static
JsApp* JsApp::Get() {
  if (JsApp* app = g_app.GetIfExists())
    return app;
  // The object is registered only once its constructor has finished, so nothing the constructor
  // calls may come back to Get(): it would find no instance and make a second one. If no lifecycle
  // exists yet, the object is built with null and its lifecycle-bound members throw.
  auto* app = new JsApp(AppLifecycle::Get());
  g_app.Register(app, "application object");
  return app;
}

// Lists the main process in the metrics straight away, then attaches itself to the browser client
// and the lifecycle, either of which may be absent. The destructor has to undo both links.
JsApp::JsApp(AppLifecycle* lifecycle) : lifecycle_(lifecycle) {
  AddProcessMetric(kBrowserProcessMetricKey,
                   std::make_unique<ProcessMetric>(
                       ProcessMetricType::kBrowser, getpid(), -1, std::string(),
                       std::string(), /*sandboxed=*/false));
  if (EmbedderBrowserClient* client = EmbedderBrowserClient::Get())
    client->SetDelegate(this);
  if (lifecycle_)
    lifecycle_->AddObserver(this);
}

// Undoes what the constructor and MainLoopAboutToRun() set up, checking each link before cutting
// it. The child observer is removed only if it was added, and the client's delegate is cleared
// only if it is still this object. The lifecycle is touched only while it is live, since
// lifecycle_ would otherwise point to an object that is gone.
JsApp::~JsApp() {
  g_app.Unregister(this);
  if (observing_children_)
    engine::BrowserChildProcessHost::RemoveObserver(this);
  EmbedderBrowserClient* client = EmbedderBrowserClient::Get();
  if (client && client->delegate() == this)
    client->SetDelegate(nullptr);
  if (IsLive(lifecycle_))
    lifecycle_->RemoveObserver(this);
  wrapper_.Reset();
}

// Can be null. LaunchFinished(), ChildProcessEnded() and EmitOtherInstanceLaunched() build script
// values themselves, so they test for that and give up without an event.
v8::Isolate* JsApp::GetIsolate() const {
  return wrapper_.isolate();
}

// static
v8::Local<v8::FunctionTemplate> JsApp::GetClassTemplate(v8::Isolate* isolate) {
  return GetEventEmitterClassTemplate(isolate, &kBindingTypeInfo);
}

v8::MaybeLocal<v8::Object> JsApp::GetOrCreateWrapper(v8::Isolate* isolate) {
  return wrapper_.GetOrCreate(this, isolate);
}

engine::BindingTemplateBuilder JsApp::GetObjectTemplateBuilder(
    v8::Isolate* isolate) {
  const char* type_name = GetTypeName();
  // Two kinds of callback go through this helper: lambdas that work on the captured lifecycle, and
  // member functions of JsApp. The type name is handed on with each.
  auto member = [isolate, type_name](auto callback) {
    return CreateMemberFunctionTemplate(isolate, std::move(callback),
                                        type_name);
  };
  // Copied to a local so that the lambdas capture the lifecycle pointer and not this object.
  // Script can keep a function and call it after the lifecycle has ended, so a lambda that
  // captures the pointer must pass it through LiveLifecycle() before using it.
  AppLifecycle* lifecycle = lifecycle_;
  engine::BindingTemplateBuilder builder =
      CreateEventEmitterObjectTemplateBuilder(isolate, &kBindingTypeInfo);
  builder
      .SetValue("requestQuit", member([lifecycle](v8::Isolate* isolate) {
                  if (AppLifecycle* live = LiveLifecycle(lifecycle, isolate))
                    live->Quit();
                }))
      .SetValue("lifecycleOperation", member(&JsApp::Exit))
      .SetValue("focusFirstVisibleWindow",
                member([lifecycle](v8::Isolate* isolate, ScriptArguments*) {
                  if (AppLifecycle* live = LiveLifecycle(lifecycle, isolate))
                    live->FocusFirstVisibleWindow();
                }))
      .SetValue("readVersion", member([lifecycle](v8::Isolate* isolate) {
                  AppLifecycle* live = LiveLifecycle(lifecycle, isolate);
                  return live ? live->GetVersion() : std::string();
                }))
      .SetValue("writeVersion", member([lifecycle](v8::Isolate* isolate,
                                                   const std::string& version) {
                  if (AppLifecycle* live = LiveLifecycle(lifecycle, isolate))
                    live->SetVersion(version);
                }))
      .SetValue("readName", member([lifecycle](v8::Isolate* isolate) {
                  AppLifecycle* live = LiveLifecycle(lifecycle, isolate);
                  return live ? live->GetName() : std::string();
                }))
      .SetValue("writeName", member([lifecycle](v8::Isolate* isolate,
                                                const std::string& name) {
                  if (AppLifecycle* live = LiveLifecycle(lifecycle, isolate))
                    live->SetName(name);
                }))
      .SetValue("hasLaunched", member([lifecycle](v8::Isolate* isolate) {
                  AppLifecycle* live = LiveLifecycle(lifecycle, isolate);
                  return live && live->IsReady();
                }))
      .SetValue(
          "launchedPromise", member([lifecycle](v8::Isolate* isolate) {
            AppLifecycle* live = LiveLifecycle(lifecycle, isolate);
            return live ? v8::Local<v8::Value>(live->GetReadyPromise(isolate))
                        : v8::Local<v8::Value>(v8::Undefined(isolate));
          }))
      // A missing or non-number count shows a badge without a number; a
      // negative one is refused.
      .SetValue("setBadge", member([lifecycle](v8::Isolate* isolate,
                                               std::optional<int32_t> count) {
                  AppLifecycle* live = LiveLifecycle(lifecycle, isolate);
                  // Zero is let through: a count of 0 reaches SetAppBadgeCount() and gives true,
                  // while -1 gives false without an exception. An ended lifecycle also gives
                  // false, but with the exception pending.
                  if (!live || (count && *count < 0))
                    return false;
                  SetAppBadgeCount(live, count);
                  return true;
                }))
      .SetValue("badgeValue", member([lifecycle](v8::Isolate* isolate) {
                  AppLifecycle* live = LiveLifecycle(lifecycle, isolate);
                  return live ? live->badge_count() : 0;
                }))
      .SetValue("setAboutOptions",
                member([lifecycle](v8::Isolate* isolate,
                                   v8::Local<v8::Object> options) {
                  // The options are converted before the lifecycle is looked at, so bad options
                  // raise the TypeError even after the lifecycle has ended. The stored options are
                  // replaced only after a successful conversion.
                  engine::GenericValue::Dict dict;
                  if (!ScriptValueToDict(isolate, options, &dict)) {
                    ErrorThrower(isolate).ThrowTypeError(kAboutOptionsError);
                    return;
                  }
                  if (AppLifecycle* live = LiveLifecycle(lifecycle, isolate))
                    live->set_about_panel_options(std::move(dict));
                }))
      .SetProperty("runsPackaged",
                   [](v8::Local<v8::Object>) { return IsPackagedApp(); })
      .SetValue("setAppFolder", member(&JsApp::SetAppFolder))
      .SetValue("appFolder", member(&JsApp::GetAppFolder))
      .SetValue("overridePath", member(&JsApp::OverridePath))
      .SetValue("lookUpPath", member(&JsApp::LookUpPath))
      .SetValue("setLogsFolder", member(&JsApp::SetLogsFolder))
      .SetValue("platformNoOp", member(&JsApp::PlatformNoOp))
      .SetValue("uiLocale", member(&JsApp::GetUiLocale))
      .SetValue("systemLocaleName", member(&JsApp::GetSystemLocaleName))
      .SetValue("countryCode", member(&JsApp::GetCountryCode))
      .SetValue("accessibilityEnabled", member(&JsApp::IsAccessibilityEnabled))
      .SetValue("setAccessibilityEnabled",
                member(&JsApp::SetAccessibilityEnabled))
      .SetValue("holdsInstanceLock", member(&JsApp::HoldsInstanceLock))
      .SetValue("acquireInstanceLock", member(&JsApp::AcquireInstanceLock))
      .SetValue("dropInstanceLock", member(&JsApp::DropInstanceLock))
      .SetValue("restartApp", member(&JsApp::RestartApp))
      .SetValue("turnOffGpuAcceleration",
                member(&JsApp::TurnOffGpuAcceleration))
      .SetValue("turnOff3dApiBlocking", member(&JsApp::TurnOff3dApiBlocking))
      // Only x86-64 processes run emulated on Arm64 machines, and Linux
      // offers no such emulation to ask about.
      .SetProperty("emulatedOnArm64",
                   [](v8::Local<v8::Object>) { return false; })
      .SetProperty("fallbackUserAgent", &JsApp::GetFallbackUserAgent,
                   &JsApp::SetFallbackUserAgent)
      .SetValue("forceSandbox", member(&JsApp::ForceSandbox))
      .SetValue("processMetrics", member(&JsApp::GetProcessMetrics))
      .SetValue("gpuFeatureState", member(&JsApp::GetGpuFeatureState))
      .SetValue("gpuDetails", member(&JsApp::GetGpuDetails));
  return builder;
}

// A quit that began in Exit() has already stored its code, so it passes here without an event and
// script cannot hold it up. Otherwise a true from EmitWithEvent() sets the flag. The flag is never
// set back to false, so a refusal made elsewhere stands.
void JsApp::QuitRequested(bool* prevent) {
  if (requested_exit_code_)
    return;
  if (EmitWithEvent(kQuitRequestedEvent))
    *prevent = true;
}

// Follows the same rule as QuitRequested(). The test asks whether a code is stored, not whether it
// differs from zero, so an exit with code 0 skips this event too.
void JsApp::QuitConfirming(bool* prevent) {
  if (requested_exit_code_)
    return;
  if (EmitWithEvent(kQuitConfirmingEvent))
    *prevent = true;
}

// The result of the emission is dropped: unlike the two quit events, this one has no flag through
// which a listener could hold anything up.
void JsApp::LastWindowClosed() {
  EmitWithEvent(kAllWindowsClosedEvent);
}

void JsApp::ShuttingDown() {
  // Another instance may take the lock from here on.
  DropInstanceLock();
  // The code is fixed once, before the event goes out. After Exit(3), a listener that calls
  // Exit(5) finds exiting_code_ set and returns early, so requested_exit_code_ stays 3 and matches
  // what the event was based on.
  if (!exiting_code_)
    exiting_code_ = GetExitCodeForExiting();
  EmitWithEvent(kExitingEvent, *exiting_code_);
}

// The main parts have the last word when they exist, and they are given the optional itself, which
// is empty when the quit did not come from Exit(). Without main parts the stored code is used, or
// 0 if there is none.
int32_t JsApp::GetExitCodeForExiting() const {
  EmbedderMainParts* main_parts = EmbedderMainParts::Get();
  if (main_parts)
    return main_parts->FixExitCode(requested_exit_code_);
  return requested_exit_code_.value_or(0);
}

void JsApp::LaunchWillFinish() {
  EmitWithEvent(kLaunchStartingEvent);
}

// The argument has to be built as a script value, so this handler needs the isolate, the wrapper
// and its context before it can emit. If one of them is missing, or the conversion fails, the
// event is left out altogether.
void JsApp::LaunchFinished(engine::GenericValue::Dict launch_info) {
  v8::Isolate* isolate = GetIsolate();
  if (!isolate)
    return;
  // This is reached from native code, where no open handle scope can be counted on. The local
  // handles made below are released with this one.
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> wrapper;
  v8::Local<v8::Context> context;
  if (!GetOrCreateWrapper(isolate).ToLocal(&wrapper) ||
      !wrapper->GetCreationContext().ToLocal(&context)) {
    return;
  }
  // The information becomes a script object of the wrapper's context.
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Value> info;
  if (!ValueViewToScriptValue(isolate, engine::ValueView(launch_info))
           .ToLocal(&info)) {
    return;
  }
  EmitWithEvent(kLaunchFinishedEvent, info);
}

// The new value is not passed in but read from the accessibility state at this moment, so the
// state must have changed before the lifecycle sends its notification.
void JsApp::AccessibilitySupportChanged() {
  EmitWithEvent(kAccessibilityChangedEvent,
                engine::AccessibilityState::HasNativeApiSupport());
}

// Does the work that had to wait for the main loop: following the child processes, and watching an
// instance lock that was taken earlier. observing_children_ keeps a second call from adding the
// observer twice, and the destructor reads it to know whether to remove it.
void JsApp::MainLoopAboutToRun() {
  if (!observing_children_) {
    observing_children_ = true;
    // The observer is added before the existing hosts are scanned. A child seen both ways would
    // only replace its own entry, since AddProcessMetric() keeps one entry per key.
    engine::BrowserChildProcessHost::AddObserver(this);
    // Children that connected before are listed too.
    for (engine::BrowserChildProcessHost* host :
         engine::BrowserChildProcessHost::GetAll()) {
      // A host that has not connected yet is skipped; OnChildProcessLaunchedAndConnected() adds it
      // when it does.
      if (host->connected())
        AddChildProcessMetric(host->data());
    }
  }
  // AcquireInstanceLock() sets the flag when the IO thread has no task runner yet. The lock may
  // have been dropped in the meantime, so the pointer is tested as well.
  if (watch_lock_pending_ && instance_lock_)
    instance_lock_->StartWatching();
  watch_lock_pending_ = false;
}

// A process type that matches none of the three names is still listed, as kUnknown. The service
// name is taken from the host found by id, and stays empty when no host has that id.
void JsApp::AddChildProcessMetric(const engine::ChildProcessData& data) {
  ProcessMetricType type = ProcessMetricType::kUnknown;
  if (data.process_type == "renderer")
    type = ProcessMetricType::kRenderer;
  else if (data.process_type == "utility")
    type = ProcessMetricType::kUtility;
  else if (data.process_type == "gpu-process")
    type = ProcessMetricType::kGpu;
  std::string service_name;
  if (engine::BrowserChildProcessHost* host =
          engine::BrowserChildProcessHost::FromId(data.id)) {
    service_name = host->service_name();
  }
  AddProcessMetric(data.id, std::make_unique<ProcessMetric>(
                                type, data.pid, -1, std::move(service_name),
                                data.name, /*sandboxed=*/false));
}

void JsApp::OnChildProcessLaunchedAndConnected(
    const engine::ChildProcessData& data) {
  AddChildProcessMetric(data);
}

void JsApp::OnChildProcessCrashed(const engine::ChildProcessData& data,
                                  const engine::TerminationInfo& info) {
  // A crash and a kill share one path. Script tells them apart by endReason, which is made from
  // the status in the termination information.
  ChildProcessEnded(data, info);
}

void JsApp::OnChildProcessKilled(const engine::ChildProcessData& data,
                                 const engine::TerminationInfo& info) {
  ChildProcessEnded(data, info);
}

void JsApp::OnChildProcessHostDisconnected(
    const engine::ChildProcessData& data,
    const engine::TerminationInfo& info) {
  // Only drops the entry, with no event to script. If a crash or a kill was reported first, the
  // entry is already gone and the removal does nothing.
  RemoveProcessMetric(data.id);
}

// Removes the child from the metrics first and tells script afterwards, so a listener that asks
// for the process metrics no longer finds it. The removal takes place even when there is no
// isolate to emit in.
void JsApp::ChildProcessEnded(const engine::ChildProcessData& data,
                              const engine::TerminationInfo& info) {
  std::string service_name;
  // The service name is copied out before the removal, which destroys the metric holding it. The
  // search stops at the first key not below the wanted one, so the key must be compared as well:
  // with keys -1, 4 and 9, looking for 6 stops at 9.
  auto it = std::lower_bound(
      process_metrics_.begin(), process_metrics_.end(), data.id,
      [](const auto& entry, int32_t wanted) { return entry.first < wanted; });
  if (it != process_metrics_.end() && it->first == data.id)
    service_name = it->second->service_name();
  RemoveProcessMetric(data.id);
  v8::Isolate* isolate = GetIsolate();
  if (!isolate)
    return;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> wrapper;
  v8::Local<v8::Context> context;
  if (!GetOrCreateWrapper(isolate).ToLocal(&wrapper) ||
      !wrapper->GetCreationContext().ToLocal(&context)) {
    return;
  }
  v8::Context::Scope context_scope(context);
  // This is the same mapping as in AddChildProcessMetric(). A process type added to one must be
  // added to the other, or the metrics list and this event would name the same child differently.
  const ProcessMetricType type =
      data.process_type == "renderer"      ? ProcessMetricType::kRenderer
      : data.process_type == "utility"     ? ProcessMetricType::kUtility
      : data.process_type == "gpu-process" ? ProcessMetricType::kGpu
                                           : ProcessMetricType::kUnknown;
  // The exit status below follows the shell's convention: a child ended by signal 9 is reported as
  // 128 + 9 = 137, and one with signal 0 is reported with its plain exit code.
  v8::Local<v8::Object> details = v8::Object::New(isolate);
  auto set = [&](const char* key, v8::Local<v8::Value> value) {
    // CreateDataProperty() defines the key on the object itself, so setters that script may have
    // put on Object.prototype do not run. A failure is ignored and leaves that key out.
    std::ignore = details->CreateDataProperty(
        context, engine::InternalizedStringToScript(isolate, key), value);
  };
  auto text = [&](std::string_view value) -> v8::Local<v8::Value> {
    v8::Local<v8::String> string;
    // A string that cannot be made becomes an empty one, because an empty handle is not a valid
    // property value.
    if (!engine::StringToScript(isolate, value).ToLocal(&string))
      return v8::String::Empty(isolate);
    return string;
  };
  set("type", text(ProcessMetricTypeName(type)));
  set("endReason", text(engine::TerminationStatusName(info.status)));
  set("exitStatus", v8::Integer::New(isolate, info.signal ? 128 + info.signal
                                                          : info.exit_code));
  set("serviceLabel", text(service_name));
  // The name is present only when there is one, whereas serviceLabel is set even when it is empty.
  // GetProcessMetrics() differs here: it leaves out an empty serviceLabel too.
  if (!data.name.empty())
    set("name", text(data.name));
  EmitWithEvent(kChildProcessEndedEvent, v8::Local<v8::Value>(details));
}

void JsApp::ThreadsAboutToStart() {
  // The registry exists from here on; the GPU host reads it when it launches
  // the GPU process.
  engine::GpuStateRegistry* registry = engine::GpuStateRegistry::Create();
  // Until now a call to TurnOffGpuAcceleration() could only leave a flag. It is applied once and
  // cleared, because later calls find the registry and go straight to it.
  if (gpu_disable_pending_) {
    registry->DisableHardwareAcceleration();
    gpu_disable_pending_ = false;
  }
  // The request of TurnOff3dApiBlocking() is handed over in the same way, and for the same reason
  // before anything launches the GPU process.
  if (blocking_3d_disable_pending_) {
    registry->DisableDomainBlockingFor3DAPIs();
    blocking_3d_disable_pending_ = false;
  }
}

// Stores the code, gives it to the main parts and then starts the ordinary quit. The code must be
// stored before Quit() is called, because its presence is what makes QuitRequested() and
// QuitConfirming() step aside.
void JsApp::Exit(v8::Isolate* isolate, std::optional<int32_t> exit_code) {
  if (!IsLive(lifecycle_)) {
    ErrorThrower(isolate).ThrowError(kLifecycleGoneError);
    return;
  }
  if (exiting_code_) {
    // The shutdown is under way and "exiting" has reported the code the
    // process ends with; a second exit does not change it.
    return;
  }
  requested_exit_code_ = exit_code.value_or(0);
  EmbedderMainParts* main_parts = EmbedderMainParts::Get();
  if (main_parts && !main_parts->SetExitCode(*requested_exit_code_)) {
    // The main parts hold an exit code only once the main loop is about to
    // run. A task posted now runs before the main loop's quit closure, which
    // shutdown posts no earlier than that, so the code is in place when the
    // loop ends.
    engine::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE,
        engine::BindOnce(
            [](int32_t code) {
              // The task carries the code by value and looks the main parts up again when it runs,
              // so it depends neither on this object nor on the pointer tested above. If the main
              // parts are gone by then, it does nothing.
              if (EmbedderMainParts* parts = EmbedderMainParts::Get())
                parts->SetExitCode(code);
            },
            *requested_exit_code_));
  }
  lifecycle_->Quit();
}

void JsApp::SetAppFolder(engine::NativePath path) {
  // Stored as given: the path is not checked, and the process's working directory does not change.
  app_folder_ = std::move(path);
}

engine::NativePath JsApp::GetAppFolder() {
  return app_folder_;
}

void JsApp::OverridePath(v8::Isolate* isolate,
                         const std::string& name,
                         const engine::NativePath& path) {
  ThrowUnlessOverridden(isolate, OverrideAppPath(name, path));
}

engine::NativePath JsApp::LookUpPath(v8::Isolate* isolate,
                                     const std::string& name) {
  std::optional<engine::NativePath> path = LookUpAppPath(name);
  if (!path) {
    ErrorThrower(isolate).ThrowError(LookUpPathFailedMessage(name));
    return engine::NativePath();
  }
  return *path;
}

void JsApp::SetLogsFolder(v8::Isolate* isolate,
                          const std::optional<engine::NativePath>& path) {
  ThrowUnlessOverridden(isolate, SetAppLogsPath(path));
}

void JsApp::PlatformNoOp(const std::string& text) {}

// While there is no browser client the result is an empty string and not an exception, so script
// can call this early but has to expect an empty answer.
std::string JsApp::GetUiLocale() {
  EmbedderBrowserClient* client = EmbedderBrowserClient::Get();
  return client ? client->GetApplicationLocale() : std::string();
}

std::string JsApp::GetFallbackUserAgent() {
  EmbedderBrowserClient* client = EmbedderBrowserClient::Get();
  return client ? client->GetUserAgent() : BuildDefaultUserAgent();
}

// The value is kept in the browser client and not in this object. Without a client the call has no
// effect, and GetFallbackUserAgent() goes on giving the built default.
void JsApp::SetFallbackUserAgent(const std::string& user_agent) {
  if (EmbedderBrowserClient* client = EmbedderBrowserClient::Get())
    client->SetUserAgent(user_agent);
}

std::string JsApp::GetSystemLocaleName(v8::Isolate* isolate) {
  if (!IsLive(lifecycle_) || !lifecycle_->IsReady()) {
    ErrorThrower(isolate).ThrowError(kSystemLocaleBeforeReadyError);
    return std::string();
  }
  return engine::GetSystemLocale();
}

// Works from the locale in the environment and, unlike GetSystemLocaleName(), has no launch check,
// so script can call it before the application is ready.
std::string JsApp::GetCountryCode() {
  return CountryCodeOf(ReadLocaleFromEnvironment());
}

bool JsApp::IsAccessibilityEnabled() {
  return engine::AccessibilityState::HasNativeApiSupport();
}

void JsApp::SetAccessibilityEnabled(v8::Isolate* isolate,
                                    v8::Local<v8::Value> enabled) {
  if (!IsLive(lifecycle_) || !lifecycle_->IsReady()) {
    ErrorThrower(isolate).ThrowError(kAccessibilityBeforeReadyError);
    return;
  }
  // Any script value is accepted and judged by JavaScript truthiness: 0, null and an empty string
  // turn support off, while the string "false" turns it on.
  const bool on = enabled->BooleanValue(isolate);
  // A change reaches the lifecycle (and this object's event) through the
  // accessibility state; setting the same value is reported all the same.
  if (on == engine::AccessibilityState::HasNativeApiSupport())
    lifecycle_->NotifyAccessibilitySupportChanged();
  else
    engine::AccessibilityState::SetNativeApiSupport(on);
}

void JsApp::TurnOffGpuAcceleration(v8::Isolate* isolate) {
  // This is the reverse of the test in SetAccessibilityEnabled(). Only a live lifecycle that is
  // ready refuses the call; a missing or ended one lets it through.
  if (IsLive(lifecycle_) && lifecycle_->IsReady()) {
    ErrorThrower(isolate).ThrowError(kGpuAccelerationAfterReadyError);
    return;
  }
  // ThreadsAboutToStart() creates the registry. A call before that waits in the flag, and a call
  // between that point and launch acts on the registry at once.
  if (engine::GpuStateRegistry* registry = engine::GpuStateRegistry::Get())
    registry->DisableHardwareAcceleration();
  else
    gpu_disable_pending_ = true;
}

// Works like TurnOffGpuAcceleration(), with its own flag, so either request can be made without
// the other and in any order.
void JsApp::TurnOff3dApiBlocking(v8::Isolate* isolate) {
  if (IsLive(lifecycle_) && lifecycle_->IsReady()) {
    ErrorThrower(isolate).ThrowError(k3dApiBlockingAfterReadyError);
    return;
  }
  if (engine::GpuStateRegistry* registry = engine::GpuStateRegistry::Get())
    registry->DisableDomainBlockingFor3DAPIs();
  else
    blocking_3d_disable_pending_ = true;
}

// Having the object means holding the lock, because AcquireInstanceLock() stores it only after it
// has been won.
bool JsApp::HoldsInstanceLock() {
  return instance_lock_ != nullptr;
}

// A lock already held gives true before the arguments are read, so additional data passed with a
// repeated call is ignored. Otherwise the data, the directory and the lock are dealt with in turn,
// and the first step to fail ends the attempt with false. The lock becomes a member only at the
// end, so a failed attempt leaves the object unchanged.
bool JsApp::AcquireInstanceLock(v8::Isolate* isolate,
                                ScriptArguments* arguments) {
  if (instance_lock_)
    return true;
  // The additional data first: a value that cannot be cloned leaves the
  // serialiser's exception for the script, and nothing is taken.
  std::vector<uint8_t> data;
  v8::Local<v8::Value> value;
  // Without an argument the data stays empty, and EmitOtherInstanceLaunched() in the process that
  // receives it turns that into null.
  if (arguments->GetNext(&value)) {
    engine::StructuredCloneMessage message;
    if (!SerializeScriptValue(isolate, value, &message))
      return false;
    // The message ends with this block, so its bytes are copied into the vector that is later
    // moved into the lock.
    data.assign(message.data(), message.data() + message.size());
  }
  engine::NativePath user_data;
  if (!engine::PathService::Get(engine::DIR_USER_DATA, &user_data)) {
    LOG(ERROR) << "No user-data directory to take the instance lock in";
    return false;
  }
  {
    // Creating a directory touches the disk, which a thread that disallows blocking calls permits
    // only inside such a scope. The braces keep the permission to this one step.
    engine::ScopedAllowBlocking allow_blocking;
    // A failure shows when the lock is tried.
    engine::CreateDirectory(user_data);
  }
  auto lock = std::make_unique<engine::ProcessSingleton>(
      user_data, GetSavedProcessArguments(), std::move(data),
      // The lock is this object's and runs its callback only while it
      // lives.
      engine::BindRepeating(&JsApp::OnOtherInstance, engine::Unretained(this)));
  engine::ProcessSingleton::NotifyResult result;
  {
    engine::ScopedAllowBlocking allow_blocking;
    // This single call both looks for a running instance to notify and takes the lock if there is
    // none. It can wait on the other process, hence the second blocking scope.
    result = lock->NotifyOtherProcessOrCreate();
  }
  // With any other result this process does not own the lock. The local object is destroyed on
  // return and instance_lock_ stays null, so script may try again later.
  if (result != engine::ProcessSingleton::NotifyResult::kProcessNone)
    return false;
  instance_lock_ = std::move(lock);
  // Watching for messages from other instances needs the IO thread. If that thread has no task
  // runner yet, the lock is already held but its watching starts in MainLoopAboutToRun().
  if (engine::GetTaskRunnerForRole(engine::ThreadRole::kIO))
    instance_lock_->StartWatching();
  else
    watch_lock_pending_ = true;
  return true;
}

// Both script and ShuttingDown() come here, so a lock that script has already dropped must not be
// an error.
void JsApp::DropInstanceLock() {
  if (!instance_lock_)
    return;
  // Cleanup() has to run while the object still exists. Destroying it can block too, so the scope
  // below must be open before the reset.
  instance_lock_->Cleanup();
  engine::ScopedAllowBlocking allow_blocking;
  instance_lock_.reset();
  // Cleared along with the lock, so that a lock taken later sets the flag only if it has to wait
  // itself.
  watch_lock_pending_ = false;
}

bool JsApp::OnOtherInstance(const std::vector<std::string>& argv,
                            const engine::NativePath& working_directory,
                            const std::vector<uint8_t>& data) {
  // A process that is shutting down lets the other instance know that
  // nobody took its message.
  if (!IsLive(lifecycle_) || lifecycle_->IsShuttingDown())
    return false;
  // Once the application is ready, the event goes out before this callback returns. Before that it
  // is posted as a task of its own, which does not test readiness again when it runs. The task
  // holds copies of the arguments and a weak pointer, so it is dropped if this object has gone.
  if (lifecycle_->IsReady()) {
    EmitOtherInstanceLaunched(argv, working_directory, data);
  } else {
    engine::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, engine::BindOnce(&JsApp::EmitOtherInstanceLaunched,
                                    weak_factory_.GetWeakPtr(), argv,
                                    working_directory, data));
  }
  return true;
}

void JsApp::EmitOtherInstanceLaunched(
    const std::vector<std::string>& argv,
    const engine::NativePath& working_directory,
    const std::vector<uint8_t>& data) {
  v8::Isolate* isolate = GetIsolate();
  if (!isolate)
    return;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> wrapper;
  v8::Local<v8::Context> context;
  if (!GetOrCreateWrapper(isolate).ToLocal(&wrapper) ||
      !wrapper->GetCreationContext().ToLocal(&context)) {
    return;
  }
  // Deserialising creates objects in the current context, so the wrapper's context is entered
  // before the bytes are read.
  v8::Context::Scope context_scope(context);
  // The bytes come from another process: refused ones (logged) and an
  // empty message read as null.
  v8::Local<v8::Value> value;
  if (!data.empty())
    value = DeserializeScriptValue(isolate, data.data(), data.size());
  if (value.IsEmpty())
    value = v8::Null(isolate);
  EmitWithEvent(kOtherInstanceLaunchedEvent, argv, working_directory.value(),
                value);
}

// Chooses the new command line and passes it to the relaunch hook. With neither option given, it
// repeats the saved arguments of this process. With at least one, it is built afresh and nothing
// saved is mixed in, so args alone still needs a program path from the path service. The method
// itself does not quit the running process.
bool JsApp::RestartApp(v8::Isolate* isolate, ScriptArguments* arguments) {
  std::optional<engine::NativePath> executable;
  std::optional<std::vector<std::string>> listed;
  v8::Local<v8::Value> options_value;
  if (arguments->GetNext(&options_value) && !options_value->IsUndefined()) {
    if (!options_value->IsObject()) {
      ErrorThrower(isolate).ThrowTypeError(kRestartOptionsError);
      return false;
    }
    // Keys with values of another type count as absent, as options do
    // everywhere.
    ScriptDictionary options(isolate, options_value.As<v8::Object>());
    engine::NativePath path;
    v8::Local<v8::Value> raw;
    // The value is read raw first so that its type can be tested. Anything but a string leaves the
    // executable unset, whatever the path conversion would have made of it.
    if (ScriptDictionaryGetValue(options, kRestartExecutablePathKey, &raw) &&
        raw->IsString() &&
        ScriptDictionaryGetFilePath(options, kRestartExecutablePathKey,
                                    &path)) {
      executable = path;
    }
    std::vector<std::string> list;
    if (ScriptDictionaryGetStringList(options, kRestartArgsKey, &list))
      listed = std::move(list);
  }
  std::vector<std::string> command_line;
  // A list that is present but empty counts as given: it restarts the program with no arguments,
  // whereas leaving out both options repeats the saved command line.
  if (!executable && !listed) {
    command_line = GetSavedProcessArguments();
  } else {
    // The extra place is for the program itself: a list of two arguments reserves three entries,
    // and no list reserves one.
    const size_t count = listed ? listed->size() : 0;
    command_line.reserve(count + 1);
    engine::NativePath program = executable.value_or(engine::NativePath());
    // An executablePath that is an empty string is treated like a missing one, and the path
    // service supplies the program.
    if (program.empty())
      engine::PathService::Get(engine::FILE_CHILD_EXE, &program);
    command_line.push_back(program.value());
    if (listed) {
      for (std::string& argument : *listed)
        command_line.push_back(std::move(argument));
    }
  }
  const AppProcessHooks* hooks = GetAppProcessHooks();
  // This also catches a failed path lookup above, which leaves the program, and so the first
  // entry, empty. The saved arguments may have no entries at all, so the vector is tested before
  // its first element is read.
  if (!hooks || !hooks->relaunch || command_line.empty() ||
      command_line[0].empty()) {
    return false;
  }
  engine::ScopedAllowBlocking allow_blocking;
  return hooks->relaunch(command_line);
}

// Works by editing the command line of the current process: a switch that turns the sandbox off is
// taken out, then the one named by the process hooks is added. It is refused after launch, and
// also when there is no hook switch to add.
void JsApp::ForceSandbox(v8::Isolate* isolate) {
  if (IsLive(lifecycle_) && lifecycle_->IsReady()) {
    ErrorThrower(isolate).ThrowError(kForceSandboxAfterReadyError);
    return;
  }
  const AppProcessHooks* hooks = GetAppProcessHooks();
  // Whether the command line is set up must be tested before ForCurrentProcess() is called, since
  // that call relies on it.
  if (!hooks || !hooks->sandbox_switch ||
      !engine::ProcessCommandLine::InitializedForCurrentProcess()) {
    ErrorThrower(isolate).ThrowError(kForceSandboxUnavailableError);
    return;
  }
  engine::ProcessCommandLine* command_line =
      engine::ProcessCommandLine::ForCurrentProcess();
  if (command_line->HasSwitch(engine::switches::kNoSandbox)) {
    // Only arguments that are exactly the switch go; one that merely starts
    // with it stays.
    const std::string no_sandbox =
        std::string("--") + engine::switches::kNoSandbox;
    // The arguments to keep are collected in their old order and a new command line is made from
    // them. It is assigned over the existing object, so the pointer used for the last step still
    // points to the right one.
    engine::ProcessCommandLine::StringVector kept;
    for (const std::string& argument : command_line->argv()) {
      if (argument != no_sandbox)
        kept.push_back(argument);
    }
    *command_line = engine::ProcessCommandLine(kept);
  }
  command_line->AppendSwitch(hooks->sandbox_switch);
}

// Keeps process_metrics_ sorted by key with one entry per key, which the binary searches in
// RemoveProcessMetric() and ChildProcessEnded() rely on. With keys -1, 4 and 9, key 6 goes in
// before 9, while a second 4 replaces the old metric and destroys it.
void JsApp::AddProcessMetric(int32_t key,
                             std::unique_ptr<ProcessMetric> metric) {
  auto it = std::lower_bound(
      process_metrics_.begin(), process_metrics_.end(), key,
      [](const auto& entry, int32_t wanted) { return entry.first < wanted; });
  if (it != process_metrics_.end() && it->first == key)
    it->second = std::move(metric);
  else
    process_metrics_.emplace(it, key, std::move(metric));
}

// A key that is not listed is ignored. A removal destroys the metric, so a caller that still needs
// something from it has to copy it first, as ChildProcessEnded() does with the service name.
void JsApp::RemoveProcessMetric(int32_t key) {
  auto it = std::lower_bound(
      process_metrics_.begin(), process_metrics_.end(), key,
      [](const auto& entry, int32_t wanted) { return entry.first < wanted; });
  if (it != process_metrics_.end() && it->first == key)
    process_metrics_.erase(it);
}

namespace {

// Uses the isolate's current context, so it may run only while one is entered, as it is during a
// call from script. A failure to create the property is ignored and leaves the key out.
void SetKey(v8::Isolate* isolate,
            v8::Local<v8::Object> object,
            const char* key,
            v8::Local<v8::Value> value) {
  std::ignore = object->CreateDataProperty(
      isolate->GetCurrentContext(),
      engine::InternalizedStringToScript(isolate, key), value);
}

v8::Local<v8::Value> Text(v8::Isolate* isolate, const std::string& text) {
  v8::Local<v8::String> string;
  if (!engine::StringToScript(isolate, text).ToLocal(&string))
    return v8::String::Empty(isolate);
  return string;
}

}  // namespace

// Measures while it runs: each call asks every listed metric anew for its usage and makes new
// script objects. The entries come out in key order, since process_metrics_ is sorted.
v8::Local<v8::Value> JsApp::GetProcessMetrics(v8::Isolate* isolate) {
  TRACE_EVENT1("vornelle", "JsApp::GetProcessMetrics", "processes",
               process_metrics_.size());
  const int processors = engine::SystemInfo::NumberOfProcessors();
  v8::Local<v8::Array> list =
      v8::Array::New(isolate, static_cast<int>(process_metrics_.size()));
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  uint32_t index = 0;
  for (const auto& [key, metric] : process_metrics_) {
    v8::Local<v8::Object> cpu = v8::Object::New(isolate);
    std::optional<engine::TimeDelta> total = metric->GetCumulativeCpuUsage();
    const double load = metric->SampleCpuUsage();
    // A missing total shows that the CPU time could not be read. Such an entry has no
    // totalCpuSeconds and reports a load of 0, and the sampled value is not used.
    if (total) {
      SetKey(isolate, cpu, "totalCpuSeconds",
             v8::Number::New(isolate, total->InSecondsF()));
      // The sample is spread over all processors: a sample of 200 on 8 processors is reported as
      // 25. The lower limit of 1 prevents a division by zero if the processor count comes back as
      // 0.
      SetKey(isolate, cpu, "loadPercent",
             v8::Number::New(isolate, load / std::max(processors, 1)));
    } else {
      SetKey(isolate, cpu, "loadPercent", v8::Number::New(isolate, 0));
    }
    // Fixed at 0, so the key is present in each entry but carries no measurement.
    SetKey(isolate, cpu, "wakeupsPerSecond", v8::Integer::New(isolate, 0));

    const ProcessMemoryUse memory = metric->GetMemoryUse();
    v8::Local<v8::Object> footprint = v8::Object::New(isolate);
    SetKey(isolate, footprint, "residentKb",
           v8::Number::New(
               isolate, static_cast<double>(memory.working_set / kBytesPerKb)));
    SetKey(isolate, footprint, "peakResidentKb",
           v8::Number::New(
               isolate,
               static_cast<double>(memory.peak_working_set / kBytesPerKb)));
    SetKey(isolate, footprint, "privateKb",
           v8::Number::New(isolate, static_cast<double>(memory.private_bytes /
                                                        kBytesPerKb)));

    v8::Local<v8::Object> process = v8::Object::New(isolate);
    SetKey(isolate, process, "cpuLoad", cpu);
    SetKey(isolate, process, "processId",
           v8::Integer::New(isolate, metric->pid()));
    SetKey(isolate, process, "type",
           Text(isolate, ProcessMetricTypeName(metric->type())));
    // A null time means the creation time is not known and is reported as 0, so script should not
    // read 0 as a real date.
    const engine::Time created = metric->GetCreationTime();
    SetKey(
        isolate, process, "startedAt",
        v8::Number::New(
            isolate,
            created.is_null() ? 0 : created.InMillisecondsFSinceUnixEpoch()));
    // Empty labels are left out, so script has to test for the key before using it.
    if (!metric->service_name().empty())
      SetKey(isolate, process, "serviceLabel",
             Text(isolate, metric->service_name()));
    if (!metric->name().empty())
      SetKey(isolate, process, "name", Text(isolate, metric->name()));
    SetKey(isolate, process, "memoryFootprint", footprint);
    // Linux has no integrity levels.
    SetKey(isolate, process, "integrity", Text(isolate, "unknown"));
    SetKey(isolate, process, "isSandboxed",
           v8::Boolean::New(isolate, metric->sandboxed()));
    std::ignore = list->Set(context, index++, process);
  }
  return list;
}

v8::Local<v8::Value> JsApp::GetGpuFeatureState(v8::Isolate* isolate) {
  // Before ThreadsAboutToStart() there is no registry, and the pending flags answer in its place.
  // Script that has just turned acceleration off therefore sees it in the result at once.
  engine::GpuStateRegistry* registry = engine::GpuStateRegistry::Get();
  const bool acceleration_off = registry
                                    ? registry->hardware_acceleration_disabled()
                                    : gpu_disable_pending_;
  const bool blocking_off =
      registry ? registry->domain_blocking_for_3d_apis_disabled()
               : blocking_3d_disable_pending_;
  // Nothing draws on a GPU yet: the states are those of software rendering.
  engine::GenericValue::Dict status =
      BuildGpuFeatureStatus(acceleration_off, blocking_off,
                            /*software_rendering=*/true);
  v8::Local<v8::Value> value;
  if (!ValueViewToScriptValue(isolate, engine::ValueView(status))
           .ToLocal(&value)) {
    // If the conversion fails, script gets an object without keys, so it can still read properties
    // from the result.
    return v8::Object::New(isolate);
  }
  return value;
}

// Refusals settle the promise and are not thrown, so script handles them in the same place as a
// late failure. The level is checked first, so a wrong level is reported as such even when
// acceleration is off.
v8::Local<v8::Promise> JsApp::GetGpuDetails(v8::Isolate* isolate,
                                            const std::string& level) {
  ScriptPromiseBase promise(isolate);
  // The handle must be taken now: the promise is moved into the details service below, and after
  // that only this handle can be returned to script.
  v8::Local<v8::Promise> handle = promise.GetHandle();
  if (level != "complete" && level != "basic") {
    std::ignore = promise.RejectWithErrorMessage(kGpuLevelError);
    return handle;
  }
  engine::GpuStateRegistry* registry = engine::GpuStateRegistry::Get();
  // Uses the same fallback as GetGpuFeatureState(): without a registry, the request still waiting
  // in the flag counts as already made.
  if (registry ? registry->hardware_acceleration_disabled()
               : gpu_disable_pending_) {
    std::ignore = promise.RejectWithErrorMessage(
        std::string(kGpuAccessDeniedPrefix) +
        "hardware acceleration was turned off by the application");
    return handle;
  }
  // Only the two valid levels get this far, so the other branch means "basic". Either way the
  // service takes over the promise and with it the duty to settle it.
  if (level == "complete")
    GpuDetailsService::Get()->RequestComplete(std::move(promise));
  else
    GpuDetailsService::Get()->ProvideBasic(std::move(promise));
  return handle;
}

void InitializeAppModule(v8::Local<v8::Object> exports,
                         v8::Local<v8::Value> module,
                         v8::Local<v8::Context> context,
                         void* priv) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Local<v8::Object> wrapper;
  // Loading the module can be the first use of the application object, in which case this call
  // constructs it. If no wrapper can be made, the exports object is left without the property and
  // the load ends with the exception.
  if (!JsApp::Get()->GetOrCreateWrapper(isolate).ToLocal(&wrapper)) {
    ErrorThrower(isolate).ThrowError(kAppWrapperUnavailableError);
    return;
  }
  std::ignore = exports->Set(
      context, engine::InternalizedStringToScript(isolate, kAppExportsProperty),
      wrapper);
}

}  // namespace vornelle
