// Utility processes started from the main script: options, launch, messages
// and the child's end.
#include "browser/api/utility_process_object.h"

#include <utility>

#include "browser/api/member_function_template.h"
#include "browser/api/script_dictionary.h"
#include "browser/api/script_value_converters.h"
#include "browser/app_lifecycle.h"
#include "browser/embedder_browser_context.h"
#include "browser/embedder_main_parts.h"
#include "browser/net/browser_network_service.h"
#include "common/api/module_function.h"
#include "common/api/port_end.h"
#include "common/event_emission.h"
#include "common/event_emitter.h"
#include "common/script_arguments.h"
#include "engine/base/bind.h"
#include "engine/base/logging.h"
#include "engine/binding/binding_per_isolate_data.h"
#include "engine/content/browser/utility_process_list.h"

namespace vornelle {

namespace {

// Starts a child process for the main script and presents it as an event-emitting object. Create()
// reads the options, has Launch() start the child and send it one start message carrying its ends
// of the pipes, then pins the script wrapper. While the child runs, messages pass through
// connector_ and its requests through url_loader_factory_. Its end can be learnt from the service
// pipe, from the engine's process notices or from Shutdown(); all of them meet in
// HandleTermination(), where terminated_ lets only the first one count.
static_assert(std::string_view(UtilityScriptService::kName) ==
                  engine::kEmbedderUtilityServiceName,
              "the Node service runs under the name the engine reports for "
              "the runtime's utility service");

constexpr char kCreateUtilityProcessName[] = "createUtilityProcess";
constexpr char kUtilityProcessClassName[] = "UtilityProcess";

// Reads `key` of `dictionary` when present. kAbsent, kRead, or kFailed when
// the value is there but `convert` refuses it.
enum class OptionRead { kAbsent, kRead, kFailed };
// Keeping kAbsent apart from kFailed lets callers throw only for a value that is present but
// wrong. An explicit undefined counts as absent; null does not, and goes to `convert`.
template <typename T, typename Convert>
OptionRead ReadOption(const ScriptDictionary& dictionary,
                      std::string_view key,
                      T* out,
                      Convert convert) {
  v8::Local<v8::Value> value;
  if (!ScriptDictionaryGetValue(dictionary, key, &value) ||
      value->IsUndefined()) {
    return OptionRead::kAbsent;
  }
  return convert(dictionary.isolate(), value, out) ? OptionRead::kRead
                                                   : OptionRead::kFailed;
}

// An object whose own enumerable properties all hold strings, in the order
// the engine lists them.
bool ScriptValueToEnvironment(
    v8::Isolate* isolate,
    v8::Local<v8::Value> value,
    std::vector<std::pair<std::string, std::string>>* out) {
  if (!value->IsObject() || value->IsArray())
    return false;
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> object = value.As<v8::Object>();
  v8::Local<v8::Array> names;
  if (!object->GetOwnPropertyNames(context).ToLocal(&names))
    return false;
  // Collected locally and moved to `out` only at the end, so a refused entry halfway through
  // leaves the caller's list as it was.
  std::vector<std::pair<std::string, std::string>> environment;
  for (uint32_t i = 0; i < names->Length(); ++i) {
    v8::Local<v8::Value> name, entry;
    if (!names->Get(context, i).ToLocal(&name) || !name->IsString() ||
        !object->Get(context, name).ToLocal(&entry) || !entry->IsString()) {
      return false;
    }
    std::string name_text, entry_text;
    if (!engine::ConvertFromScript(isolate, name, &name_text) ||
        !engine::ConvertFromScript(isolate, entry, &entry_text)) {
      return false;
    }
    // A name the environment cannot hold (empty, with "=" or a NUL) is no
    // valid entry.
    if (name_text.empty() ||
        name_text.find_first_of(std::string("=\0", 2)) != std::string::npos ||
        entry_text.find('\0') != std::string::npos) {
      return false;
    }
    // Names stay unique in the list. A repeated one keeps its first position and takes the later
    // value: A=1, B=2, A=3 would give A=3, B=2.
    bool replaced = false;
    for (auto& [known, known_value] : environment) {
      if (known == name_text) {
        known_value = entry_text;
        replaced = true;
      }
    }
    if (!replaced)
      environment.emplace_back(std::move(name_text), std::move(entry_text));
  }
  *out = std::move(environment);
  return true;
}

}  // namespace

// Returns false only after throwing a TypeError. `out` is filled step by step, so after a failure
// it may hold some of the options and must not be used.
bool ReadUtilityProcessOptions(v8::Isolate* isolate,
                               v8::Local<v8::Value> value,
                               UtilityProcessOptions* out) {
  ErrorThrower thrower(isolate);
  ScriptDictionary options(isolate);
  if (!ScriptValueToScriptDictionary(isolate, value, &options)) {
    thrower.ThrowTypeError(kUtilityOptionsError);
    return false;
  }
  // A missing path and an empty one end in the same error, as there is no default script to fall
  // back on.
  engine::NativePath script_path;
  if (!ScriptDictionaryGetFilePath(options, "scriptPath", &script_path) ||
      script_path.empty()) {
    thrower.ThrowTypeError(kUtilityScriptPathError);
    return false;
  }
  out->start.script_path = script_path.value();
  if (ReadOption(options, "args", &out->start.script_arguments,
                 &ScriptValueToStringList) == OptionRead::kFailed) {
    thrower.ThrowTypeError(kUtilityArgsError);
    return false;
  }
  ScriptDictionary settings(isolate);
  if (!ScriptDictionaryGetDictionary(options, "settings", &settings))
    return true;  // Every setting keeps its default.
  if (ReadOption(settings, "environment", &out->environment,
                 &ScriptValueToEnvironment) == OptionRead::kFailed) {
    thrower.ThrowTypeError(kUtilityEnvironmentError);
    return false;
  }
  if (ReadOption(settings, "nodeArguments", &out->start.node_arguments,
                 &ScriptValueToStringList) == OptionRead::kFailed) {
    thrower.ThrowTypeError(kUtilityNodeArgumentsError);
    return false;
  }
  // These keep their defaults when absent or of another type.
  ScriptDictionaryGetString(settings, "serviceLabel", &out->display_name);
  // Read into a local first, so that an unreadable or empty path leaves the default in `out`
  // alone.
  engine::NativePath working_directory;
  if (ScriptDictionaryGetFilePath(settings, "workingDirectory",
                                  &working_directory) &&
      !working_directory.empty()) {
    out->working_directory = working_directory;
  }
  // A list of modes, or one mode for both output streams.
  std::vector<std::string> streams;
  // A single string s becomes {"ignore", s, s}: the first place is standard input, which the one
  // mode does not cover. If the setting is neither a string nor a list of strings, whatever
  // `streams` then holds is still passed on, and StandardStreamModesFromList() settles the modes.
  std::string single;
  if (ScriptDictionaryGetString(settings, "standardStreams", &single))
    streams = {"ignore", single, single};
  else
    ScriptDictionaryGetStringList(settings, "standardStreams", &streams);
  out->streams = engine::StandardStreamModesFromList(streams);
  return true;
}

// static
v8::Local<v8::Value> UtilityProcessObject::Create(
    v8::Isolate* isolate,
    v8::Local<v8::Value> options_value) {
  // Checked before the options are looked at, so a call made too early reports that error even
  // when its options are wrong as well.
  AppLifecycle* lifecycle = AppLifecycle::Get();
  if (!lifecycle || !lifecycle->IsReady()) {
    ErrorThrower(isolate).ThrowTypeError(kUtilityBeforeLaunchError);
    return v8::Undefined(isolate);
  }
  UtilityProcessOptions options;
  if (!ReadUtilityProcessOptions(isolate, options_value, &options))
    return v8::Undefined(isolate);
  // Both are needed to wrap the object. Testing them before the launch avoids starting a child
  // that no script object could stand for; this exit throws nothing itself.
  if (!engine::BindingPerIsolateData::From(isolate) ||
      GetEventEmitterPrototype(isolate).IsEmpty()) {
    return v8::Undefined(isolate);
  }
  auto object =
      std::unique_ptr<UtilityProcessObject>(new UtilityProcessObject(isolate));
  // On failure the unique_ptr destroys the object, and its destructor takes back the observer that
  // Launch() added.
  std::string error;
  if (!object->Launch(std::move(options), &error)) {
    ErrorThrower(isolate).ThrowError(kUtilityLaunchErrorPrefix + error);
    return v8::Undefined(isolate);
  }
  v8::Local<v8::Object> wrapper;
  // GetWrapper() deletes an object it cannot wrap.
  if (!object.release()->GetWrapper(isolate).ToLocal(&wrapper))
    return v8::Undefined(isolate);
  // The strong handle keeps the wrapper, and with it this object, alive while the child runs, even
  // if the script drops its reference. HandleTermination() releases it. An object whose child has
  // already ended is not pinned, because nothing would release the handle afterwards.
  UtilityProcessObject* created = nullptr;
  if (engine::UnwrapBindingObject(isolate, wrapper, &created) && created &&
      !created->terminated_) {
    created->pinned_wrapper_.Reset(isolate, wrapper);
  }
  return wrapper;
}

// static
v8::Local<v8::FunctionTemplate> UtilityProcessObject::GetClassTemplate(
    v8::Isolate* isolate) {
  return GetEventEmitterClassTemplate(isolate, &kBindingTypeInfo);
}

UtilityProcessObject::UtilityProcessObject(v8::Isolate* isolate)
    : isolate_(isolate) {}

UtilityProcessObject::~UtilityProcessObject() {
  // Only a child whose object could not be wrapped (or that outlives the
  // script environment) is still running here: nothing could reach it any
  // more.
  if (child_process_id_ != 0 && !terminated_)
    engine::ServiceProcessHost::Terminate(child_process_id_, /*force=*/true);
  if (observing_)
    engine::ServiceProcessHost::RemoveObserver(this);
  // Done before the pipes are reset, so that closing them cannot call OnServiceDisconnected() on
  // an object that is being destroyed.
  weak_factory_.InvalidateWeakPtrs();
  UnregisterProcessId();
  connector_.reset();
  url_loader_factory_.reset();
  service_.reset();
  pinned_wrapper_.Reset();
}

// Starts the child, then builds the message port and the loader pipe and sends their child ends in
// the start message. The order matters: the loader factory is bound to child_process_id_, which is
// known only after the engine's Launch() returns. On false, `error` holds a text for the script.
bool UtilityProcessObject::Launch(UtilityProcessOptions options,
                                  std::string* error) {
  engine::ServiceProcessHostOptions launch;
  launch.display_name = options.display_name.empty()
                            ? kDefaultUtilityDisplayName
                            : options.display_name;
  launch.extra_switches = options.start.node_arguments;
  launch.current_directory = options.working_directory;
  // A non-empty environment is the child's whole environment; an empty one
  // leaves the main process's.
  launch.clear_environment = !options.environment.empty();
  for (auto& [name, value] : options.environment)
    launch.environment.emplace_back(name, value);
  launch.stdout_mode = options.streams.out;
  launch.stderr_mode = options.streams.err;
  // Bound weakly, since the answer may come after this object has gone.
  launch.launched = engine::BindOnce(&UtilityProcessObject::OnLaunched,
                                     weak_factory_.GetWeakPtr());

  // observing_ is set at once, so the destructor removes the observer even when the launch below
  // fails.
  engine::ServiceProcessHost::AddObserver(this);
  observing_ = true;
  // Points at the caller's string only for the length of the call below. If OnLaunched() runs
  // inside it with a failure, the reason lands there; once cleared, a later run cannot write to a
  // string that no longer exists.
  launch_error_ = error;
  child_process_id_ = engine::ServiceProcessHost::Launch(
      service_.BindNewPipeAndPassReceiver(), std::move(launch));
  launch_error_ = nullptr;
  // An id of 0 means no child was started. The general text is used only when OnLaunched() left no
  // reason.
  if (child_process_id_ == 0) {
    if (error->empty())
      *error = "the launch failed";
    return false;
  }
  service_.set_disconnect_with_reason_handler(
      engine::BindOnce(&UtilityProcessObject::OnServiceDisconnected,
                       weak_factory_.GetWeakPtr()));

  // The host end stays in connector_, which reports to this object through OnPortMessage() and
  // OnPortPipeClosed(). The child end travels in the start message.
  auto [host_end, child_end] = engine::ipc::ScopedEndpoint::CreatePair();
  connector_ = std::make_unique<PortConnector>(std::move(host_end), this);
  // The child's messages are read from the start; they wait in the object
  // only while no script can see it yet.
  connector_->Resume();

  // options.start is moved away here, so it must come after node_arguments has been copied into
  // the launch switches above. The child gets those arguments both ways, as switches and in this
  // message.
  UtilityScriptStartParams start;
  start.params = std::move(options.start);
  start.params.message_port = std::move(child_end);
  start.client = client_receiver_.BindNewPipeAndPassRemote();
  start.url_loader_factory = BindChildUrlLoaderFactory();
  // Registered before the start message is sent, so a report about a script that fails straight
  // away finds its handler.
  client_receiver_.On<UtilityScriptReportFatalError>(engine::BindRepeating(
      &UtilityProcessObject::OnFatalErrorReport, engine::Unretained(this)));
  service_.Send<UtilityScriptStart>(std::move(start));
  return true;
}

engine::ipc::PendingRemote<engine::UrlLoaderFactoryInterface>
UtilityProcessObject::BindChildUrlLoaderFactory() {
  // The child's requests go to the default session's network (http, https)
  // and to the data: loader; any other scheme, file: among them, is refused
  // there. The network starts with the child's first request; when there is
  // none (it could not start, or has shut down) the routes stay empty-handed
  // and the child's requests fail.
  auto make_routes = [](int32_t child_process_id) {
    // Runs later, when the routes are asked for, and captures nothing: the child's id is bound by
    // value, so it does not depend on this object still being there.
    EmbedderMainParts* parts = EmbedderMainParts::Get();
    BrowserNetworkService* network = parts ? parts->network_service() : nullptr;
    engine::scoped_refptr<engine::UrlLoaderFactory> factory =
        network ? network->CreateUrlLoaderFactoryForChild(
                      EmbedderBrowserContext::GetDefault(), child_process_id)
                : nullptr;
    return engine::UrlLoaderFactoryRoutes{
        {"http", factory},
        {"https", factory},
        {"data", network ? network->GetDataUrlLoaderFactory() : nullptr},
    };
  };
  auto [host_end, child_end] = engine::ipc::ScopedEndpoint::CreatePair();
  // Owned here so that HandleTermination() can drop it and the child's route to the network ends
  // with the child.
  url_loader_factory_ = std::make_unique<engine::UrlLoaderFactoryReceiver>(
      engine::ipc::PendingReceiver<engine::UrlLoaderFactoryInterface>(
          std::move(host_end)),
      child_process_id_, engine::BindOnce(make_routes, child_process_id_));
  return engine::ipc::PendingRemote<engine::UrlLoaderFactoryInterface>(
      std::move(child_end));
}

// Gets both outcomes of a launch, a pid of 0 or less being the failure. On success the events go
// out in a fixed order: stdout handle, stderr handle, then spawn.
void UtilityProcessObject::OnLaunched(const engine::ServiceProcessInfo& info) {
  if (info.pid <= 0) {
    if (launch_error_)
      *launch_error_ = info.error;
    return;
  }
  // The end may be known before the launch is reported. Registering the pid now would leave it
  // registered, since HandleTermination() has already run, and a spawn event would follow the exit
  // event.
  if (terminated_)
    return;
  pid_ = info.pid;
  RegisterProcessId(pid_);
  // release() gives up the handle, so from here on it belongs to whoever listens for the event. A
  // stream without a valid read end sends no event.
  if (info.stdout_read.is_valid())
    Emit(kUtilityStdoutReadyEvent, info.stdout_read.release());
  if (info.stderr_read.is_valid())
    Emit(kUtilityStderrReadyEvent, info.stderr_read.release());
  Emit(kUtilitySpawnEvent, static_cast<int32_t>(pid_));
}

void UtilityProcessObject::OnFatalErrorReport(
    UtilityFatalErrorParams params,
    engine::ipc::ReplyCallback<UtilityFatalErrorAck> reply) {
  // The child ends after its one report; anything further, or a report once
  // its end is known, is not the child's fatal error.
  if (!fatal_error_reported_ && !terminated_) {
    // Set before the event goes out, because its listeners run script that could lead back here.
    fatal_error_reported_ = true;
    Emit(kUtilityFatalErrorEvent, std::string(kUtilityFatalErrorLabel),
         params.location, params.report);
  }
  // The child waits for this answer before it crashes.
  std::move(reply).Run({});
}

void UtilityProcessObject::OnServiceDisconnected(
    std::optional<engine::ipc::DisconnectReason> reason) {
  // Only the child's own exit says why; any other end comes as the engine's
  // notice that the process ended.
  if (!reason || reason->description != kUtilityScriptExitReason)
    return;
  // A code of 0 is a normal exit, any other, such as 3, an abnormal one. The engine's own notice
  // of the same exit arrives separately and is ignored if this one came first.
  HandleTermination(int64_t{reason->code},
                    reason->code == 0
                        ? engine::TerminationStatus::kNormalExit
                        : engine::TerminationStatus::kAbnormalExit);
}

void UtilityProcessObject::OnServiceProcessTerminated(
    const engine::ServiceProcessRecord& record,
    engine::TerminationStatus status,
    int exit_code) {
  // Observers hear about other service processes too, so the record must match this child's id as
  // well as the service name.
  if (record.child_process_id == child_process_id_ &&
      record.service_name == UtilityScriptService::kName) {
    HandleTermination(exit_code, status);
  }
}

// A crash takes the same path as any other end; listeners can tell it apart by the status name in
// the exit event.
void UtilityProcessObject::OnServiceProcessCrashed(
    const engine::ServiceProcessRecord& record,
    engine::TerminationStatus status,
    int exit_code) {
  OnServiceProcessTerminated(record, status, exit_code);
}

// Reports the end at once with the given code and does not wait for the process to go. A later
// notice from the engine finds terminated_ set and sends no second exit event.
void UtilityProcessObject::Shutdown(int exit_code) {
  service_.reset();
  HandleTermination(exit_code, engine::TerminationStatus::kNormalExit);
}

void UtilityProcessObject::HandleTermination(int64_t exit_code,
                                             engine::TerminationStatus status) {
  if (terminated_)
    return;
  // Set before anything else, because the exit listeners run script while this method is still
  // active; a second call from there returns at once.
  terminated_ = true;
  UnregisterProcessId();
  // Cleared before the exit event, so inside its listeners pid already reads undefined and kill()
  // returns false.
  pid_ = 0;
  connector_.reset();
  url_loader_factory_.reset();
  // The object stays alive for the emission: the pinned handle goes last.
  Emit(kUtilityExitEvent, static_cast<double>(exit_code),
       std::string(engine::TerminationStatusName(status)));
  pinned_wrapper_.Reset();
}

void UtilityProcessObject::PostMessage(v8::MaybeLocal<v8::Value> message,
                                       v8::MaybeLocal<v8::Value> transfer) {
  // Tested before the record is built, so with the child or its port gone the message and its
  // transfer list are left untouched. The call is then dropped without an error.
  if (!service_.is_connected() || !connector_ || !connector_->is_open())
    return;
  PortMessageRecord record;
  if (!JsPortEnd::BuildMessageRecord(isolate_, message, transfer, nullptr,
                                     &record)) {
    return;
  }
  connector_->Send(std::move(record));
}

// Missing arguments are passed on as empty handles and not as undefined, which keeps postMessage()
// distinct from postMessage(undefined). Arguments after the second are ignored.
void UtilityProcessObject::PostMessageFromScript(ScriptArguments* arguments) {
  std::vector<v8::Local<v8::Value>> values = arguments->GetRemaining();
  PostMessage(values.size() > 0 ? values[0] : v8::MaybeLocal<v8::Value>(),
              values.size() > 1 ? values[1] : v8::MaybeLocal<v8::Value>());
}

// Works only between OnLaunched() and the child's end, the span in which pid_ is not 0. The
// request is unforced, unlike the one in the destructor, and the result only tells how the request
// went: the exit event follows when the end is actually reported.
bool UtilityProcessObject::Kill() {
  if (pid_ == 0)
    return false;
  return engine::ServiceProcessHost::Terminate(child_process_id_,
                                               /*force=*/false);
}

v8::Local<v8::Value> UtilityProcessObject::GetProcessId() {
  if (pid_ == 0)
    return v8::Undefined(isolate_);
  return v8::Integer::New(isolate_, pid_);
}

// Called from the pipe with no script on the stack, so it opens its own handle scope and enters
// the context the wrapper was created in. Without a wrapper there is nobody to tell, and the
// message is dropped.
void UtilityProcessObject::OnPortMessage(PortMessageRecord message) {
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Object> wrapper;
  v8::Local<v8::Context> context;
  if (!GetExistingWrapper(isolate_).ToLocal(&wrapper) ||
      !wrapper->GetCreationContext().ToLocal(&context)) {
    return;
  }
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Object> event;
  if (!JsPortEnd::MessageEventValue(isolate_, std::move(message))
           .ToLocal(&event)) {
    LOG(ERROR) << "A utility process sent a message that is not a valid "
                  "structured clone; its port is closed";
    // Only the port goes. Nothing here ends the child, but from now on PostMessage() finds no
    // connector and drops what it is given.
    connector_.reset();
    return;
  }
  EmitScriptEventWithoutEvent(isolate_, wrapper, kPortMessageEvent,
                              v8::Local<v8::Value>(event));
}

// A closed port is not taken as the child's end, so no exit event is sent here; that waits for one
// of the calls to HandleTermination().
void UtilityProcessObject::OnPortPipeClosed() {
  connector_.reset();
}

// Sends an event on the wrapper, in the wrapper's own context, as callers come from engine
// callbacks. With no wrapper yet, or none any more, the event is lost and not queued.
template <typename... Args>
void UtilityProcessObject::Emit(std::string_view name, const Args&... args) {
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Object> wrapper;
  v8::Local<v8::Context> context;
  if (!GetExistingWrapper(isolate_).ToLocal(&wrapper) ||
      !wrapper->GetCreationContext().ToLocal(&context)) {
    return;
  }
  v8::Context::Scope context_scope(context);
  EmitScriptEventWithoutEvent(isolate_, wrapper, name, args...);
}

// Only forwards to the static builder, which the module's initialization also needs before any
// object exists.
engine::BindingTemplateBuilder UtilityProcessObject::GetObjectTemplateBuilder(
    v8::Isolate* isolate) {
  return CreateObjectTemplateBuilder(isolate);
}

// static
engine::BindingTemplateBuilder
UtilityProcessObject::CreateObjectTemplateBuilder(v8::Isolate* isolate) {
  const char* type_name = GetTypeName();
  auto member = [isolate, type_name](auto callback) {
    return CreateMemberFunctionTemplate(isolate, std::move(callback),
                                        type_name);
  };
  engine::BindingTemplateBuilder builder =
      CreateEventEmitterObjectTemplateBuilder(isolate, &kBindingTypeInfo);
  // pid is a property with a getter, read afresh at each access, so it follows pid_ from undefined
  // to a number and back to undefined.
  builder
      .SetValue("postMessage",
                member(&UtilityProcessObject::PostMessageFromScript))
      .SetValue("kill", member(&UtilityProcessObject::Kill))
      .SetProperty("pid", &UtilityProcessObject::GetProcessId);
  return builder;
}

void InitializeUtilityProcessModule(v8::Local<v8::Object> exports,
                                    v8::Local<v8::Value> module,
                                    v8::Local<v8::Context> context,
                                    void* priv) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Context::Scope context_scope(context);
  // Set before the prototype check below, so the function exists even where the class cannot be
  // exported; Create() then returns undefined.
  SetModuleFunction(context, exports, kCreateUtilityProcessName,
                    [](v8::Isolate* isolate, ScriptArguments* arguments) {
                      return UtilityProcessObject::Create(
                          isolate, arguments->PeekNext());
                    });
  if (GetEventEmitterPrototype(isolate).IsEmpty())
    return;
  engine::BindingPerIsolateData* data =
      engine::BindingPerIsolateData::From(isolate);
  CHECK(data);
  // The members go on the instance template before the class's function is
  // made from it.
  if (data->GetObjectTemplate(&UtilityProcessObject::kBindingTypeInfo)
          .IsEmpty()) {
    // The template is stored per isolate, so initializing the module again for another context
    // reuses it, while the constructor below is made for the given context.
    data->SetObjectTemplate(
        &UtilityProcessObject::kBindingTypeInfo,
        UtilityProcessObject::CreateObjectTemplateBuilder(isolate).Build());
  }
  v8::Local<v8::Function> constructor;
  CHECK(UtilityProcessObject::GetClassTemplate(isolate)
            ->GetFunction(context)
            .ToLocal(&constructor));
  CHECK(exports
            ->CreateDataProperty(context,
                                 engine::InternalizedStringToScript(
                                     isolate, kUtilityProcessClassName),
                                 constructor)
            .FromMaybe(false));
}

}  // namespace vornelle
