// A float rectangle: origin and a non-negative float size.
#ifndef ENGINE_GEOMETRY_RECT_F_H_
#define ENGINE_GEOMETRY_RECT_F_H_

#include <iosfwd>
#include <string>

#include "engine/geometry/insets_f.h"
#include "engine/geometry/point_f.h"
#include "engine/geometry/rect.h"
#include "engine/geometry/size_f.h"

namespace engine {

// Pairs a PointF origin with a SizeF and derives the right and bottom edges from them on each
// call. Lengths are kept non-negative by SizeF, through which each given width and height passes.
// Unlike Rect, it does not refit the size when the origin changes, so the position setters leave
// the size untouched.
class RectF {
 public:
  constexpr RectF() = default;
  constexpr RectF(float width, float height) : size_(width, height) {}
  constexpr RectF(float x, float y, float width, float height)
      : origin_(x, y), size_(width, height) {}
  constexpr RectF(const PointF& origin, const SizeF& size)
      : origin_(origin), size_(size) {}
  // Origin and size are converted separately, so for large coordinates right() can differ from the
  // integer edge by rounding.
  constexpr explicit RectF(const Rect& rect)
      : origin_(PointF(rect.origin())), size_(SizeF(rect.size())) {}

  constexpr float x() const { return origin_.x(); }
  constexpr float y() const { return origin_.y(); }
  constexpr float width() const { return size_.width(); }
  constexpr float height() const { return size_.height(); }
  constexpr float right() const { return x() + width(); }
  constexpr float bottom() const { return y() + height(); }
  constexpr const PointF& origin() const { return origin_; }
  constexpr const SizeF& size() const { return size_; }

  // Moves the whole rectangle: the width stays, so right() shifts too.
  void set_x(float x) { origin_.set_x(x); }
  void set_y(float y) { origin_.set_y(y); }
  // A negative or NaN width is stored as 0, which makes the rectangle empty.
  void set_width(float width) { size_.set_width(width); }
  void set_height(float height) { size_.set_height(height); }
  void set_origin(const PointF& origin) { origin_ = origin; }
  void set_size(const SizeF& size) { size_ = size; }

  // True when either length is 0, even if the other is not; Intersects and Union test this first.
  constexpr bool IsEmpty() const { return size_.IsEmpty(); }
  PointF CenterPoint() const;

  void Offset(float delta_x, float delta_y) {
    origin_.Offset(delta_x, delta_y);
  }
  void Inset(const InsetsF& insets);
  // Scales origin and size by |factor| (for device pixels from DIPs).
  void Scale(float factor);

  bool Contains(const PointF& point) const;
  bool Intersects(const RectF& rect) const;
  void Intersect(const RectF& rect);
  void Union(const RectF& rect);

  friend constexpr bool operator==(const RectF&, const RectF&) = default;

  std::string ToString() const;

 private:
  PointF origin_;
  SizeF size_;
};

std::ostream& operator<<(std::ostream& out, const RectF& rect);

}  // namespace engine

#endif  // ENGINE_GEOMETRY_RECT_F_H_
