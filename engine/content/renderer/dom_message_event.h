// MessageEvent for windows and workers alike: the interface (constructible
// from script with {data, origin, lastEventId, source, ports, bubbles,
// cancelable}) and the trusted events the engine delivers (window and
// worker messages, message ports). Its own fields live on the wrapper.
//
// Threading: the thread of the context's isolate; the interface template
// is made once per isolate.
#ifndef ENGINE_CONTENT_RENDERER_DOM_MESSAGE_EVENT_H_
#define ENGINE_CONTENT_RENDERER_DOM_MESSAGE_EVENT_H_

#include "v8.h"

namespace engine {

class DomEvent;

// Defines MessageEvent on the global of `context` (a document-model
// context); once per context.
void InstallMessageEventInterface(v8::Local<v8::Context> context);

// A MessageEvent wrapper in `context` for `event` (adopted as its
// wrapper), with the message's fields; `ports` may be empty (no ports).
// Empty when `context` is no document-model context.
v8::MaybeLocal<v8::Object> NewMessageEventWrapper(
    v8::Local<v8::Context> context,
    DomEvent* event,
    v8::Local<v8::Value> data,
    v8::Local<v8::Value> origin,
    v8::Local<v8::Value> source,
    v8::Local<v8::Array> ports);

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_MESSAGE_EVENT_H_
