// A float point: a position in pixels or DIPs that may fall between pixels.
#ifndef ENGINE_GEOMETRY_POINT_F_H_
#define ENGINE_GEOMETRY_POINT_F_H_

#include <iosfwd>
#include <string>

#include "engine/geometry/point.h"

namespace engine {

// Stores a float position that RectF uses as its origin, moving it with Offset and multiplying it
// with Scale. Coordinates are not clamped, so NaN and infinity are kept as given.
class PointF {
 public:
  constexpr PointF() = default;
  constexpr PointF(float x, float y) : x_(x), y_(y) {}
  // Coordinates beyond 2^24 in magnitude may round to a nearby float.
  constexpr explicit PointF(const Point& point)
      : x_(static_cast<float>(point.x())), y_(static_cast<float>(point.y())) {}

  constexpr float x() const { return x_; }
  constexpr float y() const { return y_; }
  void set_x(float x) { x_ = x; }
  void set_y(float y) { y_ = y; }
  void SetPoint(float x, float y) {
    x_ = x;
    y_ = y;
  }
  void Offset(float delta_x, float delta_y) {
    x_ += delta_x;
    y_ += delta_y;
  }
  // Scales the distance from 0,0: 2,4 by 1.5 becomes 3,6.
  void Scale(float factor) {
    x_ *= factor;
    y_ *= factor;
  }

  friend constexpr bool operator==(const PointF&, const PointF&) = default;

  std::string ToString() const;

 private:
  float x_ = 0;
  float y_ = 0;
};

std::ostream& operator<<(std::ostream& out, const PointF& point);

}  // namespace engine

#endif  // ENGINE_GEOMETRY_POINT_F_H_
