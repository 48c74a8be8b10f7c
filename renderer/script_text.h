// Text between the renderer side's native modules and script: the few
// conversions and errors every module of renderer/ needs.
#ifndef RENDERER_SCRIPT_TEXT_H_
#define RENDERER_SCRIPT_TEXT_H_

#include <string>
#include <string_view>

#include "v8.h"

namespace vornelle {

// `text` (UTF-8) as a script string; the empty string for a text beyond the
// engine's string length limit.
v8::Local<v8::String> ScriptString(v8::Isolate* isolate, std::string_view text);
// `value` converted to a string (as script's String() would), in UTF-8; "" when
// the conversion throws (the exception stays pending).
std::string ToUtf8(v8::Isolate* isolate, v8::Local<v8::Value> value);
// Throws a TypeError with `message` into the isolate.
void ThrowTypeError(v8::Isolate* isolate, std::string_view message);

}  // namespace vornelle

#endif  // RENDERER_SCRIPT_TEXT_H_
