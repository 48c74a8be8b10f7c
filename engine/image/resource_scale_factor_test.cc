// The process-wide list of supported scale factors.
#include "engine/image/resource_scale_factor.h"

#include <vector>

#include "gtest/gtest.h"

namespace engine {
namespace {

TEST(ResourceScaleFactorTest, ListIsSortedWithoutDuplicatesOrNone) {
  using F = ResourceScaleFactor;
  // A copy: the test replaces the list the getter refers to, then restores it.
  // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
  const std::vector<F> initial = GetSupportedResourceScaleFactors();
  struct Case {
    std::vector<F> given;
    std::vector<F> kept;
  } cases[] = {
      {{F::k100Percent}, {F::k100Percent}},
      {{F::k300Percent, F::k100Percent, F::k300Percent},
       {F::k100Percent, F::k300Percent}},
      {{F::kNone, F::k200Percent}, {F::k200Percent}},
      {{}, {F::k100Percent}},
      {{F::kNone}, {F::k100Percent}},
  };
  for (const Case& c : cases) {
    SetSupportedResourceScaleFactors(c.given);
    EXPECT_EQ(GetSupportedResourceScaleFactors(), c.kept);
  }
  SetSupportedResourceScaleFactors(initial);
  EXPECT_EQ(GetScaleForResourceScaleFactor(F::k200Percent), 2.0f);
  EXPECT_EQ(GetScaleForResourceScaleFactor(F::kNone), 1.0f);
}

}  // namespace
}  // namespace engine
