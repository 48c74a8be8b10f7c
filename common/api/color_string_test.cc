// Tests of the colour-string conversions.
#include "common/api/color_string.h"

#include <string_view>

#include "gtest/gtest.h"

namespace vornelle {
namespace {

TEST(ColorStringTest, ParseTable) {
  struct Case {
    std::string_view text;
    uint32_t expected;
  };
  const Case kCases[] = {
      // Alpha first in the 5- and 9-character forms.
      {"#8f00", 0x88FF0000},
      {"#80ff0000", 0x80FF0000},
      {"#00123456", 0x00123456},
      {"#FFabcdef", 0xFFABCDEF},
      // 3 and 6 digits go to the CSS parser unchanged (opaque).
      {"#f00", 0xFFFF0000},
      {"#102030", 0xFF102030},
      // A 9-character text with a non-hexadecimal digit is not reordered, and
      // the CSS parser refuses it.
      {"#80ff00zz", 0xFFFFFFFF},
      {"#8f0z", 0xFFFFFFFF},
      // Other forms pass through.
      {"rgba(255, 0, 0, 0.5)", 0x80FF0000},
      {"blue", 0xFF0000FF},
      // Empty and unparsable texts give opaque white, like white itself.
      {"", 0xFFFFFFFF},
      {"#", 0xFFFFFFFF},
      {"not a colour", 0xFFFFFFFF},
      {"white", 0xFFFFFFFF},
  };
  for (const Case& test : kCases) {
    SCOPED_TRACE(test.text);
    EXPECT_EQ(ParseColorString(test.text), test.expected);
  }
  // "#ARGB" equals the CSS "#RGBA" with the alpha moved to the end.
  EXPECT_EQ(ParseColorString("#a123"),
            ParseColorString("rgba(17,34,51,0.667)"));
}

TEST(ColorStringTest, WritersAndTheirRoundTrip) {
  EXPECT_EQ(ColorToRgbHexString(0x80A1B2C3), "#a1b2c3");
  EXPECT_EQ(ColorToRgbHexString(0x00000000), "#000000");
  EXPECT_EQ(ColorToRgbaHexString(0x80A1B2C3, false), "a1b2c380");
  EXPECT_EQ(ColorToRgbaHexString(0x80A1B2C3, true), "#a1b2c380");
  EXPECT_EQ(ColorToRgbaHexString(0xFF000000), "#000000ff");
  // The RGB writer's output reads back as the opaque colour.
  EXPECT_EQ(ParseColorString(ColorToRgbHexString(0x12345678)), 0xFF345678u);
  // The RGBA writer puts alpha last while the 9-character reader takes it
  // first: the channels come back rotated.
  EXPECT_EQ(ParseColorString(ColorToRgbaHexString(0x80A1B2C3)), 0xA1B2C380u);
}

}  // namespace
}  // namespace vornelle
