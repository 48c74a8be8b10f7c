// The fixed-shape emission functions, over the binding layer's emission.
#include "browser/api/handle_event_emission.h"

#include "common/converters/generic_value_converters.h"
#include "common/event_emission.h"
#include "engine/base/value_view.h"

namespace vornelle {

// Gives callers one plain signature for each argument shape and forwards every shape to
// EmitScriptEvent(), which takes the further arguments as a variable list. The handle, the integer
// and the boolean go through as they are, while a string view is copied first. A dictionary is
// converted to a script value, and a ScriptDictionary is unwrapped to its object. If either of
// these two gives no usable value, the result is false and no event is emitted.
v8::Local<v8::Value> EmitEventWithHandleArg(v8::Isolate* isolate,
                                            v8::Local<v8::Object> wrapper,
                                            std::string_view name,
                                            v8::Local<v8::Object> handle) {
  return EmitScriptEvent(isolate, wrapper, name, handle);
}

v8::Local<v8::Value> EmitEventWithHandleAndInt(v8::Isolate* isolate,
                                               v8::Local<v8::Object> wrapper,
                                               std::string_view name,
                                               v8::Local<v8::Object> handle,
                                               int32_t value) {
  return EmitScriptEvent(isolate, wrapper, name, handle, value);
}

v8::Local<v8::Value> EmitEventWithHandleAndString(v8::Isolate* isolate,
                                                  v8::Local<v8::Object> wrapper,
                                                  std::string_view name,
                                                  v8::Local<v8::Object> handle,
                                                  std::string_view value) {
  // The view is copied into a std::string, so the argument owns its characters for the length of
  // the call.
  return EmitScriptEvent(isolate, wrapper, name, handle, std::string(value));
}

v8::Local<v8::Value> EmitEventWithHandleAndBool(v8::Isolate* isolate,
                                                v8::Local<v8::Object> wrapper,
                                                std::string_view name,
                                                v8::Local<v8::Object> handle,
                                                bool value) {
  return EmitScriptEvent(isolate, wrapper, name, handle, value);
}

v8::Local<v8::Value> EmitEventWithHandleAndGenericValue(
    v8::Isolate* isolate,
    v8::Local<v8::Object> wrapper,
    std::string_view name,
    v8::Local<v8::Object> handle,
    const engine::GenericValue::Dict& value) {
  // The converted value is a temporary handle. The escapable scope frees it on return and lets
  // only the result out, so each way out must go through Escape(), and only once.
  v8::EscapableHandleScope scope(isolate);
  v8::Local<v8::Value> script_value;
  if (!ValueViewToScriptValue(isolate, engine::ValueView(value))
           .ToLocal(&script_value)) {
    return scope.Escape(v8::False(isolate));
  }
  return scope.Escape(
      EmitScriptEvent(isolate, wrapper, name, handle, script_value));
}

v8::Local<v8::Value> EmitEventWithHandleAndScriptDictionary(
    v8::Isolate* isolate,
    v8::Local<v8::Object> wrapper,
    std::string_view name,
    v8::Local<v8::Object> handle,
    const ScriptDictionary& value) {
  // A ScriptDictionary may hold no object; its empty handle would not be a valid argument for a
  // script call.
  if (value.object().IsEmpty())
    return v8::False(isolate);
  return EmitScriptEvent(isolate, wrapper, name, handle,
                         v8::Local<v8::Value>(value.object()));
}

}  // namespace vornelle
