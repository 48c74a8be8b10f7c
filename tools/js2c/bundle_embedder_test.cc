// Tests of the bundle embedder: ids from paths, refused texts and the literal
// encoding of every byte a bundle may hold.
#include "tools/js2c/bundle_embedder.h"

#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace vornelle::js2c {
namespace {

using ::testing::HasSubstr;

// Checks how bundle ids are derived, which texts and ids are refused, and that accepted texts
// survive being written as C++ literals. The last check is a round trip: WriteBundleSource
// produces source text, DecodeLiterals undoes its escapes, and the result must equal the original
// bundle byte for byte.
TEST(BundleEmbedderTest, IdFromPath) {
  const struct {
    const char* path;
    const char* id;
  } kCases[] = {
      {"lib/browser/browser_init.js", "vornelle/js2c/browser_init"},
      {"/abs/lib/bootstrap/bootstrap.js", "vornelle/js2c/bootstrap"},
      {"plain-name.js", "vornelle/js2c/plain-name"},
      {"lib/x/.js", ""},
      {"lib/x/bad name.js", ""},
      {"lib/x/caf\xc3\xa9.js", ""},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(BundleIdForPath(c.path), c.id) << c.path;
}

TEST(BundleEmbedderTest, RefusesBytesOutsideAscii) {
  std::string error;
  EXPECT_TRUE(IsEmbeddableText("vornelle/js2c/a", "ok\n\ttext ~", &error));
  EXPECT_FALSE(IsEmbeddableText("vornelle/js2c/a", "a\nbc\xe9", &error));
  EXPECT_THAT(error, HasSubstr("vornelle/js2c/a:2:3"));
  EXPECT_FALSE(
      IsEmbeddableText("vornelle/js2c/a", std::string("x\0", 2), &error));
  EXPECT_THAT(error, HasSubstr("NUL"));

  std::string source;
  EXPECT_FALSE(WriteBundleSource({{"vornelle/js2c/a", "const s = '\xc3\xa9';"}},
                                 &source, &error));
  EXPECT_TRUE(source.empty());
}

TEST(BundleEmbedderTest, RefusesBadAndDuplicateIds) {
  std::string source;
  std::string error;
  EXPECT_FALSE(WriteBundleSource({{"fs", "1"}}, &source, &error));
  EXPECT_THAT(error, HasSubstr("vornelle/js2c/"));
  // The prefix alone is refused too: an id needs a name after it.
  EXPECT_FALSE(WriteBundleSource({{"vornelle/js2c/", "1"}}, &source, &error));
  EXPECT_FALSE(WriteBundleSource(
      {{"vornelle/js2c/a", "1"}, {"vornelle/js2c/a", "2"}}, &source, &error));
  EXPECT_THAT(error, HasSubstr("two bundles"));
}

// Reads back the concatenated string literals of one kBundleN definition, the
// way a C++ compiler would.
std::string DecodeLiterals(const std::string& source, const std::string& name) {
  // This depends on the writer's layout: the name line, then the literals, then a line of four
  // spaces and a semicolon. Bundle text cannot imitate that last line, because a raw line break
  // cannot stand inside an ordinary literal.
  size_t at = source.find("constexpr char " + name + "[] =");
  EXPECT_NE(at, std::string::npos);
  size_t end = source.find("    ;\n", at);
  std::string text;
  bool in_literal = false;
  for (size_t i = source.find('\n', at); i < end; ++i) {
    char c = source[i];
    if (!in_literal) {
      if (c == '"')
        in_literal = true;
      continue;
    }
    if (c == '"') {
      in_literal = false;
    } else if (c != '\\') {
      text += c;
    } else {
      // Stepping over the escaped character here keeps an escaped quote from ending the literal.
      char e = source[++i];
      switch (e) {
        case 'n':
          text += '\n';
          break;
        case 't':
          text += '\t';
          break;
        case 'r':
          text += '\r';
          break;
        case '\\':
        case '"':
        case '?':
          text += e;
          break;
        default: {
          // Any other escape is taken as exactly three octal digits: \177 gives 1*64 + 7*8 + 7 =
          // 127. A compiler also stops after three, so a digit that follows in the text stays
          // separate.
          int value = (e - '0') * 64 + (source[i + 1] - '0') * 8 +
                      (source[i + 2] - '0');
          i += 2;
          text += static_cast<char>(value);
        }
      }
    }
  }
  return text;
}

TEST(BundleEmbedderTest, LiteralsKeepEveryAsciiByte) {
  std::string all;
  for (int c = 1; c < 0x80; ++c)
    all += static_cast<char>(c);
  const std::string kTexts[] = {
      all, "", "\n", "a\\\"b?\?=c\n\n",
      // Split on purpose: "\x7f3" would be one escape.
      // NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
      "'use strict';\n1\0012\x7f"
      "3\n"};
  std::vector<BundleSource> bundles;
  // Single-digit suffixes keep input order and id order the same, so kBundleN matches kTexts[N].
  // With more than ten texts, b10 would sort before b2.
  for (size_t i = 0; i < std::size(kTexts); ++i)
    bundles.push_back({"vornelle/js2c/b" + std::to_string(i), kTexts[i]});
  std::string source;
  std::string error;
  ASSERT_TRUE(WriteBundleSource(bundles, &source, &error)) << error;
  EXPECT_THAT(source, HasSubstr("kEmbeddedBundleCount = 5;"));
  for (size_t i = 0; i < std::size(kTexts); ++i) {
    EXPECT_EQ(DecodeLiterals(source, "kBundle" + std::to_string(i)), kTexts[i])
        << "bundle " << i;
  }
  // Sorted by id, so the registry can search the table.
  EXPECT_LT(source.find("{\"vornelle/js2c/b0\""),
            source.find("{\"vornelle/js2c/b1\""));
}

}  // namespace
}  // namespace vornelle::js2c
