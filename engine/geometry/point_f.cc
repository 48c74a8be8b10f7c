// Text forms of the float point.
#include "engine/geometry/point_f.h"

#include <ostream>

#include "engine/geometry/geometry_text.h"

namespace engine {

std::string PointF::ToString() const {
  return geometry_internal::FloatToText(x_) + "," +
         geometry_internal::FloatToText(y_);
}

std::ostream& operator<<(std::ostream& out, const PointF& point) {
  return out << point.ToString();
}

}  // namespace engine
