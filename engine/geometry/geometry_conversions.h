// Conversions from the float geometry forms to the integer ones. Every result
// saturates at the ends of the 32-bit range, and NaN coordinates give 0.
#ifndef ENGINE_GEOMETRY_GEOMETRY_CONVERSIONS_H_
#define ENGINE_GEOMETRY_GEOMETRY_CONVERSIONS_H_

#include "engine/geometry/point.h"
#include "engine/geometry/point_f.h"
#include "engine/geometry/rect.h"
#include "engine/geometry/rect_f.h"
#include "engine/geometry/size.h"
#include "engine/geometry/size_f.h"

namespace engine {

// One float coordinate to an integer, by the rule the name gives.
int ToFlooredInt(float value);
int ToCeiledInt(float value);
// Halves round away from zero.
int ToRoundedInt(float value);

Point ToFlooredPoint(const PointF& point);
Point ToRoundedPoint(const PointF& point);
Size ToFlooredSize(const SizeF& size);
Size ToCeiledSize(const SizeF& size);
Size ToRoundedSize(const SizeF& size);

// The smallest integer rectangle that covers |rect|.
Rect ToEnclosingRect(const RectF& rect);
// The largest integer rectangle inside |rect|.
Rect ToEnclosedRect(const RectF& rect);
// Each edge to the nearest integer (so adjacent rectangles stay adjacent).
Rect ToNearestRect(const RectF& rect);

}  // namespace engine

#endif  // ENGINE_GEOMETRY_GEOMETRY_CONVERSIONS_H_
