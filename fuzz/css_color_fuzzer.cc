// Fuzzes the CSS colour parser with arbitrary text (colours come from
// script). An accepted colour, written back as "#rrggbbaa", must parse to the
// same value; a refused text must leave the output alone.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "engine/base/check.h"
#include "engine/base/css_color_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  constexpr engine::ArgbColor kUntouched = 0x5A5A5A5A;
  engine::ArgbColor color = kUntouched;
  if (!engine::ParseCssColor(text, &color)) {
    CHECK_EQ(color, kUntouched);
    return 0;
  }
  char written[16];
  std::snprintf(written, sizeof(written), "#%02x%02x%02x%02x",
                (color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF,
                color >> 24);
  engine::ArgbColor reparsed = 0;
  CHECK(engine::ParseCssColor(written, &reparsed));
  CHECK_EQ(reparsed, color);
  return 0;
}
