// Zoom levels and zoom factors.
#include "engine/content/common/page_zoom.h"

#include <cmath>

namespace engine {

// Converts between zoom levels and factors, and compares either with a tolerance.
double ZoomLevelToFactor(double level) {
  return std::pow(kZoomFactorBase, level);
}

// Change of base: 1.44 gives level 2. The factor must be positive.
double ZoomFactorToLevel(double factor) {
  return std::log(factor) / std::log(kZoomFactorBase);
}

bool ZoomValuesEqual(double a, double b) {
  return std::fabs(a - b) < 0.001;
}

}  // namespace engine
