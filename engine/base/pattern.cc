// Wildcard matching with '*' and '?'.
#include "engine/base/pattern.h"

#include <cstdint>

#include "engine/base/utf_string_conversions.h"

namespace engine {

namespace {

// Length in bytes of the code point starting at text[index].
size_t CodePointLength(std::string_view text, size_t index) {
  if (static_cast<uint8_t>(text[index]) < 0x80)
    return 1;
  size_t next = index;
  uint32_t code_point;
  ReadUTF8CodePoint(text, &next, &code_point);
  return next - index;
}

}  // namespace

bool MatchPattern(std::string_view text, std::string_view pattern) {
  // Greedy matching that, on a mismatch, retries from the most recent '*' with
  // one more character swallowed by it. Only the last '*' matters: whatever an
  // earlier star would swallow, the later one can swallow too.
  size_t t = 0;
  size_t p = 0;
  size_t star_pattern = std::string_view::npos;
  size_t star_text = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star_pattern = p++;
      star_text = t;
      continue;
    }
    if (p < pattern.size() && pattern[p] == '?') {
      t += CodePointLength(text, t);
      ++p;
      continue;
    }
    if (p < pattern.size() && pattern[p] == text[t]) {
      ++t;
      ++p;
      continue;
    }
    if (star_pattern == std::string_view::npos)
      return false;
    p = star_pattern + 1;
    star_text += CodePointLength(text, star_text);
    t = star_text;
  }
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}

}  // namespace engine
