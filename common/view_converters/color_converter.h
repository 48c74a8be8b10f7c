// Colour options from script text ("#RRGGBB", "#AARRGGBB", CSS colours).
#ifndef VORNELLE_COMMON_VIEW_CONVERTERS_COLOR_CONVERTER_H_
#define VORNELLE_COMMON_VIEW_CONVERTERS_COLOR_CONVERTER_H_

#include <cstdint>

#include "v8.h"

namespace vornelle {

// A script string, parsed by ParseColorString (common/api/color_string.h) into
// 0xAARRGGBB. Every string converts: text that is no colour gives the
// parser's opaque white. Anything but a string fails and leaves |out| alone.
bool ScriptValueToColor(v8::Isolate* isolate,
                        v8::Local<v8::Value> value,
                        uint32_t* out);

}  // namespace vornelle

#endif  // VORNELLE_COMMON_VIEW_CONVERTERS_COLOR_CONVERTER_H_
