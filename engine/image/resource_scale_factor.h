// The scale factors of the pictures the engine keeps for a display (100 %,
// 200 %, ...) and the process-wide list of those it supports, from which image
// sets pick the representations to make.
#ifndef ENGINE_IMAGE_RESOURCE_SCALE_FACTOR_H_
#define ENGINE_IMAGE_RESOURCE_SCALE_FACTOR_H_

#include <vector>

namespace engine {

enum class ResourceScaleFactor : int {
  kNone = 0,
  k100Percent = 1,
  k200Percent = 2,
  k300Percent = 3,
};

// 1.0, 2.0, 3.0; 1.0 for kNone.
float GetScaleForResourceScaleFactor(ResourceScaleFactor factor);

// The supported factors, ascending; {100 %, 200 %} until set. UI thread.
const std::vector<ResourceScaleFactor>& GetSupportedResourceScaleFactors();
// Replaces the list (sorted, duplicates and kNone dropped; an empty result
// leaves {100 %}). UI thread.
void SetSupportedResourceScaleFactors(std::vector<ResourceScaleFactor> factors);

}  // namespace engine

#endif  // ENGINE_IMAGE_RESOURCE_SCALE_FACTOR_H_
