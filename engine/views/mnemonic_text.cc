// Stripping mnemonic markers from labels.
#include "engine/views/mnemonic_text.h"

namespace engine {

namespace {

// Strips '&' markers in one pass over the UTF-16 text and reports the first marked character by
// its place in the stripped result.
bool IsLeadSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}

}  // namespace

std::u16string RemoveMnemonicMarker(const std::u16string& text,
                                    int* position,
                                    int* span) {
  *position = -1;
  *span = 0;
  std::u16string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'&') {
      result.push_back(text[i]);
      continue;
    }
    if (i + 1 >= text.size())
      break;  // a trailing marker marks nothing
    ++i;
    if (text[i] == u'&') {
      result.push_back(u'&');
      continue;
    }
    // *position also serves as the found flag, so later marks lose only their '&'. The size is
    // read before the push: "Save &as" gives 5.
    if (*position == -1) {
      *position = static_cast<int>(result.size());
      *span = IsLeadSurrogate(text[i]) && i + 1 < text.size() ? 2 : 1;
    }
    result.push_back(text[i]);
  }
  return result;
}

}  // namespace engine
