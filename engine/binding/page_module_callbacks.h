// PageModuleCallbacks: how import() and import.meta work in the engine's
// page contexts, kept where an embedder that owns the isolate's module
// callbacks finds them. V8 keeps one dynamic-import and one import-meta
// callback per isolate; an embedder that also runs Node on the isolate
// installs one dispatcher for every context, which asks these first for the
// contexts they own.
//
// The renderer installs them before it sets its isolate's callbacks; in a
// process whose embedder installs no dispatcher they are the isolate's own.
// Threading: installed once, read on any thread.
#ifndef ENGINE_BINDING_PAGE_MODULE_CALLBACKS_H_
#define ENGINE_BINDING_PAGE_MODULE_CALLBACKS_H_

#include "v8.h"

namespace engine {

struct PageModuleCallbacks {
  // Whether `context` is a page's, whose import() these answer.
  bool (*owns_context)(v8::Local<v8::Context> context) = nullptr;
  v8::HostImportModuleDynamicallyCallback import_module_dynamically = nullptr;
  // Fills import.meta of a page's module; false (nothing done) for a module
  // no page compiled.
  bool (*initialize_import_meta)(v8::Local<v8::Context> context,
                                 v8::Local<v8::Module> module,
                                 v8::Local<v8::Object> meta) = nullptr;
  // The import-meta callback the renderer sets on its isolate (the same
  // work in V8's form): an embedder's setter knows it as the pages', not
  // as some other library's.
  v8::HostInitializeImportMetaObjectCallback isolate_import_meta = nullptr;
};

// `callbacks` must outlive the process's isolates (a static); null removes
// them.
void SetPageModuleCallbacks(const PageModuleCallbacks* callbacks);
const PageModuleCallbacks* GetPageModuleCallbacks();

}  // namespace engine

#endif  // ENGINE_BINDING_PAGE_MODULE_CALLBACKS_H_
