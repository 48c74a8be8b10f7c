// Tests of the CSS colour parser.
#include "engine/base/css_color_parser.h"

#include <optional>
#include <string_view>

#include "gtest/gtest.h"

namespace engine {
namespace {

// Drives ParseCssColor through one table of texts, each paired with the ARGB value it must give,
// or with nullopt when it must be refused. The loop seeds the output with a marker value before
// each call, so a single comparison covers both the parsed colour and the rule that a refused text
// writes nothing.
struct ColorCase {
  std::string_view text;
  std::optional<ArgbColor> expected;  // nullopt: refused.
};

TEST(CssColorParserTest, AcceptedAndRefusedForms) {
  // Expected values have alpha first although the text has it last: #F008 doubles each digit to FF
  // 00 00 88 and becomes 0x88FF0000. Fractions round to nearest, so alpha 0.5 is 127.5 and gives
  // 0x80, and 25% is 63.75 and gives 0x40.
  const ColorCase kCases[] = {
      // Hexadecimal, alpha last, any case.
      {"#f00", 0xFFFF0000},
      {"#F008", 0x88FF0000},
      {"#12ab9C", 0xFF12AB9C},
      {"#12ab9c80", 0x8012AB9C},
      {"  #000  ", 0xFF000000},
      {"#", std::nullopt},
      {"#12", std::nullopt},
      {"#12345", std::nullopt},
      {"#1234567", std::nullopt},
      {"#123456789", std::nullopt},
      {"#ggg", std::nullopt},
      // Functions.
      {"rgb(255, 0, 0)", 0xFFFF0000},
      {"RGB(0,128,255)", 0xFF0080FF},
      {"rgba(0, 0, 255, 0.5)", 0x800000FF},
      {"rgb(100%, 0%, 50%)", 0xFFFF0080},
      {"rgb(300, -20, 0)", 0xFFFF0000},
      {"rgb(0 255 0 / 25%)", 0x4000FF00},
      {"rgba(1, 2, 3, 2)", 0xFF010203},
      {"rgb(1, 2)", std::nullopt},
      {"rgb(1, 2, 3, 4, 5)", std::nullopt},
      {"rgb(1,,2,3)", std::nullopt},
      {"rgb(a, b, c)", std::nullopt},
      {"rgb(nan, 0, 0)", std::nullopt},
      {"rgb(1, 2, 3", std::nullopt},
      {"hsl(0, 100%, 50%)", 0xFFFF0000},
      {"hsl(120deg, 100%, 25%)", 0xFF008000},
      {"hsla(240, 100%, 50%, 0)", 0x000000FF},
      {"hsl(-120, 100%, 50%)", 0xFF0000FF},
      {"hsl(0, 100, 50%)", std::nullopt},
      {"cmyk(0, 0, 0, 0)", std::nullopt},
      // Names.
      {"red", 0xFFFF0000},
      {"RebeccaPurple", 0xFF663399},
      {"aliceblue", 0xFFF0F8FF},
      {"yellowgreen", 0xFF9ACD32},
      {"transparent", 0x00000000},
      {"notacolour", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const ColorCase& test : kCases) {
    SCOPED_TRACE(test.text);
    // No row expects 0x12345678, so a parser that returned true without writing would fail the
    // second comparison.
    ArgbColor color = 0x12345678;
    const bool parsed = ParseCssColor(test.text, &color);
    EXPECT_EQ(parsed, test.expected.has_value());
    EXPECT_EQ(color, test.expected.value_or(0x12345678))
        << std::hex << color << " (a refused text leaves the output alone)";
  }
}

}  // namespace
}  // namespace engine
