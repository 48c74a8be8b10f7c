// Fuzz target: page bytes decoded for the renderer (the <meta charset>
// sniffer and the decoders behind the web's labels). Besides not crashing:
// what a charset other than UTF-8 decodes to is valid UTF-8, and a byte-order
// mark decides whatever the label says.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "engine/base/check.h"
#include "engine/content/renderer/text_decoder.h"

namespace {

bool IsValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    size_t extra = 0;
    if (c >= 0x80) {
      if ((c & 0xE0) == 0xC0)
        extra = 1;
      else if ((c & 0xF0) == 0xE0)
        extra = 2;
      else if ((c & 0xF8) == 0xF0)
        extra = 3;
      else
        return false;
    }
    if (text.size() - i <= extra)
      return false;
    for (size_t k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
        return false;
    }
    i += extra + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // clang-format off
  static const char* const kLabels[] = {
      "windows-1252", "shift_jis", "euc-jp", "iso-2022-jp", "gb18030", "gbk",
      "big5", "euc-kr", "windows-1251", "koi8-u", "utf-16le", "utf-16be",
      "x-mac-cyrillic", "iso-8859-8", "no-such-label", "utf-8",
  };
  // clang-format on
  if (size < 1)
    return 0;
  const std::string label = kLabels[data[0] % std::size(kLabels)];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1),
                               size - 1);
  engine::SniffMetaCharset(bytes);
  const std::string text = engine::DecodeTextToUtf8(bytes, label);
  const std::string name = engine::CanonicalCharsetName(label);
  const bool utf8_mark = bytes.substr(0, 3) == "\xEF\xBB\xBF";
  const bool utf16_mark =
      bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF";
  if (utf16_mark || (!utf8_mark && !name.empty() && name != "UTF-8")) {
    CHECK(IsValidUtf8(text)) << label << " decoded to invalid UTF-8";
  }
  if (utf8_mark)
    CHECK(text == bytes.substr(3)) << "a UTF-8 mark passes the rest as it is";
  return 0;
}
