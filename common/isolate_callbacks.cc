// Isolate callbacks of Node environments.
#include "common/isolate_callbacks.h"

#include <cstdlib>

#include "common/crash_keys.h"
#include "common/process_kind.h"
#include "engine/base/logging.h"
#include "node.h"

namespace vornelle {

bool IsNodeContext(v8::Local<v8::Context> context) {
  return !context.IsEmpty() && node::GetCurrentEnvironment(context) != nullptr;
}

void OnFatalError(const char* location, const char* message) {
  LOG(ERROR) << "Fatal script error: " << (location ? location : "") << " "
             << (message ? message : "");
  SetCrashKey("script-fatal-error-message", message ? message : "");
  SetCrashKey("script-fatal-error-location", location ? location : "");
  std::abort();
}

void OnOutOfMemory(const char* location, bool is_heap_oom) {
  LOG(ERROR) << "Out of memory: " << (location ? location : "")
             << (location ? " " : "")
             << (is_heap_oom ? "the script heap cannot grow any further"
                             : "a script engine allocation failed");
  SetCrashKey("script-oom-is-heap-exhausted", is_heap_oom ? "true" : "false");
  if (location)
    SetCrashKey("script-oom-location", location);
  std::abort();
}

bool AllowWasmCodeGeneration(v8::Local<v8::Context> context,
                             v8::Local<v8::String> source) {
  if (IsNodeContext(context))
    return node::AllowWasmCodeGenerationCallback(context, source);
  // Pages of a renderer are the engine's to decide; no engine page context
  // exists in these processes, so a foreign context gets no code generation.
  return false;
}

v8::ModifyCodeGenerationFromStringsResult ModifyCodeGenerationFromStrings(
    v8::Local<v8::Context> context,
    v8::Local<v8::Value> source,
    bool is_code_like) {
  // V8 asks only for contexts that forbid code generation from strings;
  // Node leaves its contexts' permission as it is, and a context outside
  // Node stays forbidden.
  return {context->IsCodeGenerationFromStringsAllowed(), {}};
}

v8::MaybeLocal<v8::Promise> ImportModuleDynamically(
    v8::Local<v8::Context> context,
    v8::Local<v8::Data> host_defined_options,
    v8::Local<v8::Value> resource_name,
    v8::Local<v8::String> specifier,
    v8::Local<v8::FixedArray> import_assertions) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::EscapableHandleScope scope(isolate);
  v8::Local<v8::Promise::Resolver> resolver;
  if (!v8::Promise::Resolver::New(context).ToLocal(&resolver))
    return {};
  if (resolver
          ->Reject(context,
                   v8::Exception::TypeError(v8::String::NewFromUtf8Literal(
                       isolate, kDynamicImportUnavailable)))
          .IsNothing()) {
    return {};
  }
  return scope.Escape(resolver->GetPromise());
}

void InitializeImportMeta(v8::Local<v8::Context> context,
                          v8::Local<v8::Module> module,
                          v8::Local<v8::Object> meta) {
  // No module of these environments is loaded by Node (see
  // ImportModuleDynamically): import.meta stays an empty object.
}

}  // namespace vornelle
