// What a document's links and metas declare: icon types of rel values,
// sizes, candidates in tree order against the base URL, and the first valid
// theme colour.
#include "engine/content/renderer/page_metadata_reporter.h"

#include <string>
#include <vector>

#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_element.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Exercises the parsing and collecting functions directly, without making a PageMetadataReporter,
// so no message is sent and no task has to run. Tables cover rel and sizes values, and a small
// tree built by hand covers the walk over a document. The tree test grows one document step by
// step, so its later checks depend on the elements added before them.
TEST(PageMetadataReporterTest, IconTypesOfRelValues) {
  // clang-format off
  const struct {
    const char* rel;
    FaviconIconType type;
  } kCases[] = {
      {"icon", FaviconIconType::kFavicon},
      {"shortcut icon", FaviconIconType::kFavicon},
      {" ICON\t", FaviconIconType::kFavicon},
      {"apple-touch-icon", FaviconIconType::kTouchIcon},
      {"apple-touch-icon-precomposed", FaviconIconType::kTouchPrecomposedIcon},
      {"stylesheet", FaviconIconType::kInvalid},
      {"icons", FaviconIconType::kInvalid},
      {"", FaviconIconType::kInvalid},
  };
  // clang-format on
  for (const auto& c : kCases)
    EXPECT_EQ(FaviconIconTypeOfRel(c.rel), c.type) << c.rel;
}

// Flattens the parsed sizes into one string, so a table row checks values, order and count
// together. Each size ends with a space, hence the trailing space in the expected texts; an empty
// text means that every token was dropped.
std::string Sizes(const char* text) {
  std::string out;
  for (const FaviconSizeRecord& size : ParseFaviconSizes(text))
    out += std::to_string(size.width) + "x" + std::to_string(size.height) + " ";
  return out;
}

TEST(PageMetadataReporterTest, SizesAttributes) {
  // clang-format off
  const struct {
    const char* sizes;
    const char* expected;
  } kCases[] = {
      {"16x16 32X32", "16x16 32x32 "},
      {"any", "0x0 "},
      {"ANY 48x48", "0x0 48x48 "},
      // Not sizes: no separator, zero, a leading zero, signs, too large.
      {"16 x16 16x 0x16 016x16 -1x2 +1x2 1x2x3", ""},
      {"1048577x1 1048576x1", "1048576x1 "},
      {"99999999999999999999x1", ""},
  };
  // clang-format on
  for (const auto& c : kCases)
    EXPECT_EQ(Sizes(c.sizes), c.expected) << c.sizes;
  // All 100 sizes are valid, so only the limit can shorten the list; the check needs
  // kMaxFaviconSizes to be at most 100.
  std::string many;
  for (int i = 1; i <= 100; ++i)
    many += std::to_string(i) + "x" + std::to_string(i) + " ";
  EXPECT_EQ(ParseFaviconSizes(many).size(), kMaxFaviconSizes);
}

// Sets the attributes before the element joins `parent`, and appends it last, so the order of the
// calls is the tree order the tests rely on.
scoped_refptr<DomElement> Add(
    DomDocument* document,
    DomNode* parent,
    const char* tag,
    std::vector<std::pair<const char*, const char*>> attributes) {
  scoped_refptr<DomElement> element = document->CreateElement(tag);
  for (const auto& [name, value] : attributes)
    element->SetAttribute(name, value);
  parent->AppendChild(element.get());
  return element;
}

TEST(PageMetadataReporterTest, CandidatesAndThemeColourOfADocument) {
  scoped_refptr<DomDocument> document =
      DomDocument::Create("http://host.test/dir/page.html");
  scoped_refptr<DomElement> html =
      Add(document.get(), document.get(), "html", {});
  // Comes first with a value that is no colour, so the theme colour search has to go on past it.
  Add(document.get(), html.get(), "meta",
      {{"name", "theme-color"}, {"content", "no colour"}});
  Add(document.get(), html.get(), "link", {{"rel", "icon"}, {"href", "a.png"}});
  Add(document.get(), html.get(), "link", {{"rel", "icon"}});
  Add(document.get(), html.get(), "link", {{"rel", "icon"}, {"href", ""}});
  Add(document.get(), html.get(), "link",
      {{"rel", "icon"}, {"href", "javascript:alert(1)"}});
  Add(document.get(), html.get(), "link",
      {{"rel", "apple-touch-icon"},
       {"href", "//other.test/t.png"},
       {"type", "image/png"}});
  Add(document.get(), html.get(), "meta",
      {{"name", "THEME-COLOR"}, {"content", " red "}});
  Add(document.get(), html.get(), "meta",
      {{"name", "theme-color"}, {"content", "blue"}});

  std::vector<FaviconCandidate> candidates =
      CollectFaviconCandidates(*document);
  // Of the five links two remain: those without an href, with an empty one or with a javascript:
  // URL are left out.
  ASSERT_EQ(candidates.size(), 2u);
  EXPECT_EQ(candidates[0].url, "http://host.test/dir/a.png");
  EXPECT_EQ(candidates[0].icon_type, FaviconIconType::kFavicon);
  EXPECT_EQ(candidates[1].url, "http://other.test/t.png");
  EXPECT_EQ(candidates[1].icon_type, FaviconIconType::kTouchIcon);
  EXPECT_EQ(candidates[1].mime_type, "image/png");
  // Opaque red as ARGB: alpha FF, red FF, green and blue 00. It comes from the upper-case meta
  // with spaces around its value, and the later blue one is not reached.
  EXPECT_EQ(FindThemeColor(*document), std::optional<uint32_t>(0xFFFF0000u));

  // A <base> moves every candidate; past the limit, candidates are cut.
  Add(document.get(), html.get(), "base", {{"href", "http://base.test/"}});
  // The base element stands after the links and still applies to them: a.png moves from /dir/ on
  // host.test to the root of base.test.
  EXPECT_EQ(CollectFaviconCandidates(*document)[0].url,
            "http://base.test/a.png");
  // Two candidates are there already, so this makes two more than the limit.
  for (size_t i = 0; i < kMaxFaviconCandidates; ++i)
    Add(document.get(), html.get(), "link",
        {{"rel", "icon"}, {"href", "x.ico"}});
  EXPECT_EQ(CollectFaviconCandidates(*document).size(), kMaxFaviconCandidates);
  EXPECT_EQ(FindThemeColor(*DomDocument::Create("about:blank")), std::nullopt);
}

}  // namespace
}  // namespace engine
