// The process-wide list of supported scale factors.
#include "engine/image/resource_scale_factor.h"

#include <algorithm>
#include <utility>

#include "engine/base/no_destructor.h"

namespace engine {

namespace {

// Holds the process-wide list of scale factors in one function-local static, which the getter
// exposes by reference and the setter replaces whole. The setter cleans its input first, so
// readers find an ascending list that is not empty.
std::vector<ResourceScaleFactor>& SupportedFactors() {
  static NoDestructor<std::vector<ResourceScaleFactor>> factors(
      std::vector<ResourceScaleFactor>{ResourceScaleFactor::k100Percent,
                                       ResourceScaleFactor::k200Percent});
  return *factors;
}

}  // namespace

float GetScaleForResourceScaleFactor(ResourceScaleFactor factor) {
  switch (factor) {
    case ResourceScaleFactor::k200Percent:
      return 2.0f;
    case ResourceScaleFactor::k300Percent:
      return 3.0f;
    case ResourceScaleFactor::kNone:
    case ResourceScaleFactor::k100Percent:
      break;
  }
  return 1.0f;
}

// The reference stays bound to the one list, so a later Set shows through it; copy the list to
// keep its values.
const std::vector<ResourceScaleFactor>& GetSupportedResourceScaleFactors() {
  return SupportedFactors();
}

void SetSupportedResourceScaleFactors(
    std::vector<ResourceScaleFactor> factors) {
  std::erase(factors, ResourceScaleFactor::kNone);
  // std::unique drops only adjacent equals, so the sort comes first: {300 %, 100 %, 300 %} ends as
  // {100 %, 300 %}.
  std::sort(factors.begin(), factors.end());
  factors.erase(std::unique(factors.begin(), factors.end()), factors.end());
  if (factors.empty())
    factors.push_back(ResourceScaleFactor::k100Percent);
  SupportedFactors() = std::move(factors);
}

}  // namespace engine
