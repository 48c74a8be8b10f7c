// The emission functions of the main process's script-facing objects: each
// calls the wrapper's emit method with the event name, one object handle
// (the event object, or an object the event announces) and a fixed shape of
// further arguments.
#ifndef BROWSER_API_HANDLE_EVENT_EMISSION_H_
#define BROWSER_API_HANDLE_EVENT_EMISSION_H_

#include <cstdint>
#include <string_view>

#include "browser/api/script_dictionary.h"
#include "engine/base/values.h"
#include "v8.h"

namespace vornelle {

// Each returns what emit returned, or the value false when nothing was called:
// no Node environment, the method threw, or an argument could not be made (see
// CallScriptMethodWithArgs()). A caller that passes an event object reads its
// default-prevented flag afterwards; these functions do not look at it.
// The isolate's thread.
v8::Local<v8::Value> EmitEventWithHandleArg(v8::Isolate* isolate,
                                            v8::Local<v8::Object> wrapper,
                                            std::string_view name,
                                            v8::Local<v8::Object> handle);
v8::Local<v8::Value> EmitEventWithHandleAndInt(v8::Isolate* isolate,
                                               v8::Local<v8::Object> wrapper,
                                               std::string_view name,
                                               v8::Local<v8::Object> handle,
                                               int32_t value);
v8::Local<v8::Value> EmitEventWithHandleAndString(v8::Isolate* isolate,
                                                  v8::Local<v8::Object> wrapper,
                                                  std::string_view name,
                                                  v8::Local<v8::Object> handle,
                                                  std::string_view value);
v8::Local<v8::Value> EmitEventWithHandleAndBool(v8::Isolate* isolate,
                                                v8::Local<v8::Object> wrapper,
                                                std::string_view name,
                                                v8::Local<v8::Object> handle,
                                                bool value);
// The dictionary becomes a plain script object.
v8::Local<v8::Value> EmitEventWithHandleAndGenericValue(
    v8::Isolate* isolate,
    v8::Local<v8::Object> wrapper,
    std::string_view name,
    v8::Local<v8::Object> handle,
    const engine::GenericValue::Dict& value);
v8::Local<v8::Value> EmitEventWithHandleAndScriptDictionary(
    v8::Isolate* isolate,
    v8::Local<v8::Object> wrapper,
    std::string_view name,
    v8::Local<v8::Object> handle,
    const ScriptDictionary& value);

}  // namespace vornelle

#endif  // BROWSER_API_HANDLE_EVENT_EMISSION_H_
