// Text forms of the float insets.
#include "engine/geometry/insets_f.h"

#include <ostream>

#include "engine/geometry/geometry_text.h"

namespace engine {

// Writes float insets as "top,left,bottom,right", passing each side through FloatToText; the
// stream operator prints the same string, so the two forms agree.
std::string InsetsF::ToString() const {
  using geometry_internal::FloatToText;
  return FloatToText(top_) + "," + FloatToText(left_) + "," +
         FloatToText(bottom_) + "," + FloatToText(right_);
}

std::ostream& operator<<(std::ostream& out, const InsetsF& insets) {
  return out << insets.ToString();
}

}  // namespace engine
