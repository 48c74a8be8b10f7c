// An integer rectangle: origin (x, y) and size. Width and height are never
// negative, and the right and bottom edges never overflow: a size that would
// reach past the 32-bit range is shortened to end at its limit.
#ifndef ENGINE_GEOMETRY_RECT_H_
#define ENGINE_GEOMETRY_RECT_H_

#include <iosfwd>
#include <string>

#include "engine/geometry/insets.h"
#include "engine/geometry/point.h"
#include "engine/geometry/size.h"

namespace engine {

class Rect {
 public:
  constexpr Rect() = default;
  constexpr Rect(int width, int height) : size_(width, height) {}
  constexpr Rect(int x, int y, int width, int height)
      : origin_(x, y), size_(FitLength(x, width), FitLength(y, height)) {}
  constexpr explicit Rect(const Size& size) : size_(size) {}
  constexpr Rect(const Point& origin, const Size& size)
      : Rect(origin.x(), origin.y(), size.width(), size.height()) {}

  constexpr int x() const { return origin_.x(); }
  constexpr int y() const { return origin_.y(); }
  constexpr int width() const { return size_.width(); }
  constexpr int height() const { return size_.height(); }
  constexpr int right() const { return x() + width(); }
  constexpr int bottom() const { return y() + height(); }
  constexpr const Point& origin() const { return origin_; }
  constexpr const Size& size() const { return size_; }

  void set_x(int x) { SetRect(x, y(), width(), height()); }
  void set_y(int y) { SetRect(x(), y, width(), height()); }
  void set_width(int width) { SetRect(x(), y(), width, height()); }
  void set_height(int height) { SetRect(x(), y(), width(), height); }
  void set_origin(const Point& origin) {
    SetRect(origin.x(), origin.y(), width(), height());
  }
  void set_size(const Size& size) {
    SetRect(x(), y(), size.width(), size.height());
  }
  void SetRect(int x, int y, int width, int height) {
    *this = Rect(x, y, width, height);
  }

  constexpr bool IsEmpty() const { return size_.IsEmpty(); }

  // The point in the middle, rounded toward the origin.
  Point CenterPoint() const;

  // Moves the rectangle; the origin saturates at the ends of the range.
  void Offset(int delta_x, int delta_y);
  // Shrinks by |insets| (grows for negative insets); a side that would cross
  // the opposite one leaves an empty rectangle.
  void Inset(const Insets& insets);

  // Whether the point lies inside: left and top edges included, right and
  // bottom excluded.
  bool Contains(const Point& point) const;
  // Whether |rect| lies wholly inside; an empty rectangle is inside when its
  // origin is.
  bool Contains(const Rect& rect) const;
  // Whether the two share at least one pixel (never for an empty rectangle).
  bool Intersects(const Rect& rect) const;
  // Becomes the common part with |rect|, or the empty rectangle at 0,0 when
  // they do not intersect.
  void Intersect(const Rect& rect);
  // Becomes the smallest rectangle that holds both; an empty rectangle adds
  // nothing.
  void Union(const Rect& rect);

  friend constexpr bool operator==(const Rect&, const Rect&) = default;

  // "x,y WxH", for logs and test failures.
  std::string ToString() const;

 private:
  // The length that keeps origin + length inside the 32-bit range.
  static constexpr int FitLength(int origin, int length) {
    if (length <= 0)
      return 0;
    return SaturatedAdd(origin, length) - origin;
  }

  Point origin_;
  Size size_;
};

std::ostream& operator<<(std::ostream& out, const Rect& rect);

}  // namespace engine

#endif  // ENGINE_GEOMETRY_RECT_H_
