// Native-to-script method calls through Node's callback scope.
#include "common/call_script_method.h"

#include "common/process_aware_microtasks_scope.h"
#include "node.h"

namespace vornelle {

namespace {

// Calls `function` (or, when it is empty, the receiver's `method_name`) as
// described in the header.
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
  v8::Local<v8::Value> result;
  {
    // The receiver is the call's resource, as in Node's own MakeCallback
    // (a fresh object per call would cost an allocation on every event).
    node::CallbackScope callback_scope(isolate, object, {0, 0});
    ProcessAwareMicrotasksScope microtasks_scope(
        creation, true, v8::MicrotasksScope::kRunMicrotasks);
    v8::MaybeLocal<v8::Value> called =
        function.IsEmpty()
            ? node::MakeCallback(isolate, object, method_name, arguments.count,
                                 arguments.values, {0, 0})
            : node::MakeCallback(isolate, object, function, arguments.count,
                                 arguments.values, {0, 0});
    if (!called.ToLocal(&result))
      result = v8::False(isolate);
  }
  return handle_scope.Escape(result);
}

}  // namespace

v8::Local<v8::Value> CallScriptMethodWithArgs(v8::Isolate* isolate,
                                              v8::Local<v8::Object> object,
                                              const char* method_name,
                                              ScriptMethodArguments arguments) {
  return CallThroughCallbackScope(isolate, object, v8::Local<v8::Function>(),
                                  method_name, arguments);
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
