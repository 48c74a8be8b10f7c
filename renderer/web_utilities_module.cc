// The renderer's web utilities module.
#include "renderer/web_utilities_module.h"

#include <optional>
#include <string>

#include "common/api/module_function.h"
#include "common/script_arguments.h"
#include "engine/content/renderer/dom_fetch.h"
#include "renderer/script_text.h"

namespace vornelle {
namespace {

// Puts pathForFile on the module's exports and answers its calls by asking the engine for the
// file's path. On either failure an exception is thrown first, and the empty string returned after
// it only fills the return type.
v8::Local<v8::Value> PathForFile(v8::Isolate* isolate,
                                 ScriptArguments* arguments) {
  v8::Local<v8::Value> value = arguments->PeekNext();
  if (value.IsEmpty()) {
    arguments->ThrowArgumentError();
    return v8::String::Empty(isolate);
  }
  std::optional<std::string> path = engine::DomFilePathOf(isolate, value);
  // Only a missing optional is an error; a present but empty path passes this test and is returned
  // as "".
  if (!path) {
    ThrowTypeError(isolate, kNotAFileError);
    return v8::String::Empty(isolate);
  }
  return ScriptString(isolate, *path);
}

}  // namespace

void InitializeWebUtilitiesModule(v8::Local<v8::Object> exports,
                                  v8::Local<v8::Value> module,
                                  v8::Local<v8::Context> context,
                                  void* priv) {
  SetModuleFunction(context, exports, "pathForFile", &PathForFile);
}

}  // namespace vornelle
