// Float rectangle operations.
#include "engine/geometry/rect_f.h"

#include <algorithm>
#include <ostream>

namespace engine {

// Combines float rectangles by working out their edges and rebuilding a RectF from an origin and a
// length. The rebuild goes through SizeF, which stores a negative or NaN length as 0, so the
// operations need no length checks of their own. A far edge is later recomputed as origin plus
// size and may differ from the chosen edge by rounding.
PointF RectF::CenterPoint() const {
  return PointF(x() + width() / 2, y() + height() / 2);
}

// When sides cross, the new near edge is kept: 0 to 10 inset by 8 and 5 gives x 8, width 0.
void RectF::Inset(const InsetsF& insets) {
  float left = x() + insets.left();
  float top = y() + insets.top();
  float right = this->right() - insets.right();
  float bottom = this->bottom() - insets.bottom();
  *this = RectF(left, top, right - left, bottom - top);
}

// A negative factor flips the origin's sign but leaves the size 0.
void RectF::Scale(float factor) {
  origin_.Scale(factor);
  size_.Scale(factor);
}

bool RectF::Contains(const PointF& point) const {
  return point.x() >= x() && point.x() < right() && point.y() >= y() &&
         point.y() < bottom();
}

bool RectF::Intersects(const RectF& rect) const {
  return !IsEmpty() && !rect.IsEmpty() && rect.x() < right() &&
         rect.right() > x() && rect.y() < bottom() && rect.bottom() > y();
}

void RectF::Intersect(const RectF& rect) {
  if (!Intersects(rect)) {
    *this = RectF();
    return;
  }
  float left = std::max(x(), rect.x());
  float top = std::max(y(), rect.y());
  *this = RectF(left, top, std::min(right(), rect.right()) - left,
                std::min(bottom(), rect.bottom()) - top);
}

void RectF::Union(const RectF& rect) {
  // An empty rectangle's origin must not stretch the union.
  if (rect.IsEmpty())
    return;
  if (IsEmpty()) {
    *this = rect;
    return;
  }
  float left = std::min(x(), rect.x());
  float top = std::min(y(), rect.y());
  *this = RectF(left, top, std::max(right(), rect.right()) - left,
                std::max(bottom(), rect.bottom()) - top);
}

std::string RectF::ToString() const {
  return origin_.ToString() + " " + size_.ToString();
}

std::ostream& operator<<(std::ostream& out, const RectF& rect) {
  return out << rect.ToString();
}

}  // namespace engine
