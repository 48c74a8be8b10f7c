// The renderer's crash-parameter module.
#include "renderer/renderer_crash_keys_module.h"

#include <map>
#include <string>
#include <tuple>

#include "common/api/module_function.h"
#include "common/crash_keys.h"
#include "engine/binding/binding_converter.h"

namespace vornelle {
namespace {

// Lets script of a renderer read and change the process's crash keys, which stay in the shared
// crash-key store rather than in this module. The initialiser at the end puts three functions on
// the exports object, and each call goes straight to that store. Clearing and reading both start
// from a fresh copy of the keys, so neither depends on what an earlier call saw.
void SetCrashParameter(const std::string& key, const std::string& value) {
  SetCrashKey(key, value);
}

void ClearCrashParameter(const std::string& key) {
  // An empty key is left out of reports and of getCrashParameters().
  std::map<std::string, std::string> keys;
  GetCrashKeys(&keys);
  if (keys.count(key))
    SetCrashKey(key, "");
}

v8::Local<v8::Value> GetCrashParameters(v8::Isolate* isolate) {
  std::map<std::string, std::string> keys;
  GetCrashKeys(&keys);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> object = v8::Object::New(isolate);
  for (const auto& [name, value] : keys) {
    v8::Local<v8::String> name_text;
    v8::Local<v8::String> value_text;
    if (engine::StringToScript(isolate, name).ToLocal(&name_text) &&
        engine::StringToScript(isolate, value).ToLocal(&value_text)) {
      // CreateDataProperty defines an own property and runs no setter, so a key named __proto__
      // comes back as plain data instead of changing the object's prototype. A key whose name or
      // value does not convert is left out and the rest still follow.
      std::ignore = object->CreateDataProperty(context, name_text, value_text);
    }
  }
  return object;
}

}  // namespace

void InitializeRendererCrashKeysModule(v8::Local<v8::Object> exports,
                                       v8::Local<v8::Value> module,
                                       v8::Local<v8::Context> context,
                                       void* priv) {
  SetModuleFunction(context, exports, "setCrashParameter", &SetCrashParameter);
  SetModuleFunction(context, exports, "clearCrashParameter",
                    &ClearCrashParameter);
  SetModuleFunction(context, exports, "getCrashParameters",
                    &GetCrashParameters);
}

}  // namespace vornelle
