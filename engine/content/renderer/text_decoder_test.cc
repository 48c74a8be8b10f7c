// Charset labels and decoding of page text.
#include "engine/content/renderer/text_decoder.h"

#include "gtest/gtest.h"

namespace engine {
namespace {

TEST(TextDecoderTest, LabelsNameTheWebsCharsets) {
  struct Case {
    const char* label;
    const char* name;
  };
  // clang-format off
  const Case kCases[] = {
      {"utf-8", "UTF-8"}, {" UTF8\t", "UTF-8"},
      {"ISO-8859-1", "windows-1252"}, {"latin1", "windows-1252"},
      {"US-ASCII", "windows-1252"},
      {"Shift_JIS", "Shift_JIS"}, {"sjis", "Shift_JIS"},
      {"windows-1251", "windows-1251"}, {"koi8-r", "KOI8-R"},
      {"gb2312", "GBK"}, {"big5", "Big5"}, {"euc-kr", "EUC-KR"},
      {"iso-8859-9", "windows-1254"},
      // Labels ICU knows that the web does not.
      {"utf-7", ""}, {"ibm037", ""}, {"scsu", ""}, {"", ""}, {"no-such", ""},
  };
  // clang-format on
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(CanonicalCharsetName(c.label), c.name);
  }
}

TEST(TextDecoderTest, DecodesThroughTheNamedCharset) {
  struct Case {
    const char* bytes;
    const char* label;
    CharsetSource source;
    const char* text;
  };
  // clang-format off
  const Case kCases[] = {
      {"\x93\xFA\x96\x7B\x8C\xEA", "shift_jis", CharsetSource::kTransport, "日本語"},
      {"\xCF\xF0\xE8\xE2\xE5\xF2", "cp1251", CharsetSource::kTransport, "Привет"},
      {"\xC6\xFC\xCB\xDC", "euc-jp", CharsetSource::kTransport, "日本"},
      {"\xC4\xE3\xBA\xC3", "gb2312", CharsetSource::kTransport, "你好"},
      // windows-1252's letters where Latin-1 has control codes.
      {"\x80\x93x\x94 \xE9", "iso-8859-1", CharsetSource::kTransport, "€“x” é"},
      // Unknown labels leave UTF-8 as it stands.
      {"caf\xC3\xA9", "utf-7", CharsetSource::kTransport, "café"},
      {"+ADw-script+AD4-", "utf-7", CharsetSource::kTransport, "+ADw-script+AD4-"},
      // Byte-order marks win over the label and are dropped.
      {"\xEF\xBB\xBF" "caf\xC3\xA9", "windows-1251", CharsetSource::kTransport, "café"},
      {"\xFF\xFE" "h\0i\0", "windows-1252", CharsetSource::kTransport, "hi"},
      {"\xFE\xFF" "\0h\0i", "", CharsetSource::kTransport, "hi"},
      // Bytes a charset cannot map become U+FFFD.
      {"a\x81 b", "shift_jis", CharsetSource::kTransport, "a\xEF\xBF\xBD b"},
  };
  // clang-format on
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    std::string_view bytes(c.bytes);
    if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF")
      bytes = std::string_view(c.bytes, 6);
    EXPECT_EQ(DecodeTextToUtf8(bytes, c.label, c.source), c.text);
  }
  // A <meta> cannot name UTF-16: its bytes were read as ASCII to find it.
  EXPECT_EQ(DecodeTextToUtf8("hi", "utf-16le", CharsetSource::kMeta), "hi");
}

TEST(TextDecoderTest, SniffsTheMetaCharset) {
  struct Case {
    const char* html;
    const char* charset;
  };
  // clang-format off
  const Case kCases[] = {
      {"<meta charset=\"Shift_JIS\"><title>", "shift_jis"},
      {"<meta charset='koi8-r'>", "koi8-r"},
      {"<META HTTP-EQUIV=Content-Type CONTENT=\"text/html; charset=windows-1251\">", "windows-1251"},
      {"<p>charset=latin1</p>", ""},
      {"<meta name=x><p>charset=latin1</p>", ""},
      {"<title>none</title>", ""},
  };
  // clang-format on
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.html);
    EXPECT_EQ(SniffMetaCharset(c.html), c.charset);
  }
  // Only the first 1024 bytes count.
  EXPECT_EQ(SniffMetaCharset(std::string(1100, ' ') + "<meta charset=koi8-r>"),
            "");
}

}  // namespace
}  // namespace engine
