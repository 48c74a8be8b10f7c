// The streaming header check: its verdict and the children objects it finds
// must not depend on where the text is cut into windows.
#include "common/archive/header_text_checker.h"

#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"

namespace vornelle {
namespace {

struct Result {
  bool ok;
  std::vector<std::pair<uint32_t, uint32_t>> spans;
};

// Checks |text| fed in pieces of |piece| bytes (0: whole).
Result Check(std::string_view text, size_t piece) {
  HeaderTextChecker checker;
  bool ok = true;
  if (piece == 0) {
    ok = checker.Feed(text);
  } else {
    for (size_t at = 0; ok && at < text.size(); at += piece)
      ok = checker.Feed(text.substr(at, piece));
  }
  ok = checker.Finish() && ok;
  Result result{ok, {}};
  if (ok) {
    for (const ArchiveHeader::Span& span : checker.TakeSpans())
      result.spans.emplace_back(span.begin, span.end);
  }
  return result;
}

// Every cut of the text into pieces of 1, 2, 3, 5 or 7 bytes, and every cut
// into two, gives the verdict (and spans) of the whole text.
void ExpectSameAtEveryCut(std::string_view text, const Result& whole) {
  for (size_t piece : {1, 2, 3, 5, 7}) {
    const Result cut = Check(text, piece);
    EXPECT_EQ(cut.ok, whole.ok) << text << " in pieces of " << piece;
    EXPECT_EQ(cut.spans, whole.spans) << text << " in pieces of " << piece;
  }
  for (size_t at = 1; at < text.size(); ++at) {
    HeaderTextChecker checker;
    bool ok = checker.Feed(text.substr(0, at));
    ok = checker.Feed(text.substr(at)) && ok;
    EXPECT_EQ(checker.Finish() && ok, whole.ok) << text << " cut at " << at;
  }
}

TEST(HeaderTextCheckerTest, VerdictsOfStrictJson) {
  struct Case {
    const char* name;
    std::string json;
    bool ok;
  } cases[] = {
      {"empty object", "{}", true},
      {"white space around", " \t\r\n{ } \n", true},
      {"every kind of value",
       R"({"a":[1,-0,2.5,-2.5e3,1E+5,1e-5,"s",true,false,null,{},[]]})", true},
      {"escapes", R"({"a":"\"\\\/\b\f\n\r\t\u00e9\uD83D\uDE00"})", true},
      {"UTF-8 of two, three and four bytes",
       "{\"\xc3\xa9\xe2\x82\xac\":\"\xf0\x9f\x98\x80\"}", true},
      {"largest integers",
       R"({"a":18446744073709551615,"b":-9223372036854775808})", true},
      {"a fraction too small for a double reads as zero", R"({"a":1e-400})",
       true},
      {"empty text", "", false},
      {"only space", "  ", false},
      {"root not an object", "[]", false},
      {"root a string", R"("files")", false},
      {"two roots", "{}{}", false},
      {"trailing content", R"({} x)", false},
      {"unclosed object", R"({"a":1)", false},
      {"unclosed string", R"({"a":"b})", false},
      {"mismatched close", R"({"a":[1}})", false},
      {"missing colon", R"({"a" 1})", false},
      {"missing comma", R"({"a":1 "b":2})", false},
      {"trailing comma in an object", R"({"a":1,})", false},
      {"trailing comma in an array", R"({"a":[1,]})", false},
      {"key not a string", R"({a:1})", false},
      {"leading zero", R"({"a":01})", false},
      {"minus alone", R"({"a":-})", false},
      {"point without digits", R"({"a":1.})", false},
      {"exponent without digits", R"({"a":1e+})", false},
      {"plus sign", R"({"a":+1})", false},
      {"integer beyond 64 bits", R"({"a":18446744073709551616})", false},
      {"negative integer beyond 64 bits", R"({"a":-9223372036854775809})",
       false},
      {"double out of range", R"({"a":1.8e308})", false},
      {"cut-off literal", R"({"a":tru})", false},
      {"literal run on", R"({"a":truex})", false},
      {"bad escape", R"({"a":"\q"})", false},
      {"short unicode escape", R"({"a":"\u00zz"})", false},
      {"lone high surrogate", R"({"a":"\ud800"})", false},
      {"high surrogate and no low one", R"({"a":"\ud800\u0041"})", false},
      {"lone low surrogate", R"({"a":"\udc00"})", false},
      {"control character", "{\"a\":\"\t\"}", false},
      {"overlong UTF-8", "{\"a\":\"\xc0\x80\"}", false},
      {"UTF-8 surrogate", "{\"a\":\"\xed\xa0\x80\"}", false},
      {"UTF-8 beyond U+10FFFF", "{\"a\":\"\xf4\x90\x80\x80\"}", false},
      {"UTF-8 cut short", "{\"a\":\"\xe2\x82\"}", false},
      {"byte beyond ASCII outside a string", "{\"a\":\xc3\xa9}", false},
  };
  for (const Case& c : cases) {
    const Result whole = Check(c.json, 0);
    EXPECT_EQ(whole.ok, c.ok) << c.name;
    ExpectSameAtEveryCut(c.json, whole);
  }
}

TEST(HeaderTextCheckerTest, NestingCountsEveryValue) {
  // The root object is level 1; a value inside N containers is level N + 1.
  const auto nested = [](int objects, std::string_view inner) {
    std::string text;
    for (int i = 0; i < objects; ++i)
      text += "{\"a\":";
    text += inner;
    text += std::string(objects, '}');
    return text;
  };
  EXPECT_TRUE(Check(nested(199, "1"), 0).ok);
  EXPECT_TRUE(Check(nested(199, "\"s\""), 0).ok);
  EXPECT_TRUE(Check(nested(199, "{}"), 0).ok);
  EXPECT_FALSE(Check(nested(200, "1"), 0).ok);
  EXPECT_FALSE(Check(nested(200, "\"s\""), 0).ok);
  EXPECT_FALSE(Check(nested(200, "{}"), 7).ok);
}

TEST(HeaderTextCheckerTest, FindsTheChildrenObjectsOfNodesOnly) {
  // Children objects: under the children key of the root and of nodes inside
  // children objects, however the key is written; not under the key in other
  // objects, nor when its value is no object. An entry named like the key is
  // a node like any other.
  const std::string text =
      R"({"files":{"a":{"files":{}},"b":{"size":1,"x":{"files":{}}},)"
      R"("c":{"fil\u0065s":{"d":{}}},"e":{"files":[]},"files":{"files":{}}}})";
  const Result whole = Check(text, 0);
  ASSERT_TRUE(whole.ok);
  std::vector<std::string_view> found;
  for (const auto& [begin, end] : whole.spans)
    found.push_back(std::string_view(text).substr(begin, end - begin));
  EXPECT_EQ(found, (std::vector<std::string_view>{
                       text.substr(9, text.size() - 10),
                       "{}",
                       R"({"d":{}})",
                       "{}",
                   }));
  ExpectSameAtEveryCut(text, whole);
}

TEST(HeaderTextCheckerTest, NothingIsReadAfterAFailure) {
  HeaderTextChecker checker;
  EXPECT_FALSE(checker.Feed("{\"a\":x"));
  EXPECT_FALSE(checker.Feed("}"));
  EXPECT_FALSE(checker.Finish());
}

}  // namespace
}  // namespace vornelle
