// Tests of the display record's accessors, colour-space text and the internal
// display list.
#include "engine/views/display_info.h"

#include "engine/views/internal_display_ids.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Checks the degrees of each rotation, the exact colour-space text, and membership in the internal
// display list. The first two work on local values, but the list is set through a free function
// and persists between calls, so its test empties it at the end.
TEST(DisplayInfoTest, RotationInDegrees) {
  struct Case {
    DisplayRotation rotation;
    int degrees;
  } cases[] = {{DisplayRotation::kRotate0, 0},
               {DisplayRotation::kRotate90, 90},
               {DisplayRotation::kRotate180, 180},
               {DisplayRotation::kRotate270, 270}};
  for (const Case& c : cases) {
    DisplayInfo display;
    display.rotation = c.rotation;
    EXPECT_EQ(display.RotationAsDegree(), c.degrees);
  }
}

TEST(DisplayInfoTest, ColorSpaceText) {
  EXPECT_EQ(DisplayColorSpace::CreateSrgb().ToString(),
            "{primaries:BT709, transfer:SRGB, matrix:RGB, range:FULL}");
  // Both values differ from the defaults, so a constructor argument that was dropped would show in
  // the text.
  EXPECT_EQ(DisplayColorSpace(DisplayColorSpace::Primaries::kBt2020,
                              DisplayColorSpace::Transfer::kPq)
                .ToString(),
            "{primaries:BT2020, transfer:PQ, matrix:RGB, range:FULL}");
}

TEST(DisplayInfoTest, InternalDisplayList) {
  SetInternalDisplayIds({7, 42});
  EXPECT_TRUE(IsInternalDisplayId(42));
  EXPECT_FALSE(IsInternalDisplayId(8));
  // Shows that setting replaces the list: 42 was in it and is now gone.
  SetInternalDisplayIds({});
  EXPECT_FALSE(IsInternalDisplayId(42));
}

}  // namespace
}  // namespace engine
