// The document model's interfaces of a page's coming and going:
// PageTransitionEvent (persisted; the event of pageshow and pagehide) with
// its constructor, BeforeUnloadEvent (returnValue: a text that is not empty
// asks to stay, as preventDefault does; script cannot construct one), and
// the note a frame takes when its window gets a beforeunload listener.
//
// Threading: the renderer main thread; templates belong to one isolate.
#ifndef ENGINE_CONTENT_RENDERER_DOM_LIFECYCLE_BINDINGS_H_
#define ENGINE_CONTENT_RENDERER_DOM_LIFECYCLE_BINDINGS_H_

#include <string>

#include "v8.h"

namespace engine {

class DomEvent;

// The two event interfaces, inheriting from `event`.
v8::Local<v8::FunctionTemplate> MakePageTransitionEventTemplate(
    v8::Isolate* isolate,
    v8::Local<v8::FunctionTemplate> event);
v8::Local<v8::FunctionTemplate> MakeBeforeUnloadEventTemplate(
    v8::Isolate* isolate,
    v8::Local<v8::FunctionTemplate> event);

// window.onbeforeunload returned `result`: anything but undefined and null
// becomes the event's return value (and so asks to stay).
void TakeBeforeUnloadHandlerResult(v8::Local<v8::Context> context,
                                   DomEvent* event,
                                   v8::Local<v8::Value> result);

// A listener (or on<type> handler) for `type` was set on the window of
// `context`: the frame showing it learns of a beforeunload listener.
void NoteWindowListener(v8::Local<v8::Context> context,
                        const std::string& type);

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_LIFECYCLE_BINDINGS_H_
