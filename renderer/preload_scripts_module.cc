// The preload-scripts module.
#include "renderer/preload_scripts_module.h"

#include <string>
#include <string_view>
#include <tuple>

#include "common/archive/archive_cache.h"
#include "engine/base/file_util.h"
#include "engine/base/native_path.h"
#include "renderer/renderer_web_preferences.h"
#include "renderer/script_text.h"

namespace vornelle {
namespace {

// A preload script is source text; anything larger is no script.
constexpr size_t kMaxPreloadScriptSize = 64u * 1024 * 1024;

// Reads the preload script at `path`, which may lie inside the application's
// archive (a packed application's preload sits beside its main script).
bool ReadPreloadScript(const std::string& path, std::string* source) {
  const engine::NativePath native_path(path);
  engine::NativePath archive_path;
  engine::NativePath inner_path;
  if (!GetArchivePathOf(native_path, &archive_path, &inner_path, false)) {
    // Outside an archive the limit goes to the reader itself, so an oversized file is refused by
    // the read.
    return engine::ReadFileToString(native_path, source,
                                    kMaxPreloadScriptSize);
  }
  // This read takes no limit, so the size is compared once the text is in memory; exactly 64 MiB
  // still passes. When the comparison fails, `source` already holds the text, so callers must go
  // by the result.
  return ReadFileMaybeInArchive(native_path, source) &&
         source->size() <= kMaxPreloadScriptSize;
}

// Makes one entry for each configured path, in the order of `preload_paths`. A failed read becomes
// an `error` entry instead of an exception, so the scripts after it are still delivered.
void ReadPreloadScripts(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  const RendererWebPreferences& preferences = RendererWebPreferences::Get();
  v8::Local<v8::Array> scripts = v8::Array::New(isolate);
  uint32_t index = 0;
  for (const std::string& path : preferences.preload_paths) {
    v8::Local<v8::Object> entry = v8::Object::New(isolate);
    std::ignore = entry->Set(context, ScriptString(isolate, "path"),
                             ScriptString(isolate, path));
    // Declared inside the loop so that no text of the previous script can remain here.
    std::string source;
    if (ReadPreloadScript(path, &source)) {
      std::ignore = entry->Set(context, ScriptString(isolate, "source"),
                               ScriptString(isolate, source));
    } else {
      std::ignore =
          entry->Set(context, ScriptString(isolate, "error"),
                     ScriptString(isolate, "the file cannot be read"));
    }
    // The index advances for unreadable scripts too, so the array has no holes and entry n belongs
    // to path n.
    std::ignore = scripts->Set(context, index++, entry);
  }
  info.GetReturnValue().Set(scripts);
}

}  // namespace

void InitializePreloadScriptsModule(v8::Local<v8::Object> exports,
                                    v8::Local<v8::Value> module,
                                    v8::Local<v8::Context> context,
                                    void* priv) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Local<v8::Function> function;
  // If the function cannot be made, the exports are left without `readPreloadScripts`.
  if (v8::Function::New(context, &ReadPreloadScripts).ToLocal(&function)) {
    std::ignore = exports->Set(
        context, ScriptString(isolate, "readPreloadScripts"), function);
  }
}

}  // namespace vornelle
