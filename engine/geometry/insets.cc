// Text forms of the integer insets.
#include "engine/geometry/insets.h"

#include <ostream>

namespace engine {

std::string Insets::ToString() const {
  return std::to_string(top_) + "," + std::to_string(left_) + "," +
         std::to_string(bottom_) + "," + std::to_string(right_);
}

std::ostream& operator<<(std::ostream& out, const Insets& insets) {
  return out << insets.ToString();
}

}  // namespace engine
