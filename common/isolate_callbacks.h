// The runtime's callbacks on an isolate that runs Node: fatal conditions,
// code generation checks and the module-loading hooks.
#ifndef COMMON_ISOLATE_CALLBACKS_H_
#define COMMON_ISOLATE_CALLBACKS_H_

#include "v8.h"

namespace vornelle {

// Whether `context` belongs to a Node environment.
bool IsNodeContext(v8::Local<v8::Context> context);

// Log, record crash keys and end the process with a crash. Never return.
[[noreturn]] void OnFatalError(const char* location, const char* message);
[[noreturn]] void OnOutOfMemory(const char* location, bool is_heap_oom);

bool AllowWasmCodeGeneration(v8::Local<v8::Context> context,
                             v8::Local<v8::String> source);
v8::ModifyCodeGenerationFromStringsResult ModifyCodeGenerationFromStrings(
    v8::Local<v8::Context> context,
    v8::Local<v8::Value> source,
    bool is_code_like);

// Node 18 keeps its own module-loading hooks private and the runtime's
// environments do not register Node's ES module loader, so no context of
// these processes can load modules dynamically: import() gives a promise
// rejected with a TypeError that says so (never an empty result without an
// exception, which V8 cannot turn into a rejection).
v8::MaybeLocal<v8::Promise> ImportModuleDynamically(
    v8::Local<v8::Context> context,
    v8::Local<v8::Data> host_defined_options,
    v8::Local<v8::Value> resource_name,
    v8::Local<v8::String> specifier,
    v8::Local<v8::FixedArray> import_assertions);
void InitializeImportMeta(v8::Local<v8::Context> context,
                          v8::Local<v8::Module> module,
                          v8::Local<v8::Object> meta);

// The message of the TypeError ImportModuleDynamically rejects with.
inline constexpr char kDynamicImportUnavailable[] =
    "import() is not available in this context; use require()";

}  // namespace vornelle

#endif  // COMMON_ISOLATE_CALLBACKS_H_
