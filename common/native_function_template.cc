// The runtime dispatchers' microtasks scope.
#include "common/native_function_template.h"

namespace vornelle {

// Opens the call's microtasks scope on the receiver's creation context, or on the isolate's
// current context when the receiver is no object or has none; without either, no scope is opened.
ScriptDispatchPolicy::CallScope::CallScope(Cursor& arguments) {
  v8::Isolate* isolate = arguments.isolate();
  v8::Local<v8::Value> receiver = arguments.GetThis();
  v8::Local<v8::Context> context;
  if (receiver->IsObject())
    context = receiver.As<v8::Object>()->GetCreationContext().FromMaybe(
        v8::Local<v8::Context>());
  if (context.IsEmpty())
    context = isolate->GetCurrentContext();
  if (!context.IsEmpty())
    scope_.emplace(context, true, v8::MicrotasksScope::kRunMicrotasks);
}

}  // namespace vornelle
