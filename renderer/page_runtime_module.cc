// The page-runtime module.
#include "renderer/page_runtime_module.h"

#include <string>

#include "common/api/module_function.h"
#include "common/builtin_script.h"
#include "common/script_arguments.h"

namespace vornelle {
namespace {

// Gives scripts one function that checks its first argument and then runs the page runtime's
// bundle, with that argument bound to the bundle's parameter `page`. The initializer puts the
// function on the module's exports. A missing or non-object argument throws a TypeError and
// returns undefined before the bundle is reached.
v8::Local<v8::Value> CreatePageRuntime(ScriptArguments* arguments) {
  v8::Isolate* isolate = arguments->isolate();
  v8::Local<v8::Value> page = arguments->PeekNext();
  if (page.IsEmpty() || !page->IsObject()) {
    arguments->ThrowTypeErrorWithMessage(
        "The first argument (page) must be an object");
    return v8::Undefined(isolate);
  }
  return RunBundleForScript(arguments, kPageRuntimeBundleName, {"page"},
                            {page}, "The page runtime's script failed");
}

}  // namespace

void InitializePageRuntimeModule(v8::Local<v8::Object> exports,
                                 v8::Local<v8::Value> module,
                                 v8::Local<v8::Context> context,
                                 void* priv) {
  SetModuleFunction(context, exports, "createPageRuntime", &CreatePageRuntime);
}

}  // namespace vornelle
