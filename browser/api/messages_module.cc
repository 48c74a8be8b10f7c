/*
 * Lets script start the script half of the messages module: the function set on the exports takes
 * script's own require function, runs the bundle with it and hands back the bundle's result.
 */
#include "browser/api/messages_module.h"

#include <string>

#include "common/api/module_function.h"
#include "common/builtin_script.h"
#include "common/script_arguments.h"
#include "engine/binding/binding_converter.h"

namespace vornelle {

namespace {

constexpr char kScriptBundleName[] = "main_messages";

v8::Local<v8::Value> CreateMessagesModule(ScriptArguments* arguments) {
  v8::Isolate* isolate = arguments->isolate();
  v8::Local<v8::Value> require = arguments->PeekNext();
  // The empty check comes first, because IsFunction() may not be called on an empty handle.
  if (require.IsEmpty() || !require->IsFunction()) {
    arguments->ThrowTypeErrorWithMessage(
        "The first argument (require) must be a function");
    return v8::Undefined(isolate);
  }
  // The parameter names and their values are matched by position.
  return RunBundleForScript(arguments, kScriptBundleName, {"require"},
                            {require}, "The messages module's script failed");
}

}  // namespace

void AddMessagesScriptModule(v8::Local<v8::Context> context,
                             v8::Local<v8::Object> exports) {
  SetModuleFunction(context, exports, "createMessagesModule",
                    &CreateMessagesModule);
}

}  // namespace vornelle
