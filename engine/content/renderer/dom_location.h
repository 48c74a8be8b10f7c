// The page's `location`: the document URL's parts, and navigation from
// script (assign, replace, reload, setting href or hash, assigning to
// window.location) through the
// RendererFrame the context belongs to.
//
// Threading: the renderer main thread.
#ifndef ENGINE_CONTENT_RENDERER_DOM_LOCATION_H_
#define ENGINE_CONTENT_RENDERER_DOM_LOCATION_H_

#include "v8.h"

namespace engine {

// Defines window.location (not deletable; assigning a URL to it navigates as
// setting its href does) in `context`, a context of a RendererFrame's
// document.
void InstallLocation(v8::Local<v8::Context> context);

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_LOCATION_H_
