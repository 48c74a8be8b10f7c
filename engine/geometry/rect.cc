// Integer rectangle operations. Edges are computed in 64 bits and clamped, so
// no operation overflows.
#include "engine/geometry/rect.h"

#include <algorithm>
#include <cstdint>
#include <ostream>

namespace engine {

namespace {

// A rectangle from 64-bit edges: the origin is clamped to the 32-bit range and
// the far edges to the origin's side.
Rect FromEdges(int64_t left, int64_t top, int64_t right, int64_t bottom) {
  int x = ClampToInt(left);
  int y = ClampToInt(top);
  // Measured from the clamped origin rather than |left|, so cutting the near edge at the range
  // limit does not push the far edge outward.
  int64_t width = std::max<int64_t>(0, right - x);
  int64_t height = std::max<int64_t>(0, bottom - y);
  return Rect(x, y, ClampToInt(width), ClampToInt(height));
}

}  // namespace

Point Rect::CenterPoint() const {
  return Point(x() + width() / 2, y() + height() / 2);
}

void Rect::Offset(int delta_x, int delta_y) {
  // SetRect refits the size to the new origin: at x 2147483640 with width 5, moving by 10
  // saturates x at 2147483647 and leaves width 0.
  SetRect(SaturatedAdd(x(), delta_x), SaturatedAdd(y(), delta_y), width(),
          height());
}

void Rect::Inset(const Insets& insets) {
  // With x 0 and width 10, insets of 8 left and 5 right give edges 8 and 5; the max below lifts
  // the right edge to 8, so the width is 0.
  int64_t left = static_cast<int64_t>(x()) + insets.left();
  int64_t top = static_cast<int64_t>(y()) + insets.top();
  int64_t right = static_cast<int64_t>(this->right()) - insets.right();
  int64_t bottom = static_cast<int64_t>(this->bottom()) - insets.bottom();
  *this = FromEdges(left, top, std::max(left, right), std::max(top, bottom));
}

bool Rect::Contains(const Point& point) const {
  return point.x() >= x() && point.x() < right() && point.y() >= y() &&
         point.y() < bottom();
}

bool Rect::Contains(const Rect& rect) const {
  return rect.x() >= x() && rect.right() <= right() && rect.y() >= y() &&
         rect.bottom() <= bottom();
}

bool Rect::Intersects(const Rect& rect) const {
  // Empty rectangles are ruled out first, since a zero-width one strictly inside the other would
  // pass all four edge tests. Rectangles that only touch do not intersect.
  return !IsEmpty() && !rect.IsEmpty() && rect.x() < right() &&
         rect.right() > x() && rect.y() < bottom() && rect.bottom() > y();
}

void Rect::Intersect(const Rect& rect) {
  if (!Intersects(rect)) {
    *this = Rect();
    return;
  }
  *this = FromEdges(std::max(x(), rect.x()), std::max(y(), rect.y()),
                    std::min(right(), rect.right()),
                    std::min(bottom(), rect.bottom()));
}

void Rect::Union(const Rect& rect) {
  // An empty rectangle still has an origin, which would pull the minimum edges toward it.
  if (rect.IsEmpty())
    return;
  if (IsEmpty()) {
    *this = rect;
    return;
  }
  *this = FromEdges(std::min(x(), rect.x()), std::min(y(), rect.y()),
                    std::max(right(), rect.right()),
                    std::max(bottom(), rect.bottom()));
}

std::string Rect::ToString() const {
  return origin_.ToString() + " " + size_.ToString();
}

std::ostream& operator<<(std::ostream& out, const Rect& rect) {
  return out << rect.ToString();
}

}  // namespace engine
