// UtilityProcessObject: the script-facing object of a utility process the
// main script started (script class UtilityProcess, made by
// createUtilityProcess(options)). It launches the child through the engine's
// service-process host, sends the Node service its start message, talks to
// the child's parent port over a port pipe, and reports the child's end once
// as "exit".
//
// Ownership: the wrapper owns the object. From creation until the child's end
// has been handled the object holds its wrapper strongly, so a running child's
// object is never collected; afterwards the wrapper may go, and the object
// with it.
//
// Threading: UI thread; every callback it hands to the engine or the IPC kit
// is bound to a weak pointer.
#ifndef BROWSER_API_UTILITY_PROCESS_OBJECT_H_
#define BROWSER_API_UTILITY_PROCESS_OBJECT_H_

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "browser/js_utility_process.h"
#include "common/api/port_connector.h"
#include "common/api/utility_script_service.h"
#include "engine/base/weak_ptr.h"
#include "engine/binding/binding_template_builder.h"
#include "engine/binding/binding_wrappable.h"
#include "engine/content/browser/service_process_host.h"
#include "engine/ipc/receiver.h"
#include "engine/ipc/remote.h"
#include "engine/net/url_loader_factory_ipc.h"
#include "engine/process/termination_status.h"
#include "v8.h"

namespace vornelle {

class ScriptArguments;

inline constexpr char kUtilityProcessModuleName[] = "vornelle_utility_process";
inline constexpr char kUtilitySpawnEvent[] = "spawn";
inline constexpr char kUtilityStdoutReadyEvent[] = "stdout-ready";
inline constexpr char kUtilityStderrReadyEvent[] = "stderr-ready";
inline constexpr char kUtilityExitEvent[] = "exit";
inline constexpr char kUtilityFatalErrorEvent[] = "fatal-error";
// The first argument of "fatal-error": the kind of error the child reported.
inline constexpr char kUtilityFatalErrorLabel[] = "ScriptEngineFatalError";
inline constexpr char kDefaultUtilityDisplayName[] = "Node Utility Process";

// The option errors of createUtilityProcess().
inline constexpr char kUtilityBeforeLaunchError[] =
    "createUtilityProcess() can only be called after the application has "
    "launched";
inline constexpr char kUtilityOptionsError[] =
    "The first argument (options) must be an object";
inline constexpr char kUtilityScriptPathError[] =
    "The first argument (options): expected a non-empty path string for "
    "scriptPath";
inline constexpr char kUtilityArgsError[] =
    "The first argument (options): expected an array of strings for args";
inline constexpr char kUtilityEnvironmentError[] =
    "The first argument (options): expected an object of string values for "
    "env";
inline constexpr char kUtilityNodeArgumentsError[] =
    "The first argument (options): expected an array of strings for "
    "settings.nodeArguments";
inline constexpr char kUtilityLaunchErrorPrefix[] =
    "The utility process could not be started: ";

// What createUtilityProcess() read from its options.
struct UtilityProcessOptions {
  ChildStartParams start;
  std::string display_name;
  // In the order the script listed them; a later equal name replaces an
  // earlier one.
  std::vector<std::pair<std::string, std::string>> environment;
  std::optional<engine::NativePath> working_directory;
  engine::StandardStreamModes streams;
};

// Reads the options of createUtilityProcess(). Throws the TypeError of the
// first fault and returns false.
bool ReadUtilityProcessOptions(v8::Isolate* isolate,
                               v8::Local<v8::Value> value,
                               UtilityProcessOptions* out);

class UtilityProcessObject : public JsUtilityProcess,
                             public engine::BindingWrappable,
                             public PortConnector::Delegate,
                             public engine::ServiceProcessObserver {
 public:
  static constexpr engine::BindingTypeInfo kBindingTypeInfo = {
      "UtilityProcess"};

  // The body of createUtilityProcess(options): the new object's wrapper, or
  // undefined after throwing (bad options, not launched yet, a launch that
  // failed: then nothing is left behind).
  static v8::Local<v8::Value> Create(v8::Isolate* isolate,
                                     v8::Local<v8::Value> options);

  static v8::Local<v8::FunctionTemplate> GetClassTemplate(v8::Isolate* isolate);
  static engine::BindingTemplateBuilder CreateObjectTemplateBuilder(
      v8::Isolate* isolate);
  static const char* GetTypeName() { return kBindingTypeInfo.type_name; }

  UtilityProcessObject(const UtilityProcessObject&) = delete;
  UtilityProcessObject& operator=(const UtilityProcessObject&) = delete;
  ~UtilityProcessObject() override;

  // JsUtilityProcess:
  void Shutdown(int exit_code) override;

  // engine::BindingWrappable:
  const engine::BindingTypeInfo* GetTypeInfo() const override {
    return &kBindingTypeInfo;
  }

 private:
  explicit UtilityProcessObject(v8::Isolate* isolate);

  // Launches the child; false with the reason in `error` when that failed.
  bool Launch(UtilityProcessOptions options, std::string* error);

  // engine::BindingWrappable:
  engine::BindingTemplateBuilder GetObjectTemplateBuilder(
      v8::Isolate* isolate) override;

  // PortConnector::Delegate:
  void OnPortMessage(PortMessageRecord message) override;
  void OnPortPipeClosed() override;

  // engine::ServiceProcessObserver:
  void OnServiceProcessTerminated(const engine::ServiceProcessRecord& record,
                                  engine::TerminationStatus status,
                                  int exit_code) override;
  void OnServiceProcessCrashed(const engine::ServiceProcessRecord& record,
                               engine::TerminationStatus status,
                               int exit_code) override;

  void OnLaunched(const engine::ServiceProcessInfo& info);
  // Binds the child's URL loader factory (see url_loader_factory_) and
  // returns the child's end.
  engine::ipc::PendingRemote<engine::UrlLoaderFactoryInterface>
  BindChildUrlLoaderFactory();
  // The child's script engine failed fatally (the child ends next): emits
  // "fatal-error" once.
  void OnFatalErrorReport(
      UtilityFatalErrorParams params,
      engine::ipc::ReplyCallback<UtilityFatalErrorAck> reply);
  void OnServiceDisconnected(
      std::optional<engine::ipc::DisconnectReason> reason);
  // Handles the child's end once: closes the port, emits "exit" with the code
  // and the status's name, lets the wrapper go.
  void HandleTermination(int64_t exit_code, engine::TerminationStatus status);

  // Script members.
  void PostMessage(v8::MaybeLocal<v8::Value> message,
                   v8::MaybeLocal<v8::Value> transfer);
  void PostMessageFromScript(ScriptArguments* arguments);
  bool Kill();
  v8::Local<v8::Value> GetProcessId();

  // Emits `name` with `args` on the wrapper, if it still exists.
  template <typename... Args>
  void Emit(std::string_view name, const Args&... args);

  v8::Isolate* const isolate_;
  v8::Global<v8::Object> pinned_wrapper_;
  int child_process_id_ = 0;
  pid_t pid_ = 0;
  bool terminated_ = false;
  bool observing_ = false;
  // Set while Launch() runs: a launch failure reports here synchronously.
  std::string* launch_error_ = nullptr;
  std::unique_ptr<PortConnector> connector_;
  engine::ipc::Remote<UtilityScriptService> service_;
  // Where the child reports a fatal error.
  engine::ipc::Receiver<UtilityScriptServiceClient> client_receiver_;
  bool fatal_error_reported_ = false;
  // The child's URL loader factory (its net module's requests), bound for
  // this child alone.
  std::unique_ptr<engine::UrlLoaderFactoryReceiver> url_loader_factory_;
  engine::WeakPtrFactory<UtilityProcessObject> weak_factory_{this};
};

// Initialiser of the built-in module (main process): createUtilityProcess()
// and the UtilityProcess class.
void InitializeUtilityProcessModule(v8::Local<v8::Object> exports,
                                    v8::Local<v8::Value> module,
                                    v8::Local<v8::Context> context,
                                    void* priv);

}  // namespace vornelle

#endif  // BROWSER_API_UTILITY_PROCESS_OBJECT_H_
