// Conversions between the colour text script passes and reads back and 32-bit
// ARGB colour values.
#ifndef COMMON_API_COLOR_STRING_H_
#define COMMON_API_COLOR_STRING_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace vornelle {

// Script writes hexadecimal colours with alpha first ("#ARGB", "#AARRGGBB");
// those are reordered to the CSS order (alpha last) before the engine's CSS
// colour parser reads the text. Every other text goes to the parser as it is.
// Text the parser refuses gives opaque white (0xFFFFFFFF).
uint32_t ParseColorString(std::string_view text);

// "#rrggbb" in lower case; alpha is dropped.
std::string ColorToRgbHexString(uint32_t color);

// "rrggbbaa" in lower case (alpha last), with a leading "#" when asked. Note
// that ParseColorString reads a 9-character text alpha first, so this output
// does not round-trip through it.
std::string ColorToRgbaHexString(uint32_t color, bool include_hash = true);

}  // namespace vornelle

#endif  // COMMON_API_COLOR_STRING_H_
