// Integer arithmetic and float-to-integer conversion for geometry that never
// overflows: results outside the 32-bit range are clamped to it.
#ifndef ENGINE_GEOMETRY_SATURATED_INT_H_
#define ENGINE_GEOMETRY_SATURATED_INT_H_

#include <cmath>
#include <cstdint>
#include <limits>

namespace engine {

// Clamps a 64-bit value to the 32-bit range.
constexpr int ClampToInt(int64_t value) {
  if (value < std::numeric_limits<int>::min())
    return std::numeric_limits<int>::min();
  if (value > std::numeric_limits<int>::max())
    return std::numeric_limits<int>::max();
  return static_cast<int>(value);
}

constexpr int SaturatedAdd(int a, int b) {
  return ClampToInt(static_cast<int64_t>(a) + b);
}

constexpr int SaturatedSubtract(int a, int b) {
  return ClampToInt(static_cast<int64_t>(a) - b);
}

// Truncates toward zero and clamps to the 32-bit range; NaN gives 0. (A plain
// static_cast of an out-of-range float is undefined behaviour.)
constexpr int ClampFloatToInt(double value) {
  if (std::isnan(value))
    return 0;
  if (value <= static_cast<double>(std::numeric_limits<int>::min()))
    return std::numeric_limits<int>::min();
  if (value >= static_cast<double>(std::numeric_limits<int>::max()))
    return std::numeric_limits<int>::max();
  return static_cast<int>(value);
}

}  // namespace engine

#endif  // ENGINE_GEOMETRY_SATURATED_INT_H_
