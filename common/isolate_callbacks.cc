// Isolate callbacks of Node environments.
#include "common/isolate_callbacks.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>

#include "common/crash_keys.h"
#include "common/process_kind.h"
#include "engine/base/logging.h"
#include "engine/binding/page_module_callbacks.h"
#include "node.h"

namespace vornelle {

namespace {

// V8's own setters in libnode, by their mangled names.
constexpr char kV8SetImportModuleDynamicallySymbol[] =
    "_ZN2v87Isolate38SetHostImportModuleDynamicallyCallbackEPFNS_10MaybeLocal"
    "INS_7PromiseEEENS_5LocalINS_7ContextEEENS4_INS_4DataEEENS4_INS_5ValueEEE"
    "NS4_INS_6StringEEENS4_INS_10FixedArrayEEEE";
constexpr char kV8SetInitializeImportMetaSymbol[] =
    "_ZN2v87Isolate41SetHostInitializeImportMetaObjectCallbackEPFvNS_5Local"
    "INS_7ContextEEENS1_INS_6ModuleEEENS1_INS_6ObjectEEEE";

// Node's callbacks, kept as Node installs them (the same functions on every
// isolate and thread).
std::atomic<v8::HostImportModuleDynamicallyCallback>
    g_node_import_module_dynamically{nullptr};
std::atomic<v8::HostInitializeImportMetaObjectCallback>
    g_node_initialize_import_meta{nullptr};

}  // namespace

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
  // A page's context imports as pages do (the engine's module map), even
  // when Node runs in it.
  const engine::PageModuleCallbacks* page = engine::GetPageModuleCallbacks();
  if (page && page->owns_context(context)) {
    return page->import_module_dynamically(context, host_defined_options,
                                           resource_name, specifier,
                                           import_assertions);
  }
  v8::HostImportModuleDynamicallyCallback node_import =
      g_node_import_module_dynamically.load(std::memory_order_relaxed);
  if (node_import && IsNodeContext(context)) {
    return node_import(context, host_defined_options, resource_name, specifier,
                       import_assertions);
  }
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
  // A page's modules get theirs from the engine; Node knows only the modules
  // it compiled, all of them in its contexts; elsewhere import.meta stays an
  // empty object.
  const engine::PageModuleCallbacks* page = engine::GetPageModuleCallbacks();
  if (page && page->initialize_import_meta(context, module, meta))
    return;
  v8::HostInitializeImportMetaObjectCallback node_meta =
      g_node_initialize_import_meta.load(std::memory_order_relaxed);
  if (node_meta && IsNodeContext(context))
    node_meta(context, module, meta);
}

bool HasNodeModuleCallbacks() {
  return g_node_import_module_dynamically.load(std::memory_order_relaxed) &&
         g_node_initialize_import_meta.load(std::memory_order_relaxed);
}

}  // namespace vornelle

// V8 keeps one dynamic-import and one import-meta callback per isolate and has
// no way to read them back, while Node installs its own (which reach its ES
// module loader) from its bootstrap, inside libnode. The runtime needs both:
// Node's for Node's contexts, its own refusal for every other context. So the
// executable defines V8's two setters itself: the dynamic linker binds
// libnode's own calls to these definitions (libnode is not linked
// symbolically), which keep the callback Node asked for and install the
// runtime's dispatcher in its place through V8's own setter (the engine's
// page callbacks, which a renderer sets too, are known by the slot they sit
// in and never kept as Node's). Without the next
// definition (a libnode that binds its calls to itself) Node's callback is
// never kept, and its contexts refuse import() like every other.
namespace v8 {

void Isolate::SetHostImportModuleDynamicallyCallback(
    HostImportModuleDynamicallyCallback callback) {
  using Setter = void (*)(Isolate*, HostImportModuleDynamicallyCallback);
  static const Setter v8_setter = reinterpret_cast<Setter>(
      dlsym(RTLD_NEXT, vornelle::kV8SetImportModuleDynamicallySymbol));
  const engine::PageModuleCallbacks* page = engine::GetPageModuleCallbacks();
  if (callback != &vornelle::ImportModuleDynamically && callback &&
      !(page && callback == page->import_module_dynamically)) {
    vornelle::g_node_import_module_dynamically.store(callback,
                                                     std::memory_order_relaxed);
  }
  if (!v8_setter) {
    LOG(ERROR) << "V8's module callback setter is missing: "
               << vornelle::kV8SetImportModuleDynamicallySymbol;
    return;
  }
  v8_setter(this, &vornelle::ImportModuleDynamically);
}

void Isolate::SetHostInitializeImportMetaObjectCallback(
    HostInitializeImportMetaObjectCallback callback) {
  using Setter = void (*)(Isolate*, HostInitializeImportMetaObjectCallback);
  static const Setter v8_setter = reinterpret_cast<Setter>(
      dlsym(RTLD_NEXT, vornelle::kV8SetInitializeImportMetaSymbol));
  const engine::PageModuleCallbacks* page = engine::GetPageModuleCallbacks();
  if (callback != &vornelle::InitializeImportMeta && callback &&
      !(page && callback == page->isolate_import_meta)) {
    vornelle::g_node_initialize_import_meta.store(callback,
                                                  std::memory_order_relaxed);
  }
  if (!v8_setter) {
    LOG(ERROR) << "V8's module callback setter is missing: "
               << vornelle::kV8SetInitializeImportMetaSymbol;
    return;
  }
  v8_setter(this, &vornelle::InitializeImportMeta);
}

}  // namespace v8
