// An integer point: a position in pixels (x to the right, y downward).
#ifndef ENGINE_GEOMETRY_POINT_H_
#define ENGINE_GEOMETRY_POINT_H_

#include <iosfwd>
#include <string>

#include "engine/geometry/saturated_int.h"

namespace engine {

class Point {
 public:
  constexpr Point() = default;
  constexpr Point(int x, int y) : x_(x), y_(y) {}

  constexpr int x() const { return x_; }
  constexpr int y() const { return y_; }
  void set_x(int x) { x_ = x; }
  void set_y(int y) { y_ = y; }
  void SetPoint(int x, int y) {
    x_ = x;
    y_ = y;
  }

  // Moves the point; coordinates saturate at the ends of the 32-bit range.
  void Offset(int delta_x, int delta_y) {
    x_ = SaturatedAdd(x_, delta_x);
    y_ = SaturatedAdd(y_, delta_y);
  }

  constexpr bool IsOrigin() const { return x_ == 0 && y_ == 0; }

  friend constexpr bool operator==(const Point&, const Point&) = default;

  // "x,y", for logs and test failures.
  std::string ToString() const;

 private:
  int x_ = 0;
  int y_ = 0;
};

std::ostream& operator<<(std::ostream& out, const Point& point);

}  // namespace engine

#endif  // ENGINE_GEOMETRY_POINT_H_
