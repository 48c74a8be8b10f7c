// Engine enumerations as script strings: referrer policies, menu source
// types, context-menu media and form-control types, permission types. Script
// to native goes through a sorted name table; native to script gives each
// value its name, and a value the table does not list (engine records can come
// from another process) its converter's default name. Used on the isolate's
// thread inside a handle scope; nothing here throws.
#ifndef VORNELLE_COMMON_CONVERTERS_ENUM_CONVERTERS_H_
#define VORNELLE_COMMON_CONVERTERS_ENUM_CONVERTERS_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/binding/binding_dictionary.h"
#include "v8.h"

namespace vornelle {

// "image", "video", "audio", "canvas", "plugin"; "none" for the rest (no
// media, a file, values outside the enumeration).
v8::Local<v8::Value> ContextMenuMediaTypeToScriptValue(v8::Isolate* isolate,
                                                       int32_t type);

// "input-text", "select-one", ... (engine::FormControlType); "none" when the
// record has no form control or an unknown one.
v8::Local<v8::Value> FormControlTypeToScriptValue(v8::Isolate* isolate,
                                                  std::optional<int32_t> type);

// The policy names of the referrer-policy standard ("no-referrer",
// "strict-origin-when-cross-origin", ...). The engine's default policy and
// unknown values give "strict-origin-when-cross-origin", the policy the
// engine applies for them.
v8::Local<v8::Value> ReferrerPolicyToScriptValue(v8::Isolate* isolate,
                                                 int32_t policy);
// The same names, ignoring ASCII letter case.
bool ScriptValueToReferrerPolicy(v8::Isolate* isolate,
                                 v8::Local<v8::Value> value,
                                 int32_t* out);

// "none", "mouse", "keyboard", "touch", "touchMenu", "longPress", "longTap",
// "touchHandle", "stylus", "adjustSelection", "adjustSelectionReset"; matched
// exactly (letter case counts).
bool ScriptValueToMenuSourceType(v8::Isolate* isolate,
                                 v8::Local<v8::Value> value,
                                 int32_t* out);
// Sets |key| of |dictionary| to the type's name ("none" for a value outside
// the enumeration). Returns whether the key was set.
bool ScriptDictionarySetMenuSourceType(engine::BindingDictionary& dictionary,
                                       std::string_view key,
                                       int32_t type);

// "geolocation", "media", "notifications", ... (engine::PermissionType; audio
// and video capture are both "media"); "unknown" for types without a name.
v8::Local<v8::Value> PermissionTypeToScriptString(v8::Isolate* isolate,
                                                  int32_t type);

// Any value by its truthiness: true stores 0, false stores 1. Never fails.
bool ScriptValueToInvertedFlag(v8::Isolate* isolate,
                               v8::Local<v8::Value> value,
                               int32_t* out);

}  // namespace vornelle

#endif  // VORNELLE_COMMON_CONVERTERS_ENUM_CONVERTERS_H_
