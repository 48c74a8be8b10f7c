// UTF-8/UTF-16/UTF-32 conversions: well-formed round trips and how ill-formed
// input is replaced.
#include "engine/base/utf_string_conversions.h"

#include <string>

#include "gtest/gtest.h"

namespace engine {
namespace {

// Runs tables of strings through the conversions and compares both the resulting text and the
// reported validity. Well-formed samples must come back unchanged from UTF-16 and from wide
// strings, while ill-formed ones must yield an exact number of U+FFFD. The replacement tests give
// the same input to the bool form and to the form that returns a string, so the two cannot drift
// apart.
TEST(UTFStringConversionsTest, WellFormedTextRoundTrips) {
  // The last sample passes its length, 3 + 1 + 6 = 10, because building a string from the bare
  // literal would stop at the NUL.
  const std::string samples[] = {
      "",
      "plain ascii",
      "caf\xC3\xA9",             // U+00E9
      "\xE2\x82\xAC 20",         // U+20AC
      "\xF0\x9F\x98\x80 smile",  // U+1F600, a surrogate pair in UTF-16
      "\xF4\x8F\xBF\xBF",        // U+10FFFF, the last code point
      "\xEF\xBF\xBE",            // U+FFFE, a noncharacter but a scalar value
      std::string("nul\0inside", 10),  // NUL is ordinary text
  };
  for (const std::string& utf8 : samples) {
    SCOPED_TRACE(utf8);
    EXPECT_TRUE(IsStringUTF8(utf8));
    std::u16string utf16;
    ASSERT_TRUE(UTF8ToUTF16(utf8.data(), utf8.size(), &utf16));
    std::string back;
    ASSERT_TRUE(UTF16ToUTF8(utf16.data(), utf16.size(), &back));
    EXPECT_EQ(utf8, back);
    EXPECT_EQ(utf8, WideToUTF8(UTF8ToWide(utf8)));
  }
  EXPECT_EQ(u"\U0001F600", UTF8ToUTF16("\xF0\x9F\x98\x80"));
  EXPECT_EQ(2u, UTF8ToUTF16("\xF0\x9F\x98\x80").size());
  EXPECT_EQ(L"\U0001F600", UTF8ToWide("\xF0\x9F\x98\x80"));
}

// Each maximal ill-formed subpart becomes one U+FFFD, and the bytes after it
// are decoded anew.
TEST(UTFStringConversionsTest, InvalidUTF8IsReplacedAndReported) {
  // The expected counts follow from where the reader stops. In E0 80 AF the 80 is outside the
  // range allowed after E0, so E0 is replaced alone and the other two bytes then fail as leads:
  // three replacements. E2 82 at the end is a valid prefix, so it gives one.
  struct Case {
    const char* name;
    std::string input;
    std::u16string expected;
  } cases[] = {
      {"lone continuation", "a\x80z", u"a\uFFFDz"},
      {"invalid lead bytes", "\xC0\xC1\xF5\xFF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"overlong three bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"encoded high surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"encoded low surrogate", "\xED\xBF\xBF", u"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"truncated at end", "ab\xE2\x82", u"ab\uFFFD"},
      {"truncated before ascii", "\xF0\x9F\x98z", u"\uFFFDz"},
      {"truncated before next lead", "\xE2\x82\xC3\xA9", u"\uFFFD\u00E9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(IsStringUTF8(c.input));
    // The old contents show that the output is replaced, not appended to, even when the conversion
    // reports failure.
    std::u16string output = u"stale";
    EXPECT_FALSE(UTF8ToUTF16(c.input.data(), c.input.size(), &output));
    EXPECT_EQ(c.expected, output);
    EXPECT_EQ(c.expected, UTF8ToUTF16(c.input));
    // The wide conversion returns no flag, so its replacements are checked by comparing the text
    // in UTF-8.
    EXPECT_EQ(UTF16ToUTF8(c.expected), WideToUTF8(UTF8ToWide(c.input)));
  }
}

TEST(UTFStringConversionsTest, LoneSurrogatesAreReplacedAndReported) {
  struct Case {
    const char* name;
    std::u16string input;
    std::string expected;
  } cases[] = {
      {"lone high at end", std::u16string(u"a") + char16_t(0xD83D),
       "a\xEF\xBF\xBD"},
      {"lone low", std::u16string(1, char16_t(0xDE00)) + u"b",
       "\xEF\xBF\xBD"
       "b"},
      {"high then high then low",
       std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)},
       "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {"low before high", std::u16string{char16_t(0xDE00), char16_t(0xD83D)},
       "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string output = "stale";
    EXPECT_FALSE(UTF16ToUTF8(c.input.data(), c.input.size(), &output));
    EXPECT_EQ(c.expected, output);
    EXPECT_EQ(c.expected, UTF16ToUTF8(c.input));
    // Replacement must leave well-formed UTF-8 even though the input was not well formed.
    EXPECT_TRUE(IsStringUTF8(output));
  }
}

TEST(UTFStringConversionsTest, WideValuesOutsideUnicodeAreReplaced) {
  // 0xD800 is the first surrogate and 0x110000 is one past the last code point. Each must become a
  // single U+FFFD.
  std::wstring wide = {L'a', static_cast<wchar_t>(0xD800),
                       static_cast<wchar_t>(0x110000), L'b'};
  EXPECT_EQ(
      "a\xEF\xBF\xBD\xEF\xBF\xBD"
      "b",
      WideToUTF8(wide));
}

}  // namespace
}  // namespace engine
