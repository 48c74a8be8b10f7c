// Colour text to ARGB values and back.
#include "common/api/color_string.h"

#include <algorithm>
#include <cstdio>

#include "engine/base/css_color_parser.h"
#include "engine/base/string_util.h"

namespace vornelle {

namespace {

// Turns colour text into 32-bit ARGB values and formats such values as hexadecimal text. Parsing
// only moves a leading alpha to the end and leaves the reading to the engine's CSS parser, with
// this constant as the answer when that parser refuses. Both writers take the value apart with
// Channel() and differ in whether alpha is kept.
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;

// Both with exactly three or four two-digit fields.
constexpr char kRgbHexFormat[] = "#%02x%02x%02x";
// One "#" and three four-character fields make 13; the format below has four fields and no "#",
// hence 16.
static_assert(sizeof(kRgbHexFormat) - 1 == 13);
constexpr char kRgbaHexFormat[] = "%02x%02x%02x%02x";
static_assert(sizeof(kRgbaHexFormat) - 1 == 16);

// Shifts 24, 16, 8 and 0 select alpha, red, green and blue: 0x80A1B2C3 with shift 16 gives 0x80A1,
// masked to 0xA1. The result is unsigned, as %x expects.
unsigned Channel(uint32_t color, int shift) {
  return (color >> shift) & 0xFF;
}

}  // namespace

uint32_t ParseColorString(std::string_view text) {
  std::string css(text);
  // The size test comes first, so front() is never called on empty text.
  if ((text.size() == 5 || text.size() == 9) && text.front() == '#' &&
      std::all_of(text.begin() + 1, text.end(), engine::IsHexDigit)) {
    // "#ARGB" -> "#RGBA", "#AARRGGBB" -> "#RRGGBBAA".
    const size_t alpha_digits = text.size() == 5 ? 1 : 2;
    // For "#80ff0000" two alpha digits are moved: "ff0000" and then "80" give "#ff000080". For
    // "#8f00" one digit is moved, giving "#f008".
    css = std::string("#") + std::string(text.substr(1 + alpha_digits)) +
          std::string(text.substr(1, alpha_digits));
  }
  engine::ArgbColor color;
  if (!engine::ParseCssColor(css, &color))
    return kOpaqueWhite;
  return color;
}

std::string ColorToRgbHexString(uint32_t color) {
  // sizeof of the literal counts its terminator, so the buffer is 8 bytes, and each masked channel
  // prints as exactly two digits.
  char text[sizeof("#rrggbb")];
  std::snprintf(text, sizeof(text), kRgbHexFormat, Channel(color, 16),
                Channel(color, 8), Channel(color, 0));
  return text;
}

std::string ColorToRgbaHexString(uint32_t color, bool include_hash) {
  char text[sizeof("rrggbbaa")];
  std::snprintf(text, sizeof(text), kRgbaHexFormat, Channel(color, 16),
                Channel(color, 8), Channel(color, 0), Channel(color, 24));
  return include_hash ? std::string("#") + text : std::string(text);
}

}  // namespace vornelle
