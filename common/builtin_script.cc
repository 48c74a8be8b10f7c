// Embedded bundles compiled as functions.
#include "common/builtin_script.h"

#include <string>
#include <tuple>

#include "engine/base/logging.h"
#include "js2c/bundle_registry.h"

namespace vornelle {

v8::MaybeLocal<v8::Value> CompileAndCallBuiltinScript(
    v8::Local<v8::Context> context,
    std::string_view bundle_id,
    const std::vector<v8::Local<v8::String>>& parameter_names,
    const std::vector<v8::Local<v8::Value>>& arguments) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::EscapableHandleScope scope(isolate);
  v8::TryCatch try_catch(isolate);

  const EmbeddedBundle* bundle = BundleRegistry::Get().Find(bundle_id);
  v8::Local<v8::String> source_text;
  v8::Local<v8::String> resource_name;
  v8::Local<v8::Function> function;
  if (bundle && bundle->NewSourceString(isolate).ToLocal(&source_text) &&
      v8::String::NewFromUtf8(isolate, bundle_id.data(),
                              v8::NewStringType::kNormal,
                              static_cast<int>(bundle_id.size()))
          .ToLocal(&resource_name)) {
    v8::ScriptOrigin origin(isolate, resource_name);
    v8::ScriptCompiler::Source source(source_text, origin);
    std::ignore =
        v8::ScriptCompiler::CompileFunction(
            context, &source, parameter_names.size(),
            const_cast<v8::Local<v8::String>*>(parameter_names.data()), 0,
            nullptr)
            .ToLocal(&function);
  }
  if (function.IsEmpty()) {
    LOG(ERROR) << "Cannot compile the embedded script bundle (missing or "
                  "broken): "
               << bundle_id << ".";
    return {};
  }

  v8::Local<v8::Value> result;
  if (!function
           ->Call(context, v8::Undefined(isolate),
                  static_cast<int>(arguments.size()),
                  const_cast<v8::Local<v8::Value>*>(arguments.data()))
           .ToLocal(&result) ||
      try_catch.HasCaught()) {
    // Stopped on purpose (the script ended the process with process.exit):
    // nothing went wrong.
    if (try_catch.HasTerminated())
      return {};
    std::string description = "(no description)";
    v8::Local<v8::Message> message = try_catch.Message();
    if (!message.IsEmpty()) {
      v8::String::Utf8Value text(isolate, message->Get());
      if (*text)
        description.assign(*text, text.length());
    }
    LOG(ERROR) << "The embedded script bundle threw while it ran: " << bundle_id
               << " -- " << description;
    return {};
  }
  return scope.Escape(result);
}

}  // namespace vornelle
