// Text forms of the integer size.
#include "engine/geometry/size.h"

#include <ostream>

namespace engine {

std::string Size::ToString() const {
  return std::to_string(width_) + "x" + std::to_string(height_);
}

std::ostream& operator<<(std::ostream& out, const Size& size) {
  return out << size.ToString();
}

}  // namespace engine
