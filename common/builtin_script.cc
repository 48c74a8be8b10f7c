// Embedded bundles compiled as functions.
#include "common/builtin_script.h"

#include <span>
#include <string>
#include <tuple>

#include "common/script_arguments.h"
#include "engine/base/logging.h"
#include "engine/binding/binding_converter.h"
#include "js2c/bundle_registry.h"
#include "js2c/embedded_bundle_table.h"

namespace vornelle {

namespace {

// Whether `names` are the parameters the bundles' code caches were made for.
bool HasBundleParameters(v8::Isolate* isolate,
                         const std::vector<v8::Local<v8::String>>& names) {
  // The count is compared first, so the loop below can index kBundleParameterNames by the position
  // in `names`.
  if (names.size() != kBundleParameterCount)
    return false;
  for (size_t i = 0; i < names.size(); ++i) {
    v8::String::Utf8Value name(isolate, names[i]);
    // The pointer is null when the string could not be converted; that counts as a mismatch and
    // must be tested before a view is built on it.
    if (!*name || std::string_view(*name, name.length()) !=
                      std::string_view(kBundleParameterNames[i]))
      return false;
  }
  return true;
}

}  // namespace

// Finds the bundle, compiles it with or without its code cache, then calls it. Each failure ends
// in a log line and an empty handle, so callers have only that one case to test.
v8::MaybeLocal<v8::Value> CompileAndCallBuiltinScript(
    v8::Local<v8::Context> context,
    std::string_view bundle_id,
    const std::vector<v8::Local<v8::String>>& parameter_names,
    const std::vector<v8::Local<v8::Value>>& arguments) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::EscapableHandleScope scope(isolate);
  // Covers both the compile and the call: an exception from either stays here and is dropped when
  // the function returns, instead of reaching the script that called in.
  v8::TryCatch try_catch(isolate);

  const EmbeddedBundle* bundle = BundleRegistry::Get().Find(bundle_id);
  v8::Local<v8::String> source_text;
  v8::Local<v8::String> resource_name;
  v8::Local<v8::Function> function;
  // The steps stop at the first failure and leave `function` empty, so a missing bundle, a failed
  // string and a compile error all meet in the one check after this block.
  if (bundle && bundle->NewSourceString(isolate).ToLocal(&source_text) &&
      v8::String::NewFromUtf8(isolate, bundle_id.data(),
                              v8::NewStringType::kNormal,
                              static_cast<int>(bundle_id.size()))
          .ToLocal(&resource_name)) {
    v8::ScriptOrigin origin(isolate, resource_name);
    // The build's cache holds the bundle function with every inner function
    // compiled: V8 takes it instead of parsing, after checking it against its
    // own version, flags and the source; a cache it refuses leaves an
    // ordinary compile. It was made for the bundles' fixed parameters only.
    const std::span<const uint8_t> code_cache = bundle->code_cache();
    // Other parameter names or another order only cost the cache: the bundle is then compiled from
    // its text.
    const bool use_cache =
        !code_cache.empty() && HasBundleParameters(isolate, parameter_names);
    // The source object owns the CachedData and deletes it; BufferNotOwned keeps it from freeing
    // the bytes, which belong to the bundle.
    v8::ScriptCompiler::Source source(
        source_text, origin,
        use_cache ? new v8::ScriptCompiler::CachedData(
                        code_cache.data(), static_cast<int>(code_cache.size()),
                        v8::ScriptCompiler::CachedData::BufferNotOwned)
                  : nullptr);
    std::ignore =
        v8::ScriptCompiler::CompileFunction(
            context, &source, parameter_names.size(),
            const_cast<v8::Local<v8::String>*>(parameter_names.data()), 0,
            nullptr,
            use_cache ? v8::ScriptCompiler::kConsumeCodeCache
                      : v8::ScriptCompiler::kNoCompileOptions)
            .ToLocal(&function);
    // V8 sets `rejected` while compiling, so it can be read only now. The cached data exists only
    // when use_cache is true.
    if (use_cache && source.GetCachedData()->rejected) {
      VLOG(1) << "V8 refused the code cache of " << bundle_id
              << " (another V8 or other flags); compiled it from its text.";
    }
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
    // Kept when there is no message or its text cannot be converted.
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
  // Moves the result into the caller's handle scope; the other handles made here end with this
  // one.
  return scope.Escape(result);
}

// Names and values are matched by position: the first name is bound to the first value.
v8::Local<v8::Value> RunBundleForScript(
    ScriptArguments* arguments,
    std::string_view bundle_name,
    const std::vector<std::string_view>& parameter_names,
    const std::vector<v8::Local<v8::Value>>& values,
    std::string_view failure_message) {
  v8::Isolate* isolate = arguments->isolate();
  std::vector<v8::Local<v8::String>> names;
  names.reserve(parameter_names.size());
  for (std::string_view name : parameter_names)
    names.push_back(engine::InternalizedStringToScript(isolate, name));
  v8::Local<v8::Value> result;
  // The joined id is a temporary that lives until the whole condition is evaluated, so the string
  // view passed on stays valid throughout the call.
  if (!CompileAndCallBuiltinScript(isolate->GetCurrentContext(),
                                   std::string(kBundleIdPrefix) +
                                       std::string(bundle_name),
                                   names, values)
           .ToLocal(&result)) {
    // The script's own exception was logged and dropped by the callee, so the calling script sees
    // this new error instead.
    arguments->ThrowErrorWithMessage(failure_message);
    return v8::Undefined(isolate);
  }
  return result;
}

}  // namespace vornelle
