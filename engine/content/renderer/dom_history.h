// The page's `history`: its length and state, pushState / replaceState (the
// state structured-cloned into the entry's page state), and back, forward
// and go through the RendererFrame the context belongs to.
//
// Threading: the renderer main thread.
#ifndef ENGINE_CONTENT_RENDERER_DOM_HISTORY_H_
#define ENGINE_CONTENT_RENDERER_DOM_HISTORY_H_

#include <string>

#include "v8.h"

namespace engine {

// Defines window.history (read-only, not deletable) in `context`, a context
// of a RendererFrame's document.
void InstallHistory(v8::Local<v8::Context> context);

// `value` in the serialiser's wire form. False with a DataCloneError thrown
// for what cannot be cloned (functions, document nodes, symbols, ...).
bool SerializeHistoryState(v8::Local<v8::Context> context,
                           v8::Local<v8::Value> value,
                           std::string* bytes);
// The value `bytes` hold, made in `context`; null for bytes that do not
// read back.
v8::Local<v8::Value> DeserializeHistoryState(v8::Local<v8::Context> context,
                                             const std::string& bytes);

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_HISTORY_H_
