// Trimming, case helpers, prefix tests, joining, replacing, splitting and
// wildcard matching.
#include "engine/base/string_util.h"

#include <string>
#include <vector>

#include "engine/base/pattern.h"
#include "engine/base/string_split.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Checks the ASCII string helpers, the splitter and the wildcard matcher against literal inputs
// and results. The broader cases sit in tables whose loops tag every row with its own input, so a
// failure names the row that broke. Split rows go through both the string and the view form, which
// must agree piece by piece. Tests share no state, so they can run in any order.
TEST(StringUtilTest, Trim) {
  EXPECT_EQ("a b", TrimWhitespaceASCII(" \t\r\na b\v\f ", TRIM_ALL));
  EXPECT_EQ("a b \n", TrimWhitespaceASCII("  a b \n", TRIM_LEADING));
  EXPECT_EQ("  a b", TrimWhitespaceASCII("  a b \n", TRIM_TRAILING));
  EXPECT_EQ(" x ", TrimWhitespaceASCII(" x ", TRIM_NONE));
  EXPECT_EQ("", TrimWhitespaceASCII(" \t ", TRIM_ALL));
  EXPECT_EQ("", TrimWhitespaceASCII(" \t ", TRIM_TRAILING));
  // Non-ASCII bytes are never whitespace, even the ones of U+00A0.
  EXPECT_EQ("\xC2\xA0x", TrimWhitespaceASCII("\xC2\xA0x ", TRIM_ALL));

  EXPECT_EQ("b", TrimString("--b-", "-", TRIM_ALL));
  // The same string is source view and destination, so the result has to be worked out before the
  // output is overwritten. Two characters go from each end: "xxhixx" becomes "hi".
  std::string text = "xxhixx";
  EXPECT_TRUE(TrimString(text, "x", &text));  // output aliases input
  EXPECT_EQ("hi", text);
  // With nothing left to remove the call reports false, and the text must survive unchanged.
  EXPECT_FALSE(TrimString(text, "x", &text));
  EXPECT_EQ("hi", text);
}

TEST(StringUtilTest, CaseHelpersTouchOnlyASCIILetters) {
  // A hex escape takes in as many hex digits as follow it. The Z ends \x89 here, but a letter from
  // A to F in its place would be read as part of the escape.
  EXPECT_EQ("abc-\xC3\x89z", ToLowerASCII("AbC-\xC3\x89Z"));
  EXPECT_EQ("ABC-\xC3\xA9Z", ToUpperASCII("abc-\xC3\xA9z"));
  EXPECT_EQ(u"abc\u00C9", ToLowerASCII(u"ABC\u00C9"));
  EXPECT_EQ(u"ABC\u00E9", ToUpperASCII(u"abc\u00E9"));
  EXPECT_TRUE(EqualsCaseInsensitiveASCII("Content-Type", "content-TYPE"));
  EXPECT_FALSE(EqualsCaseInsensitiveASCII("abc", "abcd"));
  // The second bytes, A9 and 89, differ by 0x20, the same gap as between 'a' and 'A'. Folding by
  // that bit without first checking for a letter would wrongly make these equal.
  EXPECT_FALSE(EqualsCaseInsensitiveASCII("\xC3\xA9", "\xC3\x89"));
}

TEST(StringUtilTest, StartsWithEndsWith) {
  EXPECT_TRUE(StartsWith("--flag", "--"));
  EXPECT_TRUE(StartsWith("abc", ""));
  EXPECT_FALSE(StartsWith("ab", "abc"));
  EXPECT_FALSE(StartsWith("HTTP://x", "http:"));
  EXPECT_TRUE(StartsWith("HTTP://x", "http:", CompareCase::INSENSITIVE_ASCII));
  EXPECT_TRUE(EndsWith("file.JSON", ".json", CompareCase::INSENSITIVE_ASCII));
  EXPECT_FALSE(EndsWith("file.JSON", ".json"));
  // The suffix is longer than the text, so lengths must be compared first: 1 - 4 in size_t wraps
  // to a huge offset.
  EXPECT_FALSE(EndsWith("n", "json"));
}

TEST(StringUtilTest, JoinAndReplace) {
  std::vector<std::string> parts = {"a", "", "c"};
  // An empty part still gets its separators, hence two commas in a row.
  EXPECT_EQ("a,,c", JoinString(parts, ","));
  EXPECT_EQ("", JoinString(std::vector<std::string>(), ","));
  // Braced literals select the initializer_list overload, while the vectors above convert to a
  // span.
  EXPECT_EQ("x", JoinString({"x"}, ", "));
  EXPECT_EQ("x, y", JoinString({"x", "y"}, ", "));

  struct Case {
    std::string text;
    size_t offset;
    const char* find;
    const char* replace;
    std::string expected;
  } cases[] = {
      {"aaa", 0, "a", "aa", "aaaaaa"},  // replaced text is not scanned again
      {"abab", 1, "ab", "x", "abx"},
      {"abc", 0, "", "x", "abc"},   // empty pattern: nothing to find
      {"abc", 9, "a", "x", "abc"},  // offset past the end
      {"a.b.c", 0, ".", "", "abc"},
      {"none", 0, "z", "y", "none"},
  };
  // The reference is not const because the call rewrites the row's own text. The trace is captured
  // before that, so it shows the input. In the "abab" row the search starts at index 1, finds "ab"
  // at 2 and leaves "abx".
  for (Case& c : cases) {
    SCOPED_TRACE(c.text);
    ReplaceSubstringsAfterOffset(&c.text, c.offset, c.find, c.replace);
    EXPECT_EQ(c.expected, c.text);
  }
}

TEST(StringUtilTest, IsStringASCII) {
  // 0x7F is the highest ASCII value; U+0080 below is the first one past it.
  EXPECT_TRUE(IsStringASCII("plain \x7F"));
  EXPECT_FALSE(IsStringASCII("caf\xC3\xA9"));
  EXPECT_TRUE(IsStringASCII(u"plain"));
  EXPECT_FALSE(IsStringASCII(u"\u0080"));
}

TEST(StringSplitTest, Table) {
  using Pieces = std::vector<std::string>;
  struct Case {
    const char* input;
    // A set of single characters, not one delimiter string: ",;" splits at either of them. An
    // empty set leaves the input in one piece.
    const char* separators;
    WhitespaceHandling whitespace;
    // Emptiness is judged after trimming, so the blank middle piece of "a, ,b" is dropped when
    // trimming is combined with kSplitWantNonEmpty.
    SplitResult result;
    Pieces expected;
  } cases[] = {
      {"a,b,c", ",", kKeepWhitespace, kSplitWantAll, {"a", "b", "c"}},
      {",a,,b,", ",", kKeepWhitespace, kSplitWantAll, {"", "a", "", "b", ""}},
      {",a,,b,", ",", kKeepWhitespace, kSplitWantNonEmpty, {"a", "b"}},
      {" a , b ", ",", kKeepWhitespace, kSplitWantAll, {" a ", " b "}},
      {" a , b ", ",", kTrimWhitespace, kSplitWantAll, {"a", "b"}},
      {"a, ,b", ",", kTrimWhitespace, kSplitWantNonEmpty, {"a", "b"}},
      {"a, ,b", ",", kTrimWhitespace, kSplitWantAll, {"a", "", "b"}},
      {"a;b,c", ",;", kKeepWhitespace, kSplitWantAll, {"a", "b", "c"}},
      {"", ",", kKeepWhitespace, kSplitWantAll, {""}},
      {"", ",", kKeepWhitespace, kSplitWantNonEmpty, {}},
      {"abc", "", kKeepWhitespace, kSplitWantAll, {"abc"}},
      {"a b\tc",
       kWhitespaceASCII.data(),
       kKeepWhitespace,
       kSplitWantNonEmpty,
       {"a", "b", "c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.input + "\" at \"" + c.separators +
                 "\"");
    EXPECT_EQ(c.expected,
              SplitString(c.input, c.separators, c.whitespace, c.result));
    // The views refer to this string, so it needs a name and must outlive them; a temporary would
    // leave them dangling.
    std::string input = c.input;
    std::vector<std::string_view> views =
        SplitStringPiece(input, c.separators, c.whitespace, c.result);
    // ASSERT stops the test here on a size mismatch, before the loop could index past the end of
    // the expected pieces.
    ASSERT_EQ(c.expected.size(), views.size());
    for (size_t i = 0; i < views.size(); ++i) {
      EXPECT_EQ(c.expected[i], views[i]);
      // Views point into the input.
      EXPECT_GE(views[i].data(), input.data());
      // Equality is allowed because an empty last piece may sit at the very end: in ",a,,b," it
      // starts at offset 6, the input's length.
      EXPECT_LE(views[i].data() + views[i].size(), input.data() + input.size());
    }
  }
}

TEST(MatchPatternTest, Table) {
  struct Case {
    const char* text;
    const char* pattern;
    // True only when the pattern covers the whole text, which is why "ab" does not match "abc".
    bool matches;
  } cases[] = {
      {"", "", true},
      {"", "*", true},
      {"", "?", false},
      {"abc", "abc", true},
      {"abc", "ab", false},
      {"abc", "abcd", false},
      {"abc", "a*", true},
      {"abc", "*c", true},
      {"abc", "*b*", true},
      {"abc", "a?c", true},
      {"ac", "a?c", false},
      {"abcbc", "a*bc", true},  // the star must give back what the tail needs
      {"abcbd", "a*bc", false},
      {"mississippi", "m*iss*ppi", true},
      {"mississippi", "m*iss*ppx", false},
      {"ab", "**a**b**", true},
      {"caf\xC3\xA9", "caf?", true},  // '?' takes the whole of U+00E9
      {"caf\xC3\xA9", "caf??", false},
      {"\xF0\x9F\x98\x80x", "?x", true},  // and all four bytes of U+1F600
      {"a\x80", "a?", true},  // an ill-formed byte counts as one character
      {"*?", "*?", true},
      {"star", "s\\*", false},  // no escapes: '\' is an ordinary character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " ~ " + c.pattern);
    EXPECT_EQ(c.matches, MatchPattern(c.text, c.pattern));
  }
}

// A pattern that makes naive backtracking exponential finishes quickly and
// correctly.
TEST(MatchPatternTest, ManyStarsDoNotBacktrackExponentially) {
  // The 50 literal letters use 50 characters and the stars share the other 4950. With "b" appended
  // no split can work, and trying them all would practically never end. No time limit is asserted,
  // so a regression shows up as a hang.
  std::string text(5000, 'a');
  std::string pattern;
  for (int i = 0; i < 50; ++i)
    pattern += "*a";
  EXPECT_TRUE(MatchPattern(text, pattern));
  EXPECT_FALSE(MatchPattern(text, pattern + "b"));
}

// Only "%" with two hex digits is a byte; the rest stays as written.
TEST(StringUtilTest, PercentDecodeTakesOnlyWholeEscapes) {
  const struct {
    const char* text;
    // A std::string rather than a C string, because "%00" decodes to one NUL byte that a C string
    // would show as empty. The "%2541" row fixes single decoding: "%25" gives "%", and the "41"
    // after it is not read again.
    std::string decoded;
  } kCases[] = {
      {"a%20b", "a b"},         {"%41%4a%4A", "AJJ"}, {"%", "%"},
      {"%4", "%4"},             {"%zz%41", "%zzA"},   {"100%", "100%"},
      {"%00", std::string(1, '\0')}, {"%2541", "%41"},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(PercentDecode(c.text), c.decoded) << c.text;
}

}  // namespace
}  // namespace engine
