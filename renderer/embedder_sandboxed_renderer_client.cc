// The sandboxed renderer client.
#include "renderer/embedder_sandboxed_renderer_client.h"

#include <unistd.h>
#include <tuple>

#include <string>
#include <string_view>

#include "common/api/process_bindings.h"
#include "common/api/v8_util_module.h"
#include "common/builtin_modules.h"
#include "common/builtin_script.h"
#include "engine/base/command_line.h"
#include "engine/base/process_metrics.h"
#include "engine/base/time.h"
#include "engine/content/renderer/renderer_frame.h"
#include "renderer/embedder_frame_observer.h"
#include "renderer/preload_realm_installers.h"
#include "renderer/script_text.h"

namespace vornelle {
namespace {

// The common modules a sandboxed page's runtime script may fetch: those that
// need no Node environment.
constexpr std::string_view kSandboxCommonModules[] = {kV8UtilModuleName};

// Private::ForApi looks the symbol up by name in the isolate, so each call with the same text
// yields the same private symbol. That is how a value stored under a key by one piece of code is
// found again here; v8::Private::New would give a different symbol every time.
v8::Local<v8::Private> HiddenKey(v8::Isolate* isolate, std::string_view key) {
  return v8::Private::ForApi(isolate, ScriptString(isolate, key));
}

// Renderer modules match first, by their own table. A common module is looked up only after its
// name is found in kSandboxCommonModules, so one that exists but is not listed gives null, just as
// an unknown name does. A new common module must be added to that list before pages can fetch it.
const BuiltinModuleEntry* FindSandboxModule(std::string_view name) {
  if (const BuiltinModuleEntry* module = FindRendererBuiltinModule(name))
    return module;
  for (std::string_view allowed : kSandboxCommonModules) {
    if (name == allowed)
      return FindCommonBuiltinModule(name);
  }
  return nullptr;
}

// getNativeModule(name): the module's exports, made once per context.
void GetNativeModuleExports(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // The later casts of info[0] to a string rely on this check.
  if (info.Length() < 1 || !info[0]->IsString()) {
    isolate->ThrowException(v8::Exception::TypeError(
        ScriptString(isolate, "The module name must be a string.")));
    return;
  }
  v8::String::Utf8Value utf8(isolate, info[0]);
  // The length is passed explicitly, so a name with an embedded NUL keeps its tail and cannot
  // match the shorter name before the NUL.
  const std::string name(*utf8, static_cast<size_t>(utf8.length()));
  v8::Local<v8::Object> global = context->Global();
  v8::Local<v8::Private> cache_key = HiddenKey(isolate, kSandboxModuleCacheKey);
  v8::Local<v8::Value> cache_value;
  if (!global->GetPrivate(context, cache_key).ToLocal(&cache_value))
    return;
  // On the first call in a context the hidden value is undefined, so the cache object is made and
  // stored on that context's global. Contexts therefore do not share exports.
  if (!cache_value->IsObject()) {
    cache_value = v8::Object::New(isolate);
    if (!global->SetPrivate(context, cache_key, cache_value).FromMaybe(false))
      return;
  }
  v8::Local<v8::Object> cache = cache_value.As<v8::Object>();
  v8::Local<v8::String> key = info[0].As<v8::String>();
  v8::Local<v8::Value> cached;
  // The cache is an ordinary object with a prototype, so a plain Get of "toString" would return
  // the inherited function. Asking for an own property first sends such a name on to the module
  // lookup, which ends in the "No such module" error.
  if (cache->HasOwnProperty(context, key).FromMaybe(false) &&
      cache->Get(context, key).ToLocal(&cached)) {
    info.GetReturnValue().Set(cached);
    return;
  }
  const BuiltinModuleEntry* module = FindSandboxModule(name);
  if (!module) {
    // The name is the caller's: any length, any text.
    isolate->ThrowException(
        v8::Exception::Error(ScriptString(isolate, "No such module: " + name)));
    return;
  }
  v8::Local<v8::Object> exports = v8::Object::New(isolate);
  // The register function gets null as its second argument and nullptr as its last, so a module
  // offered to sandboxed pages must be able to register with just the exports object and the
  // context.
  module->register_function(exports, v8::Null(isolate), context, nullptr);
  // Stored only after registration, and under the caller's own string, so a second request for the
  // same name returns this very object without registering again.
  if (!cache->Set(context, key, exports).FromMaybe(false))
    return;
  info.GetReturnValue().Set(exports);
}

// compilePreload(source): runs `source` as a script of the current context;
// its value, or the exception pending for the caller.
void CompilePreloadFunction(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  if (info.Length() < 1 || !info[0]->IsString()) {
    isolate->ThrowException(v8::Exception::TypeError(
        ScriptString(isolate, "The preload source must be a string.")));
    return;
  }
  // An optional second argument names the script, which is what stack traces then show. A missing
  // or non-string one is not an error; the name is just empty.
  v8::Local<v8::Value> name =
      info.Length() > 1 && info[1]->IsString()
          ? info[1]
          : v8::Local<v8::Value>(v8::String::Empty(isolate));
  v8::ScriptOrigin origin(isolate, name);
  v8::Local<v8::Script> script;
  v8::Local<v8::Value> result;
  // There is no TryCatch here on purpose of control flow: a syntax error or a throw while running
  // stays pending when this callback returns and surfaces in the script that called
  // compilePreload.
  if (!v8::Script::Compile(context, info[0].As<v8::String>(), &origin)
           .ToLocal(&script) ||
      !script->Run(context).ToLocal(&result)) {
    return;
  }
  // This is the script's completion value: the source "1 + 2" returns 3, and a source that is one
  // parenthesised function expression returns that function for the caller to invoke.
  info.GetReturnValue().Set(result);
}

// uptime(): seconds since the process was created.
void ProcessUptimeSeconds(const v8::FunctionCallbackInfo<v8::Value>& info) {
  const engine::Time created = engine::GetCurrentProcessCreationTime();
  // A creation time that could not be had gives 0 instead of the time since the epoch. Otherwise
  // the result keeps its fraction: created at 1000.0 and asked at 1012.5 gives 12.5.
  const double seconds = created.is_null()
                             ? 0
                             : engine::Time::Now().InSecondsFSinceUnixEpoch() -
                                   created.InSecondsFSinceUnixEpoch();
  info.GetReturnValue().Set(seconds);
}

// Adds an ordinary property, which script may later replace or delete. A failure stops the process
// through CHECK, so `target` must be an object that accepts new properties.
void SetFunction(v8::Local<v8::Context> context,
                 v8::Local<v8::Object> target,
                 std::string_view name,
                 v8::FunctionCallback callback) {
  v8::Local<v8::Function> function;
  CHECK(v8::Function::New(context, callback).ToLocal(&function));
  function->SetName(ScriptString(context->GetIsolate(), name));
  CHECK(
      target->Set(context, ScriptString(context->GetIsolate(), name), function)
          .FromMaybe(false));
}

// Defines the property instead of assigning it, because only a definition can carry the
// attributes. Script can then neither change nor delete it, and a second definition with another
// value under the same name would fail the CHECK.
void SetReadOnly(v8::Local<v8::Context> context,
                 v8::Local<v8::Object> target,
                 std::string_view name,
                 v8::Local<v8::Value> value) {
  CHECK(
      target
          ->DefineOwnProperty(
              context, ScriptString(context->GetIsolate(), name), value,
              static_cast<v8::PropertyAttribute>(v8::ReadOnly | v8::DontDelete))
          .FromMaybe(false));
}

}  // namespace

// One metrics object serves the process objects of all contexts of this client; FillBindingObject
// passes it on as a raw pointer.
EmbedderSandboxedRendererClient::EmbedderSandboxedRendererClient()
    : metrics_(engine::ProcessMetrics::CreateCurrentProcessMetrics()) {}

// Defined here and not in the header, where ProcessMetrics is only forward-declared: the
// unique_ptr needs the complete type to delete it.
EmbedderSandboxedRendererClient::~EmbedderSandboxedRendererClient() = default;

void EmbedderSandboxedRendererClient::RenderFrameCreated(
    engine::RendererFrame* frame) {
  // No pointer to the observer is kept here. It receives this client so that it can hand back the
  // frame's contexts.
  new EmbedderFrameObserver(frame, this);
  EmbedderRendererClientBase::RenderFrameCreated(frame);
}

// The caller must have a handle scope open and `context` entered, as OnFrameContextCreated does.
void EmbedderSandboxedRendererClient::FillBindingObject(
    v8::Local<v8::Object> binding,
    v8::Local<v8::Context> context,
    engine::RendererFrame* frame) {
  v8::Isolate* isolate = context->GetIsolate();
  SetFunction(context, binding, "getNativeModule", &GetNativeModuleExports);
  SetFunction(context, binding, "compilePreload", &CompilePreloadFunction);
  v8::Local<v8::Object> process = v8::Object::New(isolate);
  // The process object is attached before it is filled; the binding holds a reference to it, so
  // the members added below still show up.
  CHECK(binding->Set(context, ScriptString(isolate, "process"), process)
            .FromMaybe(false));
  ProcessBindings::BindCommonMembers(isolate, process, metrics_.get());
  BindProcessInfo(isolate, process, frame);
  SetFunction(context, process, "uptime", &ProcessUptimeSeconds);
  // Without an initialised command line the list is empty, so script finds an empty argv array and
  // not a missing property.
  const engine::ProcessCommandLine::StringVector arguments =
      engine::ProcessCommandLine::InitializedForCurrentProcess()
          ? engine::ProcessCommandLine::ForCurrentProcess()->argv()
          : engine::ProcessCommandLine::StringVector();
  v8::Local<v8::Array> argv = v8::Array::New(isolate);
  for (size_t i = 0; i < arguments.size(); ++i) {
    CHECK(argv->Set(context, static_cast<uint32_t>(i),
                    ScriptString(isolate, arguments[i]))
              .FromMaybe(false));
  }
  CHECK(process->Set(context, ScriptString(isolate, "argv"), argv)
            .FromMaybe(false));
  // Unlike argv and uptime, which script may overwrite, the next three values are fixed for the
  // life of the object.
  SetReadOnly(context, process, "pid",
              v8::Integer::New(isolate, static_cast<int32_t>(getpid())));
  SetReadOnly(context, process, "sandboxed", v8::True(isolate));
  SetReadOnly(context, process, "type",
              ScriptString(isolate, kRendererProcessKind));
}

// The order matters: the frame is recorded, the binding filled, the installers run with that same
// binding, and then the bundle runs. "loaded" comes last because the function that receives it is
// left on the global by the bundle.
void EmbedderSandboxedRendererClient::OnFrameContextCreated(
    v8::Local<v8::Context> context,
    engine::RendererFrame* frame) {
  if (!ShouldInstallBindings(context, frame))
    return;
  // This set is what later lets document phases and the exit event through; a frame refused above
  // gets none of them.
  equipped_frames_.insert(frame);
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Object> binding = v8::Object::New(isolate);
  FillBindingObject(binding, context, frame);
  RunPreloadRealmInstallers(context, frame, binding);
  // The result is ignored. If the bundle leaves no lifecycle function, the events that follow find
  // nothing to call.
  std::ignore = CompileAndCallBuiltinScript(
      context, kSandboxBundle, {ScriptString(isolate, kSandboxBundleParameter)},
      {binding});
  EmitProcessEventInContext(context, kLoadedEvent);
}

void EmbedderSandboxedRendererClient::OnFrameContextReleasing(
    v8::Local<v8::Context> context,
    engine::RendererFrame* frame) {
  // erase returns 1 only for a recorded frame, so "exit" is sent once per equipping, and a frame
  // that never got the bindings is skipped.
  if (equipped_frames_.erase(frame) == 0)
    return;
  v8::HandleScope scope(context->GetIsolate());
  // Calling into script needs a microtasks scope of some kind; this one does not run the queue
  // when it closes, so promise callbacks queued by the exit handler are not started from here.
  v8::MicrotasksScope microtasks(context->GetIsolate(),
                                 v8::MicrotasksScope::kDoNotRunMicrotasks);
  v8::Context::Scope context_scope(context);
  EmitProcessEventInContext(context, kExitEvent);
}

void EmbedderSandboxedRendererClient::RunScriptsAtDocumentStart(
    engine::RendererFrame* frame) {
  EmitDocumentPhase(frame, kDocumentStartEvent);
}

void EmbedderSandboxedRendererClient::RunScriptsAtDocumentEnd(
    engine::RendererFrame* frame) {
  EmitDocumentPhase(frame, kDocumentEndEvent);
}

// Shared by both document phases. The frame is checked before its context is fetched, so
// unequipped frames cost one set lookup.
void EmbedderSandboxedRendererClient::EmitDocumentPhase(
    engine::RendererFrame* frame,
    const char* event) {
  if (!equipped_frames_.count(frame))
    return;
  // Must be opened before the next line, since the context comes back as a local handle that needs
  // a scope to live in.
  v8::HandleScope scope(v8::Isolate::GetCurrent());
  v8::Local<v8::Context> context = GetFrameScriptContext(frame);
  v8::MicrotasksScope microtasks(context->GetIsolate(),
                                 v8::MicrotasksScope::kDoNotRunMicrotasks);
  v8::Context::Scope context_scope(context);
  EmitProcessEventInContext(context, event);
}

// static
void EmbedderSandboxedRendererClient::EmitProcessEventInContext(
    v8::Local<v8::Context> context,
    const char* event) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Local<v8::Value> handler;
  // A failed lookup, an absent value and a value that is not a function all end here quietly.
  if (!context->Global()
           ->GetPrivate(context, HiddenKey(isolate, kSandboxLifecycleKey))
           .ToLocal(&handler) ||
      !handler->IsFunction()) {
    return;
  }
  // Whatever the handler throws stops at this TryCatch. It is not verbose, so the error is neither
  // reported nor passed to the caller.
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Value> argv[] = {ScriptString(isolate, event)};
  std::ignore = handler.As<v8::Function>()->Call(context, handler, 1, argv);
}

}  // namespace vornelle
