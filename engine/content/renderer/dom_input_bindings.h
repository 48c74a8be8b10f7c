// Script members of focus, text fields and input events, added to the
// document model's interface templates by DomBindingTemplates::Build:
// Element focus(), blur(), tabIndex, value, selectionStart, selectionEnd,
// setSelectionRange(), select(); Document elementFromPoint(); WheelEvent's
// deltas.
//
// Threading: the renderer main thread.
#ifndef ENGINE_CONTENT_RENDERER_DOM_INPUT_BINDINGS_H_
#define ENGINE_CONTENT_RENDERER_DOM_INPUT_BINDINGS_H_

#include "v8.h"

namespace engine {

void InstallFocusAndFieldRows(v8::Isolate* isolate,
                              v8::Local<v8::FunctionTemplate> element);
void InstallElementFromPointRow(v8::Isolate* isolate,
                                v8::Local<v8::FunctionTemplate> document);
void InstallWheelEventRows(v8::Isolate* isolate,
                           v8::Local<v8::FunctionTemplate> wheel_event);

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_INPUT_BINDINGS_H_
