// The preload-scripts module of renderers: readPreloadScripts() gives the
// runtime's bundles the application's preload scripts of the page, in run
// order, as [{path, source}] ({path, error} for one that cannot be read).
// Only the paths the main process named (RendererWebPreferences) are read.
#ifndef RENDERER_PRELOAD_SCRIPTS_MODULE_H_
#define RENDERER_PRELOAD_SCRIPTS_MODULE_H_

#include "v8.h"

namespace vornelle {

inline constexpr char kPreloadScriptsModuleName[] = "vornelle_preload_scripts";

void InitializePreloadScriptsModule(v8::Local<v8::Object> exports,
                                    v8::Local<v8::Value> module,
                                    v8::Local<v8::Context> context,
                                    void* priv);

}  // namespace vornelle

#endif  // RENDERER_PRELOAD_SCRIPTS_MODULE_H_
