// Float-to-integer geometry conversions. Every rounding happens in double so
// that the clamp to the 32-bit range sees the exact value.
#include "engine/geometry/geometry_conversions.h"

#include <cmath>
#include <cstdint>

#include "engine/geometry/saturated_int.h"

namespace engine {

namespace {

// Edges (not lengths) are what rectangles round, so that two rectangles that
// touch before the conversion still touch after it.
Rect FromDoubleEdges(double left, double top, double right, double bottom) {
  int x = ClampFloatToInt(left);
  int y = ClampFloatToInt(top);
  int64_t far_x = ClampFloatToInt(right);
  int64_t far_y = ClampFloatToInt(bottom);
  return Rect(x, y, ClampToInt(far_x - x), ClampToInt(far_y - y));
}

}  // namespace

int ToFlooredInt(float value) {
  return ClampFloatToInt(std::floor(static_cast<double>(value)));
}

int ToCeiledInt(float value) {
  return ClampFloatToInt(std::ceil(static_cast<double>(value)));
}

int ToRoundedInt(float value) {
  return ClampFloatToInt(std::round(static_cast<double>(value)));
}

Point ToFlooredPoint(const PointF& point) {
  return Point(ToFlooredInt(point.x()), ToFlooredInt(point.y()));
}

Point ToRoundedPoint(const PointF& point) {
  return Point(ToRoundedInt(point.x()), ToRoundedInt(point.y()));
}

Size ToFlooredSize(const SizeF& size) {
  return Size(ToFlooredInt(size.width()), ToFlooredInt(size.height()));
}

Size ToCeiledSize(const SizeF& size) {
  return Size(ToCeiledInt(size.width()), ToCeiledInt(size.height()));
}

Size ToRoundedSize(const SizeF& size) {
  return Size(ToRoundedInt(size.width()), ToRoundedInt(size.height()));
}

Rect ToEnclosingRect(const RectF& rect) {
  return FromDoubleEdges(
      std::floor(static_cast<double>(rect.x())),
      std::floor(static_cast<double>(rect.y())),
      std::ceil(static_cast<double>(rect.x()) + rect.width()),
      std::ceil(static_cast<double>(rect.y()) + rect.height()));
}

Rect ToEnclosedRect(const RectF& rect) {
  double left = std::ceil(static_cast<double>(rect.x()));
  double top = std::ceil(static_cast<double>(rect.y()));
  double right = std::floor(static_cast<double>(rect.x()) + rect.width());
  double bottom = std::floor(static_cast<double>(rect.y()) + rect.height());
  // A rectangle narrower than a pixel encloses nothing.
  if (right < left)
    right = left;
  if (bottom < top)
    bottom = top;
  return FromDoubleEdges(left, top, right, bottom);
}

Rect ToNearestRect(const RectF& rect) {
  return FromDoubleEdges(
      std::round(static_cast<double>(rect.x())),
      std::round(static_cast<double>(rect.y())),
      std::round(static_cast<double>(rect.x()) + rect.width()),
      std::round(static_cast<double>(rect.y()) + rect.height()));
}

}  // namespace engine
