// Input events between script objects ({type, modifiers, ...}) and the
// engine's input event records, for synthetic input and for the events the
// web contents reports. Script-to-native converters throw nothing; on false
// some fields may already be written (type, modifiers and time stamp come
// first). Used on the isolate's thread inside a handle scope.
#ifndef VORNELLE_COMMON_CONVERTERS_INPUT_EVENT_CONVERTERS_H_
#define VORNELLE_COMMON_CONVERTERS_INPUT_EVENT_CONVERTERS_H_

#include <cstdint>
#include <vector>

#include "engine/content/common/input_event.h"
#include "v8.h"

namespace vornelle {

// A type name, ignoring ASCII letter case ("mouseDown", "KEYUP"). A non-string
// matches nothing. "undefined" is the name of InputEvent::kUndefined.
bool ScriptValueToInputEventType(v8::Isolate* isolate,
                                 v8::Local<v8::Value> value,
                                 int32_t* out);
// The name of |type|; a value outside the engine's types gives the name of
// InputEvent::kUndefined.
v8::Local<v8::Value> InputEventTypeToScriptValue(v8::Isolate* isolate,
                                                 int32_t type);
// The type named by the object's type key; kUndefined when |value| is no
// object or the key is missing or unknown.
int32_t InputEventTypeFromScriptObject(v8::Isolate* isolate,
                                       v8::Local<v8::Value> value);

// An array of modifier names ("shift", "Control", "cmd"...) to their bits, in
// element order. Fails for a non-array or any element that is not a known
// name.
bool ScriptValueToModifierList(v8::Isolate* isolate,
                               v8::Local<v8::Value> value,
                               std::vector<int32_t>* out);

// The type (required), the modifiers (replacing the record's when the list
// converts, kept otherwise) and the time stamp (now).
bool ScriptValueToInputEvent(v8::Isolate* isolate,
                             v8::Local<v8::Value> value,
                             engine::InputEvent* out);
// Adds "x" and "y" (required numbers), the button (unknown or absent: left),
// the screen position (absent: 0), movement and click count (absent: kept).
bool ScriptValueToMouseEvent(v8::Isolate* isolate,
                             v8::Local<v8::Value> value,
                             engine::MouseEvent* out);
// Adds deltas, wheel ticks and acceleration ratios (absent: kept), the delta
// unit from the precise-deltas flag, and a wheel that must not scroll (the
// can-scroll flag false) without Control.
bool ScriptValueToMouseWheelEvent(v8::Isolate* isolate,
                                  v8::Local<v8::Value> value,
                                  engine::MouseWheelEvent* out);
// Adds the key (required key-code string): its keyboard code, Shift when the
// key names a shifted character, the US layout's DOM code and key, and for the
// raw key-down and char types the text.
bool ScriptValueToKeyboardEvent(v8::Isolate* isolate,
                                v8::Local<v8::Value> value,
                                engine::KeyboardEvent* out);
// Adds the skip-if-unhandled flag (absent: kept).
bool ScriptValueToNativeKeyboardEvent(v8::Isolate* isolate,
                                      v8::Local<v8::Value> value,
                                      engine::NativeKeyboardEvent* out);

// {type, modifiers, rawBitmask}; a keyboard event gives the keyboard form.
v8::Local<v8::Value> InputEventToScriptValue(v8::Isolate* isolate,
                                             const engine::InputEvent& event);
// {type, key, code, isAutoRepeat, isComposing, shift, control, alt, meta,
// location, rawBitmask, modifiers}.
v8::Local<v8::Value> KeyboardEventToScriptValue(
    v8::Isolate* isolate,
    const engine::KeyboardEvent& event);
v8::Local<v8::Value> NativeKeyboardEventToScriptValue(
    v8::Isolate* isolate,
    const engine::NativeKeyboardEvent& event);

}  // namespace vornelle

#endif  // VORNELLE_COMMON_CONVERTERS_INPUT_EVENT_CONVERTERS_H_
