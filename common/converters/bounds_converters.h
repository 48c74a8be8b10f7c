// Rectangles and insets from script objects ({x, y, width, height} and
// {top, left, bottom, right}) for window, view and web-contents bounds. The
// reverse of ScriptValueToRect is RectToScriptValue (geometry_converters.h).
#ifndef VORNELLE_COMMON_CONVERTERS_BOUNDS_CONVERTERS_H_
#define VORNELLE_COMMON_CONVERTERS_BOUNDS_CONVERTERS_H_

#include "engine/geometry/insets.h"
#include "engine/geometry/rect.h"
#include "v8.h"

namespace vornelle {

// "x", "y", "width" and "height" must all be numbers (read in that order,
// stopping at the first that is not). They are taken as floats; a width or
// height that is not positive (NaN included) becomes 0, and the rectangle's
// edges are rounded to the nearest integers, saturating at the 32-bit range.
// |out| is changed only on success. Throws nothing.
bool ScriptValueToRect(v8::Isolate* isolate,
                       v8::Local<v8::Value> value,
                       engine::Rect* out);

// "top", "left", "bottom" and "right" must all be numbers. Each is truncated
// toward zero and saturated to 32 bits (NaN gives 0); bottom and right are then
// cut so that top + bottom and left + right stay inside the 32-bit range.
// |out| is changed only on success. Throws nothing.
bool ScriptValueToInsets(v8::Isolate* isolate,
                         v8::Local<v8::Value> value,
                         engine::Insets* out);

}  // namespace vornelle

#endif  // VORNELLE_COMMON_CONVERTERS_BOUNDS_CONVERTERS_H_
