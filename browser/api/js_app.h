// JsApp: the application object, the one script-facing object of the main
// process that stands for the application as a whole, and its built-in
// module.
#ifndef BROWSER_API_JS_APP_H_
#define BROWSER_API_JS_APP_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "browser/api/pinned_wrapper.h"
#include "browser/app_lifecycle_observer.h"
#include "common/event_emission.h"
#include "engine/base/native_path.h"
#include "engine/base/values.h"
#include "engine/base/weak_ptr.h"
#include "engine/binding/binding_template_builder.h"
#include "engine/binding/binding_wrappable.h"
#include "engine/content/browser/child_process_observer.h"
#include "engine/content/common/content_browser_client.h"
#include "v8.h"

namespace engine {
class ProcessSingleton;
}

namespace vornelle {

class AppLifecycle;
class ProcessMetric;
class ScriptArguments;

// Script-visible names of the application object's events (the event object
// first, then the arguments listed).
inline constexpr char kQuitRequestedEvent[] = "quit-requested";
inline constexpr char kQuitConfirmingEvent[] = "quit-confirming";
inline constexpr char kAllWindowsClosedEvent[] = "all-windows-closed";
// The exit code.
inline constexpr char kExitingEvent[] = "exiting";
inline constexpr char kLaunchStartingEvent[] = "launch-starting";
// The launch information (an object).
inline constexpr char kLaunchFinishedEvent[] = "launch-finished";
// Whether accessibility support is on.
inline constexpr char kAccessibilityChangedEvent[] = "accessibility-changed";
// Another instance started while this one held the instance lock: its
// arguments (strings), its working directory and its additional data (null
// when it gave none).
inline constexpr char kOtherInstanceLaunchedEvent[] = "other-instance-launched";
// A child process crashed or was killed: its details (type, endReason,
// exitStatus, serviceLabel, and name when it has one).
inline constexpr char kChildProcessEndedEvent[] = "child-process-ended";

// The name of the application module and of its one exports property.
inline constexpr char kAppModuleName[] = "vornelle_app";
inline constexpr char kAppExportsProperty[] = "app";

// Turns every notification of the lifecycle object it observes into its
// event (preventable notifications report a prevented event through their
// flag) and offers the members script calls on `app`. While it lives it is
// the browser client's delegate: the engine hooks where the application has a
// say (none is overridden yet) reach it.
//
// Ownership: the process's instance (Get()) is made on first use and never
// destroyed; it keeps its wrapper alive, so script dropping `app` never takes
// it away. Other instances (tests) belong to whoever made them until they are
// wrapped, and may be deleted while wrapped (the wrapper then reads as
// destroyed). The UI thread only.
class JsApp : public engine::ContentBrowserClient,
              public engine::BindingWrappable,
              public AppLifecycleObserver,
              public engine::ChildProcessObserver {
 public:
  static constexpr engine::BindingTypeInfo kBindingTypeInfo = {"App"};

  // The process's application object, observing AppLifecycle::Get() (when it
  // exists at that moment).
  static JsApp* Get();

  // Observes `lifecycle` (not owned; may be null) until destroyed, and makes
  // itself the delegate of EmbedderBrowserClient::Get() when there is one.
  explicit JsApp(AppLifecycle* lifecycle);
  JsApp(const JsApp&) = delete;
  JsApp& operator=(const JsApp&) = delete;
  ~JsApp() override;

  static const char* GetTypeName() { return kBindingTypeInfo.type_name; }

  // The constructor template (inheriting from the event emitter's), made once
  // per isolate. The event emitter's prototype must have been stored.
  static v8::Local<v8::FunctionTemplate> GetClassTemplate(v8::Isolate* isolate);

  // The wrapper, made on the first call and held strongly from then on. Empty
  // (and nothing deleted) when none can be made: no binding data or context,
  // or the event emitter's prototype has not been stored yet.
  v8::MaybeLocal<v8::Object> GetOrCreateWrapper(v8::Isolate* isolate);

  // Emits `name` with a new preventable event first and `args` after it;
  // returns whether a listener prevented the default. False, with nothing
  // emitted, when no wrapper can be had or no Node environment runs.
  // Runs inside the wrapper's creation context, whatever context (if any) the
  // notification came in.
  template <typename... Args>
  bool EmitWithEvent(std::string_view name, const Args&... args) {
    v8::Isolate* isolate = GetIsolate();
    if (!isolate)
      return false;
    v8::HandleScope scope(isolate);
    v8::Local<v8::Object> wrapper;
    v8::Local<v8::Context> context;
    if (!GetOrCreateWrapper(isolate).ToLocal(&wrapper) ||
        !wrapper->GetCreationContext().ToLocal(&context)) {
      return false;
    }
    v8::Context::Scope context_scope(context);
    return EmitPreventableEvent(isolate, wrapper, name, args...);
  }

  // The application folder script set (empty until then); the browser client
  // reads it when it builds a child process's command line.
  const engine::NativePath& app_folder() const { return app_folder_; }

  // The metrics records: key -1 is this process (added at construction), a
  // renderer is keyed by its host id, another child by its child id. Adding
  // under a key in use replaces (and destroys) the old record; removing a
  // key without a record does nothing. UI thread.
  void AddProcessMetric(int32_t key, std::unique_ptr<ProcessMetric> metric);
  void RemoveProcessMetric(int32_t key);

  bool gpu_disable_pending() const { return gpu_disable_pending_; }
  bool blocking_3d_disable_pending() const {
    return blocking_3d_disable_pending_;
  }

  // What the instance lock runs for another instance's message (UI thread):
  // emits "other-instance-launched" at once once launched, else from a
  // posted task; answers whether the message was taken (not while shutting
  // down, when nothing is emitted).
  bool OnOtherInstance(const std::vector<std::string>& argv,
                       const engine::NativePath& working_directory,
                       const std::vector<uint8_t>& data);

  // engine::BindingWrappable:
  const engine::BindingTypeInfo* GetTypeInfo() const override {
    return &kBindingTypeInfo;
  }

  // AppLifecycleObserver:
  void QuitRequested(bool* prevent) override;
  void QuitConfirming(bool* prevent) override;
  void LastWindowClosed() override;
  void ShuttingDown() override;
  void LaunchWillFinish() override;
  void LaunchFinished(engine::GenericValue::Dict launch_info) override;
  void AccessibilitySupportChanged() override;
  void MainLoopAboutToRun() override;
  void ThreadsAboutToStart() override;

  // engine::ChildProcessObserver (registered from MainLoopAboutToRun() on):
  void OnChildProcessLaunchedAndConnected(
      const engine::ChildProcessData& data) override;
  void OnChildProcessCrashed(const engine::ChildProcessData& data,
                             const engine::TerminationInfo& info) override;
  void OnChildProcessKilled(const engine::ChildProcessData& data,
                            const engine::TerminationInfo& info) override;
  void OnChildProcessHostDisconnected(
      const engine::ChildProcessData& data,
      const engine::TerminationInfo& info) override;

 private:
  // The isolate of the wrapper, else the one entered on this thread (null
  // without one).
  v8::Isolate* GetIsolate() const;

  // engine::BindingWrappable:
  engine::BindingTemplateBuilder GetObjectTemplateBuilder(
      v8::Isolate* isolate) override;

  // Members (see GetObjectTemplateBuilder() for their script names).

  // Exits with the optional exit code (0 without one): hands the code to the
  // main parts and quits, without asking script (the two preventable quit
  // events are not emitted once an exit is under way). Once "exiting" has
  // been emitted it changes nothing: the process ends with the code that
  // event reported.
  void Exit(v8::Isolate* isolate, std::optional<int32_t> exit_code);
  void SetAppFolder(engine::NativePath path);
  engine::NativePath GetAppFolder();
  void OverridePath(v8::Isolate* isolate,
                    const std::string& name,
                    const engine::NativePath& path);
  engine::NativePath LookUpPath(v8::Isolate* isolate, const std::string& name);
  void SetLogsFolder(v8::Isolate* isolate,
                     const std::optional<engine::NativePath>& path);
  void PlatformNoOp(const std::string& text);
  std::string GetUiLocale();
  std::string GetFallbackUserAgent();
  void SetFallbackUserAgent(const std::string& user_agent);
  std::string GetSystemLocaleName(v8::Isolate* isolate);
  std::string GetCountryCode();
  bool IsAccessibilityEnabled();
  void SetAccessibilityEnabled(v8::Isolate* isolate,
                               v8::Local<v8::Value> enabled);
  void TurnOffGpuAcceleration(v8::Isolate* isolate);
  void TurnOff3dApiBlocking(v8::Isolate* isolate);
  bool HoldsInstanceLock();
  // Takes the single-instance lock of the user-data directory, or hands this
  // process's arguments and the optional data value to the instance that
  // holds it; true when this process holds it afterwards. A data value that
  // cannot be cloned leaves its exception pending and takes no lock.
  bool AcquireInstanceLock(v8::Isolate* isolate, ScriptArguments* arguments);
  void DropInstanceLock();
  // Relaunches through the relauncher, with the optional options object's
  // executable path and argument list; true when the relauncher started.
  bool RestartApp(v8::Isolate* isolate, ScriptArguments* arguments);
  void ForceSandbox(v8::Isolate* isolate);
  // One object per metrics record, this process first.
  v8::Local<v8::Value> GetProcessMetrics(v8::Isolate* isolate);
  v8::Local<v8::Value> GetGpuFeatureState(v8::Isolate* isolate);
  // A promise of the GPU information at |level| ("basic" or "complete").
  v8::Local<v8::Promise> GetGpuDetails(v8::Isolate* isolate,
                                       const std::string& level);

  void AddChildProcessMetric(const engine::ChildProcessData& data);
  void ChildProcessEnded(const engine::ChildProcessData& data,
                         const engine::TerminationInfo& info);
  void EmitOtherInstanceLaunched(const std::vector<std::string>& argv,
                                 const engine::NativePath& working_directory,
                                 const std::vector<uint8_t>& data);

  // The exit code the process ends with, fixed by the main parts (see
  // EmbedderMainParts::FixExitCode); without them the one Exit() was given,
  // else 0.
  int32_t GetExitCodeForExiting() const;

  // Not owned; null when there was none (or it went first).
  AppLifecycle* lifecycle_;
  engine::NativePath app_folder_;
  bool gpu_disable_pending_ = false;
  bool blocking_3d_disable_pending_ = false;
  // Sorted by key (bisection); one record per live process.
  std::vector<std::pair<int32_t, std::unique_ptr<ProcessMetric>>>
      process_metrics_;
  // Registered with the child-process hosts.
  bool observing_children_ = false;
  // Held while this process owns the single-instance lock.
  std::unique_ptr<engine::ProcessSingleton> instance_lock_;
  // The lock was taken before the IO thread ran: watch once the main loop
  // is about to run.
  bool watch_lock_pending_ = false;
  // Set by Exit(): the code the application asked to exit with.
  std::optional<int32_t> requested_exit_code_;
  // Set as "exiting" is emitted: the code it reported, which later exits
  // keep.
  std::optional<int32_t> exiting_code_;
  // Keeps the wrapper (and so this object) alive once made.
  PinnedWrapper wrapper_;
  engine::WeakPtrFactory<JsApp> weak_factory_{this};
};

// Initialiser of the application module: sets kAppExportsProperty on
// `exports` to the wrapper of JsApp::Get(). Throws an Error, setting nothing,
// when the wrapper cannot be made (the event emitter's prototype must be
// stored first).
void InitializeAppModule(v8::Local<v8::Object> exports,
                         v8::Local<v8::Value> module,
                         v8::Local<v8::Context> context,
                         void* priv);

}  // namespace vornelle

#endif  // BROWSER_API_JS_APP_H_
