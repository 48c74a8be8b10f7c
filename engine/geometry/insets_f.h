// Float insets: distances in from each edge of a float rectangle.
#ifndef ENGINE_GEOMETRY_INSETS_F_H_
#define ENGINE_GEOMETRY_INSETS_F_H_

#include <iosfwd>
#include <string>

#include "engine/geometry/insets.h"

namespace engine {

// Holds four independent float distances, one per edge, which RectF::Inset adds to the near edges
// and subtracts from the far ones. Unlike in the integer Insets, setting one side does not refit
// the opposite one, so the sides can be set in any order.
class InsetsF {
 public:
  constexpr InsetsF() = default;
  constexpr explicit InsetsF(float all)
      : top_(all), left_(all), bottom_(all), right_(all) {}
  constexpr InsetsF(float top, float left, float bottom, float right)
      : top_(top), left_(left), bottom_(bottom), right_(right) {}
  // Can lose precision: a float holds 24 significant bits, so a side of 16777217 becomes 16777216.
  constexpr explicit InsetsF(const Insets& insets)
      : top_(static_cast<float>(insets.top())),
        left_(static_cast<float>(insets.left())),
        bottom_(static_cast<float>(insets.bottom())),
        right_(static_cast<float>(insets.right())) {}

  constexpr float top() const { return top_; }
  constexpr float left() const { return left_; }
  constexpr float bottom() const { return bottom_; }
  constexpr float right() const { return right_; }
  void set_top(float top) { top_ = top; }
  void set_left(float left) { left_ = left; }
  void set_bottom(float bottom) { bottom_ = bottom; }
  void set_right(float right) { right_ = right; }

  // Compares as floats: 0 equals -0, and a NaN side makes insets unequal even to themselves.
  friend constexpr bool operator==(const InsetsF&, const InsetsF&) = default;

  std::string ToString() const;

 private:
  float top_ = 0;
  float left_ = 0;
  float bottom_ = 0;
  float right_ = 0;
};

std::ostream& operator<<(std::ostream& out, const InsetsF& insets);

}  // namespace engine

#endif  // ENGINE_GEOMETRY_INSETS_F_H_
