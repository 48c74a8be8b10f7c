// The seam where the renderer's script modules of a page's runtime context
// (the context bridge, the page's message module, ...) are installed: each
// adds its installer once, and both renderer clients run every installer,
// in the order added, on each context they equip, before the runtime's
// bundle and the application's preload scripts run there.
#ifndef RENDERER_PRELOAD_REALM_INSTALLERS_H_
#define RENDERER_PRELOAD_REALM_INSTALLERS_H_

#include "v8.h"

namespace engine {
class RendererFrame;
}

namespace vornelle {

// `context` is entered; `runtime_object` is the object the runtime's bundle
// of that context receives (the sandboxed binding object, or Node's process
// object).
using PreloadRealmInstaller = void (*)(v8::Local<v8::Context> context,
                                       engine::RendererFrame* frame,
                                       v8::Local<v8::Object> runtime_object);

// Adds `installer` (an installer added twice runs once). Main thread, before
// the first page's context is made.
void AddPreloadRealmInstaller(PreloadRealmInstaller installer);

void RunPreloadRealmInstallers(v8::Local<v8::Context> context,
                               engine::RendererFrame* frame,
                               v8::Local<v8::Object> runtime_object);

}  // namespace vornelle

#endif  // RENDERER_PRELOAD_REALM_INSTALLERS_H_
