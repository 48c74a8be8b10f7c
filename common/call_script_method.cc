// Native-to-script method calls through Node's callback scope.
#include "common/call_script_method.h"

#include "common/process_aware_microtasks_scope.h"
#include "node.h"

namespace vornelle {

v8::Local<v8::Value> CallScriptMethodWithArgs(v8::Isolate* isolate,
                                              v8::Local<v8::Object> object,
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
    node::CallbackScope callback_scope(isolate, v8::Object::New(isolate),
                                       {0, 0});
    ProcessAwareMicrotasksScope microtasks_scope(
        creation, true, v8::MicrotasksScope::kRunMicrotasks);
    if (!node::MakeCallback(isolate, object, method_name, arguments.count,
                            arguments.values, {0, 0})
             .ToLocal(&result)) {
      result = v8::False(isolate);
    }
  }
  return handle_scope.Escape(result);
}

}  // namespace vornelle
