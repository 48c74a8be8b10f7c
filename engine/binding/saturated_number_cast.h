// Conversion of script numbers (doubles) to integers without undefined
// behaviour.
#ifndef ENGINE_BINDING_SATURATED_NUMBER_CAST_H_
#define ENGINE_BINDING_SATURATED_NUMBER_CAST_H_

#include <cmath>
#include <concepts>
#include <limits>

namespace engine {

// Truncates toward zero and clamps to the range of `Int`; NaN gives 0.
// Infinities give the range's ends. A plain static_cast of an out-of-range
// double is undefined behaviour.
template <std::integral Int>
constexpr Int SaturatedNumberCast(double value) {
  if (std::isnan(value))
    return 0;
  // The bounds as doubles: the lower one is exact (0 or a negated power of
  // two); the upper one rounds up to a power of two, so anything at or above it
  // is out of range.
  constexpr double kMin = static_cast<double>(std::numeric_limits<Int>::min());
  constexpr double kMaxPlusOne =
      // Integer halving on purpose: max / 2 + 1 is exact and cannot overflow.
      // NOLINTNEXTLINE(bugprone-integer-division)
      static_cast<double>(std::numeric_limits<Int>::max() / 2 + 1) * 2.0;
  if (value <= kMin)
    return std::numeric_limits<Int>::min();
  if (value >= kMaxPlusOne)
    return std::numeric_limits<Int>::max();
  return static_cast<Int>(value);
}

// A double narrowed to float without undefined behaviour: values beyond the
// float range become infinities, NaN stays NaN.
constexpr float NarrowToFloat(double value) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (value > kMax)
    return std::numeric_limits<float>::infinity();
  if (value < -kMax)
    return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

}  // namespace engine

#endif  // ENGINE_BINDING_SATURATED_NUMBER_CAST_H_
