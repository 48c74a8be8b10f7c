// Accessors of the display record.
#include "engine/views/display_info.h"

namespace engine {

// Maps each rotation to its degrees case by case; a number outside the enum counts as 0.
int DisplayInfo::RotationAsDegree() const {
  switch (rotation) {
    case DisplayRotation::kRotate0:
      return 0;
    case DisplayRotation::kRotate90:
      return 90;
    case DisplayRotation::kRotate180:
      return 180;
    case DisplayRotation::kRotate270:
      return 270;
  }
  return 0;
}

}  // namespace engine
