// Transition values: which a decoder accepts, and the core and qualifier
// split the throttles and the history rely on.
#include "engine/content/common/page_transition.h"

#include <cstdint>

#include "gtest/gtest.h"

namespace engine {
namespace {

TEST(PageTransitionTest, ValidityCoreAndQualifiers) {
  struct Case {
    uint32_t value;
    bool valid;
    uint32_t core;
  };
  // clang-format off
  const Case kCases[] = {
      {kPageTransitionLink, true, kPageTransitionLink},
      {kPageTransitionKeywordGenerated, true, kPageTransitionKeywordGenerated},
      // A typed load from the address bar, as the runtime's loads are.
      {0x02000001, true, kPageTransitionTyped},
      {kPageTransitionReload | kPageTransitionForwardBack, true, kPageTransitionReload},
      {kPageTransitionFormSubmit | kPageTransitionQualifierMask, true, kPageTransitionFormSubmit},
      {kPageTransitionCoreMaxValue + 1, false, 11},
      {0xFF, false, 0xFF},
      // Bits between the core byte and the qualifiers.
      {0x00000100, false, kPageTransitionLink},
      {0x00400001, false, kPageTransitionTyped},
  };
  // clang-format on
  for (const Case& c : kCases) {
    EXPECT_EQ(PageTransitionIsValid(c.value), c.valid) << std::hex << c.value;
    EXPECT_EQ(PageTransitionCoreType(c.value), c.core) << std::hex << c.value;
  }
  EXPECT_EQ(PageTransitionWithCoreType(0x02000001, kPageTransitionReload),
            0x02000008u);
  EXPECT_EQ(PageTransitionQualifiers(0xC1000007), 0xC1000000u);
}

}  // namespace
}  // namespace engine
