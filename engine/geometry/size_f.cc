// Text forms of the float size.
#include "engine/geometry/size_f.h"

#include <ostream>

#include "engine/geometry/geometry_text.h"

namespace engine {

std::string SizeF::ToString() const {
  return geometry_internal::FloatToText(width_) + "x" +
         geometry_internal::FloatToText(height_);
}

std::ostream& operator<<(std::ostream& out, const SizeF& size) {
  return out << size.ToString();
}

}  // namespace engine
