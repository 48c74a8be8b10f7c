// Text of float coordinates for logs and test failures.
#include "engine/geometry/geometry_text.h"

#include <charconv>

namespace engine::geometry_internal {

std::string FloatToText(float value) {
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return std::string(buffer, result.ptr);
}

}  // namespace engine::geometry_internal
