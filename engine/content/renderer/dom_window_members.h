// The window's simple members that talk to the frame (DomWindowClient):
// alert/confirm/prompt (the page waits for the answer; without a client
// they answer undefined, false and null), `name` (kept for the page across
// its documents), `screen` (width, height, availWidth, availHeight,
// availLeft, availTop, colorDepth and pixelDepth 24), screenX/screenY and
// screenLeft/screenTop, moveTo/moveBy/resizeTo/resizeBy (a move-resize
// request to the main process; the embedder decides) and the no-layout
// scroll() no-op.
//
// Threading: the renderer main thread.
#ifndef ENGINE_CONTENT_RENDERER_DOM_WINDOW_MEMBERS_H_
#define ENGINE_CONTENT_RENDERER_DOM_WINDOW_MEMBERS_H_

#include <string>

#include "v8.h"

namespace engine {

// Adds the members to a window's global template.
void AddDomWindowMembers(v8::Isolate* isolate,
                         v8::Local<v8::ObjectTemplate> global);

// The no-layout answers of elements the main tables leave out:
// scrollWidth/scrollHeight 0, getClientRects() empty, and scrollIntoView,
// scroll, scrollTo, scrollBy doing nothing.
void AddNoLayoutElementMembers(v8::Isolate* isolate,
                               v8::Local<v8::FunctionTemplate> element);

// The setter of a window member that script may replace with its own value
// (self, screenX, ...): assigning defines an own data property instead.
v8::Local<v8::FunctionTemplate> ReplaceableMemberSetter(v8::Isolate* isolate,
                                                        const char* name);

// `text` cut to at most `max_bytes` UTF-8 bytes, between characters.
std::string CutUtf8(std::string text, size_t max_bytes);

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_WINDOW_MEMBERS_H_
