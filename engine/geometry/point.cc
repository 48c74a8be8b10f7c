// Text forms of the integer point.
#include "engine/geometry/point.h"

#include <ostream>

namespace engine {

std::string Point::ToString() const {
  return std::to_string(x_) + "," + std::to_string(y_);
}

std::ostream& operator<<(std::ostream& out, const Point& point) {
  return out << point.ToString();
}

}  // namespace engine
