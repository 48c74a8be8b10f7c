// Points, sizes and rectangles between script objects ({x, y}, {width,
// height}, {x, y, width, height}) and the engine's geometry records.
// Script-to-native converters throw nothing and leave |out| untouched unless
// they return true. Used on the isolate's thread inside a handle scope.
#ifndef VORNELLE_COMMON_CONVERTERS_GEOMETRY_CONVERTERS_H_
#define VORNELLE_COMMON_CONVERTERS_GEOMETRY_CONVERTERS_H_

#include "engine/geometry/point.h"
#include "engine/geometry/point_f.h"
#include "engine/geometry/rect.h"
#include "engine/geometry/size.h"
#include "v8.h"

namespace vornelle {

// "x" and "y" must both be numbers; each is rounded to the nearest integer
// (halves away from zero) and saturated to 32 bits, NaN giving 0.
bool ScriptValueToPoint(v8::Isolate* isolate,
                        v8::Local<v8::Value> value,
                        engine::Point* out);
v8::Local<v8::Value> PointToScriptValue(v8::Isolate* isolate,
                                        const engine::Point& point);

// "x" and "y" must both be numbers, narrowed to float.
bool ScriptValueToPointF(v8::Isolate* isolate,
                         v8::Local<v8::Value> value,
                         engine::PointF* out);
v8::Local<v8::Value> PointFToScriptValue(v8::Isolate* isolate,
                                         const engine::PointF& point);

// Width and height must both be numbers; they are truncated and saturated to
// 32 bits, and a negative one is stored as 0.
bool ScriptValueToSize(v8::Isolate* isolate,
                       v8::Local<v8::Value> value,
                       engine::Size* out);
v8::Local<v8::Value> SizeToScriptValue(v8::Isolate* isolate,
                                       const engine::Size& size);

// {x, y, width, height}, in that order, all integers.
v8::Local<v8::Value> RectToScriptValue(v8::Isolate* isolate,
                                       const engine::Rect& rect);

}  // namespace vornelle

#endif  // VORNELLE_COMMON_CONVERTERS_GEOMETRY_CONVERTERS_H_
