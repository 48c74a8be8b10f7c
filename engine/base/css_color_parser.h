// The engine's CSS colour parser: colour text as style sheets write it, to a
// 32-bit ARGB value.
#ifndef ENGINE_BASE_CSS_COLOR_PARSER_H_
#define ENGINE_BASE_CSS_COLOR_PARSER_H_

#include <cstdint>
#include <string_view>

namespace engine {

// ARGB: alpha in bits 24-31, red 16-23, green 8-15, blue 0-7.
using ArgbColor = uint32_t;

// Accepts, with optional surrounding ASCII whitespace and ASCII letters in any
// case:
//   #rgb #rgba #rrggbb #rrggbbaa   hexadecimal, alpha last
//   rgb(r, g, b) rgba(r, g, b, a)  channels as numbers (0-255) or
//                                  percentages; also space-separated with an
//                                  optional "/ alpha"
//   hsl(h, s%, l%) hsla(..., a)    hue in degrees (optional "deg")
//   named colours and "transparent"
// Out-of-range channels are clamped; alpha is a number 0-1 or a percentage.
// Returns false (and leaves `color` alone) for anything else.
bool ParseCssColor(std::string_view text, ArgbColor* color);

}  // namespace engine

#endif  // ENGINE_BASE_CSS_COLOR_PARSER_H_
