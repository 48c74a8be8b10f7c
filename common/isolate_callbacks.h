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

// The isolate's module-loading hooks. In a page's context they are the
// engine's (engine/binding/page_module_callbacks.h: the document's module
// map), even where Node runs too; in a context of a Node environment they
// are Node's own (its ES module loader: import() and import.meta work as in
// Node); in any other context import() gives a promise rejected with a
// TypeError that says it is unavailable (never an empty result without an
// exception, which V8 cannot turn into a rejection) and import.meta stays an
// empty object. Node's callbacks are kept as Node installs them on an isolate
// (see the definitions of V8's setters in isolate_callbacks.cc); installing
// these is always safe, before or after Node's.
v8::MaybeLocal<v8::Promise> ImportModuleDynamically(
    v8::Local<v8::Context> context,
    v8::Local<v8::Data> host_defined_options,
    v8::Local<v8::Value> resource_name,
    v8::Local<v8::String> specifier,
    v8::Local<v8::FixedArray> import_assertions);
void InitializeImportMeta(v8::Local<v8::Context> context,
                          v8::Local<v8::Module> module,
                          v8::Local<v8::Object> meta);

// Whether Node's two module callbacks have been kept (Node installs them when
// an environment of the process loads).
bool HasNodeModuleCallbacks();

// The message of the TypeError ImportModuleDynamically rejects with outside
// Node's contexts.
inline constexpr char kDynamicImportUnavailable[] =
    "import() is not available in this context; use require()";

}  // namespace vornelle

#endif  // COMMON_ISOLATE_CALLBACKS_H_
