// The environment-variables module's three functions.
#include "common/api/environment_module.h"

#include <optional>
#include <string>

#include "common/api/module_function.h"
#include "engine/base/environment.h"

namespace vornelle {

namespace {

// Publishes three script functions that read, test and write variables of the current process. The
// initialiser binds each name to a small native function, which hands its converted arguments to
// ProcessEnvironment and keeps no state of its own.
constexpr char kGetName[] = "getEnv";
constexpr char kHasName[] = "hasEnv";
constexpr char kSetName[] = "setEnv";
static_assert(sizeof(kGetName) - 1 == 6 && sizeof(kHasName) - 1 == 6 &&
              sizeof(kSetName) - 1 == 6);

v8::Local<v8::Value> ReadEnvironmentVariable(v8::Isolate* isolate,
                                             const std::string& name) {
  std::optional<std::string> value = engine::ProcessEnvironment::Get(name);
  v8::Local<v8::String> text;
  // An unset variable and a value that cannot become a script string both give null. A variable
  // set to "" is present, so it passes this test and returns an empty string.
  if (!value || !engine::StringToScript(isolate, *value).ToLocal(&text))
    return v8::Null(isolate);
  return text;
}

bool TestEnvironmentVariable(const std::string& name) {
  return engine::ProcessEnvironment::Has(name);
}

// A refused write reaches script as false, not as an exception.
bool WriteEnvironmentVariable(const std::string& name,
                              const std::string& value) {
  return engine::ProcessEnvironment::Set(name, value);
}

}  // namespace

void InitializeEnvironmentModule(v8::Local<v8::Object> exports,
                                 v8::Local<v8::Value> module,
                                 v8::Local<v8::Context> context,
                                 void* priv) {
  v8::HandleScope scope(context->GetIsolate());
  SetModuleFunction(context, exports, kGetName, &ReadEnvironmentVariable);
  SetModuleFunction(context, exports, kHasName, &TestEnvironmentVariable);
  SetModuleFunction(context, exports, kSetName, &WriteEnvironmentVariable);
}

}  // namespace vornelle
