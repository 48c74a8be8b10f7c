// Native-to-script method calls through Node's callback scope.
#include "common/call_script_method.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "common/event_emitter.h"
#include "common/process_aware_microtasks_scope.h"
#include "common/process_kind.h"
#include "common/script_function_set.h"
#include "engine/binding/binding_per_isolate_data.h"
#include "node.h"

namespace vornelle {

namespace {

// The strings every emission passes, made once per isolate: the name of the
// emit method and the event names (a bounded set, each internalized once).
class ScriptCallNames : public engine::BindingPerIsolateData::UserData {
 public:
  // The names of `isolate`, made on first use; null when the isolate has no
  // binding data (the callers then make their strings per call).
  static ScriptCallNames* From(v8::Isolate* isolate);

  explicit ScriptCallNames(v8::Isolate* isolate) : isolate_(isolate) {
    v8::HandleScope scope(isolate);
    emit_.Reset(isolate, v8::String::NewFromUtf8Literal(
                             isolate, kEmitMethodName,
                             v8::NewStringType::kInternalized));
  }
  ~ScriptCallNames() override;

  v8::Local<v8::String> emit() const { return emit_.Get(isolate_); }

  v8::MaybeLocal<v8::String> EventName(std::string_view name) {
    // Events come in runs of one name (a page's loading, its messages).
    if (last_name_ && last_name_->first == name)
      return last_name_->second.Get(isolate_);
    auto found = event_names_.find(name);
    if (found != event_names_.end()) {
      last_name_ = &*found;
      return found->second.Get(isolate_);
    }
    v8::Local<v8::String> made;
    if (!v8::String::NewFromUtf8(isolate_, name.data(),
                                 v8::NewStringType::kInternalized,
                                 static_cast<int>(name.size()))
             .ToLocal(&made)) {
      return {};
    }
    if (event_names_.size() < kMaxEventNames)
      event_names_.emplace(std::string(name), v8::Global<v8::String>(isolate_, made));
    return made;
  }

 private:
  // Event names come from the code; the bound only keeps a caller that
  // passes made-up names from growing the table.
  static constexpr size_t kMaxEventNames = 512;

  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const {
      return std::hash<std::string_view>()(name);
    }
  };

  v8::Isolate* const isolate_;
  v8::Global<v8::String> emit_;
  using NameTable = std::unordered_map<std::string, v8::Global<v8::String>,
                                       NameHash, std::equal_to<>>;
  NameTable event_names_;
  // The entry found last (entries stay where they are while the table only
  // grows).
  NameTable::value_type* last_name_ = nullptr;
};

// The names last looked up on this thread, so that the common case needs no
// lookup of the isolate's data; cleared when those names go.
struct CurrentNames {
  v8::Isolate* isolate = nullptr;
  ScriptCallNames* names = nullptr;
};
thread_local CurrentNames t_current_names;

// The key of the names in the isolate's binding data.
constexpr char kScriptCallNamesKey = 0;

ScriptCallNames* ScriptCallNames::From(v8::Isolate* isolate) {
  if (t_current_names.isolate == isolate && t_current_names.names)
    return t_current_names.names;
  engine::BindingPerIsolateData* data =
      engine::BindingPerIsolateData::From(isolate);
  if (!data)
    return nullptr;
  auto* names =
      static_cast<ScriptCallNames*>(data->GetUserData(&kScriptCallNamesKey));
  if (!names) {
    auto made = std::make_unique<ScriptCallNames>(isolate);
    names = made.get();
    data->SetUserData(&kScriptCallNamesKey, std::move(made));
  }
  t_current_names = {isolate, names};
  return names;
}

ScriptCallNames::~ScriptCallNames() {
  if (t_current_names.names == this)
    t_current_names = CurrentNames();
}

v8::MaybeLocal<v8::String> MethodNameString(v8::Isolate* isolate,
                                            const char* method_name) {
  if (!method_name)
    return {};
  if (method_name == kEmitMethodName ||
      std::strcmp(method_name, kEmitMethodName) == 0) {
    if (ScriptCallNames* names = ScriptCallNames::From(isolate))
      return names->emit();
  }
  return v8::String::NewFromUtf8(isolate, method_name,
                                 v8::NewStringType::kInternalized);
}

// Whether only Node runs script on this process's isolate (the main process
// and utility processes; in renderers the engine's documents share it): then
// Node's callback machinery alone drains the tick queue and the microtasks.
bool OnlyNodeRunsScript() {
  return IsBrowserProcess() || IsUtilityProcess();
}

// Calls `function` (or, when it is empty, the receiver's property `name`):
// `context` is the receiver's creation context, which the caller has checked
// holds a Node environment. Where the engine's scripts share the isolate the
// caller has entered a context with a Node environment (node::MakeCallback
// enters its own). The caller's handle scope holds the handles made here.
//
// Where only Node runs script, the one callback scope node::MakeCallback
// opens is enough: it is the outermost when no script runs, and then drains
// the ticks and the microtasks when the call returns. A verbose TryCatch
// hands what the call throws to Node's uncaught-exception handling, as
// node::CallbackScope would, without its allocation. In renderers the
// engine's microtasks scope must close before Node's scope does, so the call
// keeps an outer Node scope around it.
v8::Local<v8::Value> CallInReceiverContext(v8::Isolate* isolate,
                                           v8::Local<v8::Context> context,
                                           v8::Local<v8::Object> object,
                                           v8::Local<v8::Function> function,
                                           v8::Local<v8::String> name,
                                           ScriptMethodArguments arguments) {
  v8::Local<v8::Value> result;
  if (OnlyNodeRunsScript()) {
    v8::TryCatch try_catch(isolate);
    try_catch.SetVerbose(true);
    if (function.IsEmpty()) {
      v8::Local<v8::Value> property;
      if (!object->Get(context, name).ToLocal(&property))
        return v8::False(isolate);
      if (!property->IsFunction())
        return v8::Undefined(isolate);
      function = property.As<v8::Function>();
    }
    v8::MaybeLocal<v8::Value> called = node::MakeCallback(
        isolate, object, function, arguments.count, arguments.values, {0, 0});
    if (try_catch.HasCaught() || !called.ToLocal(&result))
      result = v8::False(isolate);
    return result;
  }
  {
    // The receiver is the call's resource, as in Node's own MakeCallback
    // (a fresh object per call would cost an allocation on every event).
    node::CallbackScope callback_scope(isolate, object, {0, 0});
    ProcessAwareMicrotasksScope microtasks_scope(
        context, true, v8::MicrotasksScope::kRunMicrotasks);
    v8::MaybeLocal<v8::Value> called =
        function.IsEmpty()
            ? node::MakeCallback(isolate, object, name, arguments.count,
                                 arguments.values, {0, 0})
            : node::MakeCallback(isolate, object, function, arguments.count,
                                 arguments.values, {0, 0});
    if (!called.ToLocal(&result))
      result = v8::False(isolate);
  }
  return result;
}

// Enters the context for a call where the engine's scripts share the
// isolate, since Node's outer callback scope needs it current; where only
// Node runs script the call enters the environment's context itself.
class EnterUnlessOnlyNodeRunsScript {
 public:
  explicit EnterUnlessOnlyNodeRunsScript(v8::Local<v8::Context> context) {
    if (!OnlyNodeRunsScript())
      scope_.emplace(context);
  }

 private:
  std::optional<v8::Context::Scope> scope_;
};

// Checks the contexts as the header describes, then calls.
v8::Local<v8::Value> CallThroughCallbackScope(v8::Isolate* isolate,
                                              v8::Local<v8::Object> object,
                                              v8::Local<v8::Function> function,
                                              const char* method_name,
                                              ScriptMethodArguments arguments) {
  v8::EscapableHandleScope handle_scope(isolate);
  v8::Local<v8::Context> current = isolate->GetCurrentContext();
  v8::Local<v8::Context> creation;
  // Node stops the process when the receiver's own context has no environment,
  // so both are checked before anything is called.
  if (current.IsEmpty() || !node::GetCurrentEnvironment(current) ||
      !object->GetCreationContext().ToLocal(&creation) ||
      !node::GetCurrentEnvironment(creation)) {
    return handle_scope.Escape(v8::False(isolate));
  }
  v8::Local<v8::String> name;
  if (function.IsEmpty() &&
      !MethodNameString(isolate, method_name).ToLocal(&name)) {
    return handle_scope.Escape(v8::False(isolate));
  }
  return handle_scope.Escape(CallInReceiverContext(
      isolate, creation, object, function, name, arguments));
}

// The emit callers of the main process: emitCallers[n] calls this.emit with
// the name and n further arguments (see FixedArityFunctions()); undefined,
// with nothing called, when emit is not a function.
constexpr char kEmitCaller[] = R"js(
    function callEmit(name PARAMETERS) {
      if (typeof this.emit !== 'function')
        return undefined;
      return this.emit(name ARGUMENTS);
    })js";

constexpr int32_t kEmitCallerArities = 10;

std::string EmitCallerSource() {
  return "'use strict';\n[\n" + FixedArityFunctions(kEmitCaller, kEmitCallerArities) +
         "\n]\n";
}

ScriptFunctionSet*& LastEmitCallers() {
  thread_local ScriptFunctionSet* last = nullptr;
  return last;
}

constexpr char kEmitCallersKey = 0;
constexpr ScriptFunctionSet::Kind kEmitCallers = {
    &kEmitCallersKey, &EmitCallerSource, &LastEmitCallers};

// The main process's caller of emit with `arguments` in `context`, which
// holds a Node environment; empty elsewhere (the engine's lookup is kept
// there: renderers switch between their frames' contexts) or when it cannot
// be made.
v8::Local<v8::Function> EmitCaller(v8::Isolate* isolate,
                                   v8::Local<v8::Context> context,
                                   ScriptMethodArguments arguments) {
  if (!IsBrowserProcess() || arguments.count < 1)
    return {};
  ScriptFunctionSet* callers =
      ScriptFunctionSet::For(isolate, context, kEmitCallers);
  if (!callers || callers->size() != kEmitCallerArities + 2)
    return {};
  return callers->Get(
      FixedArityIndex(arguments.count - 1, kEmitCallerArities));
}

}  // namespace

v8::Local<v8::Value> CallEmitMethodWithArgs(v8::Isolate* isolate,
                                            v8::Local<v8::Object> object,
                                            ScriptMethodArguments arguments) {
  if (!IsBrowserProcess())
    return CallScriptMethodWithArgs(isolate, object, kEmitMethodName,
                                    arguments);
  v8::EscapableHandleScope handle_scope(isolate);
  v8::Local<v8::Context> current = isolate->GetCurrentContext();
  v8::Local<v8::Context> creation;
  if (current.IsEmpty() || !node::GetCurrentEnvironment(current) ||
      !object->GetCreationContext().ToLocal(&creation) ||
      !node::GetCurrentEnvironment(creation)) {
    return handle_scope.Escape(v8::False(isolate));
  }
  v8::Local<v8::Function> caller = EmitCaller(isolate, creation, arguments);
  if (caller.IsEmpty()) {
    return handle_scope.Escape(CallScriptMethodInContext(
        isolate, creation, object, kEmitMethodName, arguments));
  }
  return handle_scope.Escape(CallInReceiverContext(
      isolate, creation, object, caller, v8::Local<v8::String>(), arguments));
}

v8::Local<v8::Value> CallEmitMethodInContext(v8::Isolate* isolate,
                                             v8::Local<v8::Context> context,
                                             v8::Local<v8::Object> object,
                                             ScriptMethodArguments arguments) {
  if (context.IsEmpty() || !node::GetCurrentEnvironment(context))
    return v8::False(isolate);
  v8::Local<v8::Function> caller = EmitCaller(isolate, context, arguments);
  if (caller.IsEmpty()) {
    return CallScriptMethodInContext(isolate, context, object,
                                     kEmitMethodName, arguments);
  }
  return CallInReceiverContext(isolate, context, object, caller,
                               v8::Local<v8::String>(), arguments);
}

v8::Local<v8::Value> CallScriptMethodWithArgs(v8::Isolate* isolate,
                                              v8::Local<v8::Object> object,
                                              const char* method_name,
                                              ScriptMethodArguments arguments) {
  return CallThroughCallbackScope(isolate, object, v8::Local<v8::Function>(),
                                  method_name, arguments);
}

v8::Local<v8::Value> CallScriptMethodInContext(
    v8::Isolate* isolate,
    v8::Local<v8::Context> context,
    v8::Local<v8::Object> object,
    const char* method_name,
    ScriptMethodArguments arguments) {
  v8::Local<v8::String> name;
  if (context.IsEmpty() || !node::GetCurrentEnvironment(context) ||
      !MethodNameString(isolate, method_name).ToLocal(&name)) {
    return v8::False(isolate);
  }
  EnterUnlessOnlyNodeRunsScript context_scope(context);
  return CallInReceiverContext(isolate, context, object,
                               v8::Local<v8::Function>(), name, arguments);
}

v8::Local<v8::Value> CallScriptFunctionInContext(
    v8::Isolate* isolate,
    v8::Local<v8::Context> context,
    v8::Local<v8::Object> receiver,
    v8::Local<v8::Function> function,
    ScriptMethodArguments arguments) {
  if (context.IsEmpty() || function.IsEmpty() ||
      !node::GetCurrentEnvironment(context)) {
    return v8::False(isolate);
  }
  EnterUnlessOnlyNodeRunsScript context_scope(context);
  return CallInReceiverContext(isolate, context, receiver, function,
                               v8::Local<v8::String>(), arguments);
}

v8::MaybeLocal<v8::String> EventNameToScript(v8::Isolate* isolate,
                                             std::string_view name) {
  if (ScriptCallNames* names = ScriptCallNames::From(isolate))
    return names->EventName(name);
  return v8::String::NewFromUtf8(isolate, name.data(),
                                 v8::NewStringType::kInternalized,
                                 static_cast<int>(name.size()));
}

v8::Local<v8::Value> CallScriptFunctionWithArgs(
    v8::Isolate* isolate,
    v8::Local<v8::Object> receiver,
    v8::Local<v8::Function> function,
    ScriptMethodArguments arguments) {
  return CallThroughCallbackScope(isolate, receiver, function, nullptr,
                                  arguments);
}

void CallScriptFunctionInItsContext(v8::Isolate* isolate,
                                    v8::Local<v8::Function> function,
                                    v8::Local<v8::Object> receiver,
                                    ScriptMethodArguments arguments) {
  v8::HandleScope handle_scope(isolate);
  v8::Local<v8::Context> context;
  if (function.IsEmpty() || !function->GetCreationContext().ToLocal(&context))
    return;
  v8::Context::Scope context_scope(context);
  CallScriptFunctionWithArgs(
      isolate, receiver.IsEmpty() ? function.As<v8::Object>() : receiver,
      function, arguments);
}

}  // namespace vornelle
