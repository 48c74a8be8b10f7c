// The net module's functions.
#include "browser/api/net_module.h"

#include <optional>
#include <string>
#include <vector>

#include "browser/api/js_url_loader.h"
#include "common/api/module_function.h"
#include "common/builtin_script.h"
#include "common/script_arguments.h"
#include "engine/binding/binding_converter.h"
#include "engine/content/common/canonical_url.h"
#include "engine/net/http_token.h"
#include "engine/net/service/local_url_loader_factories.h"
#include "js2c/bundle_registry.h"

namespace vornelle {

namespace {

constexpr char kScriptBundleName[] = "net";

// The engine has no network-change notifier yet: without one the machine
// counts as online.
bool IsOnline() {
  return true;
}

bool IsValidHeaderName(const std::string& name) {
  return engine::IsValidHeaderName(name);
}

bool IsValidHeaderValue(const std::string& value) {
  return engine::IsValidHeaderValue(value);
}

std::string FileUrlToPath(const std::string& url, ScriptArguments* arguments) {
  std::optional<engine::NativePath> path =
      engine::FilePathFromFileUrl(engine::CanonicalUrl(url));
  if (!path) {
    arguments->ThrowErrorWithMessage(
        "The URL is no file URL of a local path: " + url);
    return std::string();
  }
  return path->value();
}

v8::Local<v8::Value> CreateScriptModule(ScriptArguments* arguments) {
  v8::Isolate* isolate = arguments->isolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Value> require = arguments->PeekNext();
  if (require.IsEmpty() || !require->IsFunction()) {
    arguments->ThrowTypeErrorWithMessage(
        "The first argument (require) must be a function");
    return v8::Undefined(isolate);
  }
  v8::Local<v8::Object> binding = arguments->GetHolder();
  v8::Local<v8::Value> result;
  if (!CompileAndCallBuiltinScript(
           context, std::string(kBundleIdPrefix) + kScriptBundleName,
           {engine::InternalizedStringToScript(isolate, "binding"),
            engine::InternalizedStringToScript(isolate, "require")},
           {binding, require})
           .ToLocal(&result)) {
    arguments->ThrowErrorWithMessage("The net module's script failed");
    return v8::Undefined(isolate);
  }
  return result;
}

}  // namespace

void InitializeNetModule(v8::Local<v8::Object> exports,
                         v8::Local<v8::Value> module,
                         v8::Local<v8::Context> context,
                         void* priv) {
  SetModuleFunction(context, exports, "isOnline", &IsOnline);
  SetModuleFunction(context, exports, "isValidHeaderName", &IsValidHeaderName);
  SetModuleFunction(context, exports, "isValidHeaderValue",
                    &IsValidHeaderValue);
  SetModuleFunction(context, exports, "createLoader",
                    &JsUrlLoader::CreateFromScript);
  SetModuleFunction(context, exports, "fileUrlToPath", &FileUrlToPath);
  SetModuleFunction(context, exports, "createScriptModule",
                    &CreateScriptModule);
}

}  // namespace vornelle
