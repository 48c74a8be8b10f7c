// The page-runtime module: createPageRuntime(page) runs the shared script of
// require('vornelle') in pages (lib/common/page_runtime.js) in the caller's
// context and returns what it makes. The renderer's bundles are its only
// callers; `page` carries what differs between them (how native modules are
// reached, whether the page has context isolation).
#ifndef RENDERER_PAGE_RUNTIME_MODULE_H_
#define RENDERER_PAGE_RUNTIME_MODULE_H_

#include "v8.h"

namespace vornelle {

inline constexpr char kPageRuntimeModuleName[] = "vornelle_page_runtime";
inline constexpr char kPageRuntimeBundleName[] = "page_runtime";

void InitializePageRuntimeModule(v8::Local<v8::Object> exports,
                                 v8::Local<v8::Value> module,
                                 v8::Local<v8::Context> context,
                                 void* priv);

}  // namespace vornelle

#endif  // RENDERER_PAGE_RUNTIME_MODULE_H_
