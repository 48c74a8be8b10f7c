// Integer insets: distances in from each edge of a rectangle (negative values
// grow the rectangle instead). top + bottom and left + right always fit in 32
// bits: bottom is kept as saturate(top + bottom) - top, and right likewise.
#ifndef ENGINE_GEOMETRY_INSETS_H_
#define ENGINE_GEOMETRY_INSETS_H_

#include <iosfwd>
#include <string>

#include "engine/geometry/saturated_int.h"

namespace engine {

class Insets {
 public:
  constexpr Insets() = default;
  constexpr explicit Insets(int all) : Insets(all, all, all, all) {}
  constexpr Insets(int top, int left, int bottom, int right)
      : top_(top),
        left_(left),
        bottom_(Fit(top, bottom)),
        right_(Fit(left, right)) {}

  constexpr int top() const { return top_; }
  constexpr int left() const { return left_; }
  constexpr int bottom() const { return bottom_; }
  constexpr int right() const { return right_; }
  // Setting top or left refits the opposite side to the new sum.
  void set_top(int top) {
    top_ = top;
    bottom_ = Fit(top_, bottom_);
  }
  void set_left(int left) {
    left_ = left;
    right_ = Fit(left_, right_);
  }
  void set_bottom(int bottom) { bottom_ = Fit(top_, bottom); }
  void set_right(int right) { right_ = Fit(left_, right); }

  // Sums of opposite sides; never overflow.
  constexpr int width() const { return left_ + right_; }
  constexpr int height() const { return top_ + bottom_; }

  constexpr bool IsEmpty() const {
    return top_ == 0 && left_ == 0 && bottom_ == 0 && right_ == 0;
  }

  friend constexpr bool operator==(const Insets&, const Insets&) = default;

  // "top,left,bottom,right".
  std::string ToString() const;

 private:
  // The far side such that near + far is the saturated sum.
  static constexpr int Fit(int near_side, int far_side) {
    return SaturatedAdd(near_side, far_side) - near_side;
  }

  int top_ = 0;
  int left_ = 0;
  int bottom_ = 0;
  int right_ = 0;
};

std::ostream& operator<<(std::ostream& out, const Insets& insets);

}  // namespace engine

#endif  // ENGINE_GEOMETRY_INSETS_H_
