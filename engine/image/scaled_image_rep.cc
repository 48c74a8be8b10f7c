// Scale validity of image representations.
#include "engine/image/scaled_image_rep.h"

#include <cmath>

namespace engine {

bool IsValidImageScale(float scale) {
  return std::isfinite(scale) && scale > 0;
}

}  // namespace engine
