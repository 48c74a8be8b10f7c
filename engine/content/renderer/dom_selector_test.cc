// Selectors: what matches and what does not, the lookups built on them, and
// the texts that are SyntaxErrors.
#include <string>
#include <vector>

#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_selector.h"
#include "engine/content/renderer/html_replay.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Checks selector parsing, matching and the lookups built on them against one small page. The
// fixture parses this markup into its own document for each test, and the matching table names
// elements by the ids written here, so changing an id, an attribute or the nesting changes
// expected results. The tests of invalid texts and of round trips use the parser alone and never
// look at the page.
constexpr char kPage[] = R"(
<div id=outer class="box main" data-role="page top" lang=en-GB>
  <ul id=list>
    <li id=first class=item title="a&quot;b">one</li>
    <li id=second class="item done" data-x="">two</li>
  </ul>
  <section id=sec><p id=para><span id=deep>x</span></p></section>
</div>
<svg id=pic viewBox="0 0 1 1"><circle id=dot /></svg>
<p id="we:ird.id">w</p>
)";

class DomSelectorTest : public ::testing::Test {
 protected:
  DomSelectorTest() : document_(DomDocument::Create()) {
    ParseHtmlDocument(document_.get(), kPage);
  }

  // An expected `false` cannot pass by accident: a selector that does not parse, or an id that is
  // not in the page, also gives false but has already recorded a failure.
  bool Matches(const char* selector, const char* id) {
    std::optional<DomSelectorList> list = DomSelectorList::Parse(selector);
    EXPECT_TRUE(list) << selector;
    DomElement* element = document_->GetElementById(id);
    EXPECT_TRUE(element) << id;
    // EXPECT_TRUE does not stop the function, so both pointers are tested again before use.
    return list && element && list->Matches(element);
  }

  scoped_refptr<DomDocument> document_;
};

// Type and attribute names ignore case (`LI`, `[TITLE]`), while ids and attribute values do not
// (`#First`, `[lang$=gb]`). An empty operand equals an empty value with `=` but matches nothing
// with `^=`. A `~=` operand with a space in it cannot equal a single token.
TEST_F(DomSelectorTest, MatchesAndNonMatches) {
  struct Case {
    // The text after C++ unescaping. `\77 e` is `w` then `e`: the space ends the escape, as `e`
    // would otherwise be read as another hex digit. `\3a` needs no space because `i` is not one.
    const char* selector;
    const char* id;
    bool matches;
  };
  // clang-format off
  const Case kCases[] = {
      {"li", "first", true},          {"LI", "first", true},
      {"ul", "first", false},         {"*", "first", true},
      {"#first", "first", true},      {"#First", "first", false},
      {".item", "second", true},      {".done.item", "second", true},
      {".done", "first", false},      {"li.item#first", "first", true},
      {"[title]", "first", true},     {"[TITLE]", "first", true},
      {"[title]", "second", false},   {"[title='a\"b']", "first", true},
      {"[data-x='']", "second", true}, {"[data-x^='']", "second", false},
      {"[data-role~=top]", "outer", true}, {"[data-role~=to]", "outer", false},
      {"[data-role~='page top']", "outer", false},
      {"[lang^=en]", "outer", true},  {"[lang$=GB]", "outer", true},
      {"[lang$=gb]", "outer", false}, {"[lang*=n-G]", "outer", true},
      {"[lang=en]", "outer", false},
      {"div li", "first", true},      {"div > li", "first", false},
      {"ul > li", "first", true},     {"div > ul > li", "second", true},
      {"#outer span", "deep", true},  {"section > p > span", "deep", true},
      {"div > p span", "deep", false}, {"div p > span", "deep", true},
      {"div > section span", "deep", true},
      {"ul span", "deep", false},     {"span span", "deep", false},
      {"li, #deep", "deep", true},    {"ul, ol", "first", false},
      {"circle", "dot", true},        {"svg > circle", "dot", true},
      {"[viewBox]", "pic", true},     {"#we\\:ird\\.id", "we:ird.id", true},
      {"#\\77 e\\3aird\\2eid", "we:ird.id", true},
      {"  li  >  *  ", "first", false},  {"ul>*", "first", true},
  };
  // clang-format on
  for (const Case& test : kCases)
    EXPECT_EQ(Matches(test.selector, test.id), test.matches) << test.selector;
}

// The list includes valid CSS outside the supported subset, such as `a:hover` and `a + b`. The
// entries are string_views so that the one with an embedded NUL keeps its length of 3; as a plain
// C string it would end after `a`, which parses.
TEST_F(DomSelectorTest, InvalidSelectorsAreSyntaxErrors) {
  // clang-format off
  const std::string_view kInvalid[] = {
      "", " ", ",", "li,", ",li", "li,,p", "a:hover", "a::before", "a + b",
      "a ~ b", "> a", "a >", "a > > b", "#", ".", "#1a", ".5", "[", "[a",
      "[a=]", "[a='b]", "[a|=b]", "[a=b i]", "[1=b]", "ns|a", "a!", "a\\",
      "'str'", "a\n>", "[a=\"b\nc\"]", "a/* c */", std::string_view("a\0b", 3),
  };
  // clang-format on
  for (std::string_view text : kInvalid) {
    DomStatus status;
    EXPECT_FALSE(DomSelectorList::Parse(text, &status)) << text;
    EXPECT_EQ(status.code(), DomExceptionCode::kSyntaxError) << text;
    EXPECT_NE(status.message().find("is not a valid selector"),
              std::string::npos);
  }
}

// Compares the parsed lists, not the texts, so ToString may spell a selector differently. `#\31
// 23` is the id `123`, which has to be escaped again on output, since an id selector cannot start
// with a bare digit.
TEST_F(DomSelectorTest, TextRoundTrips) {
  // clang-format off
  const char* const kTexts[] = {
      "li", "a b > c", "#x.y[z]", "[a=\"b\\\"c\"]", "[a~=b], *", "-x", "--y",
      "#\\31 23", ".\\-", "[data-x*=\"\\a \"]", "\xc3\xa9l\xc3\xa9ment",
  };
  // clang-format on
  for (const char* text : kTexts) {
    std::optional<DomSelectorList> list = DomSelectorList::Parse(text);
    // ASSERT rather than EXPECT, because the optional is dereferenced below.
    ASSERT_TRUE(list) << text;
    std::optional<DomSelectorList> again =
        DomSelectorList::Parse(list->ToString());
    ASSERT_TRUE(again) << list->ToString();
    EXPECT_TRUE(*again == *list) << text << " -> " << list->ToString();
  }
}

TEST_F(DomSelectorTest, LookupsWalkInTreeOrder) {
  std::optional<DomSelectorList> items = DomSelectorList::Parse("li, p");
  ASSERT_TRUE(items);
  std::vector<std::string> ids;
  for (DomElement* element : QuerySelectorAll(document_.get(), *items))
    ids.push_back(element->id());
  EXPECT_EQ(ids,
            (std::vector<std::string>{"first", "second", "para", "we:ird.id"}));
  DomElement* list = document_->GetElementById("list");
  EXPECT_EQ(QuerySelectorFirst(list, *items)->id(), "first");
  // The root itself is not a candidate.
  std::optional<DomSelectorList> ul = DomSelectorList::Parse("ul");
  EXPECT_EQ(QuerySelectorFirst(list, *ul), nullptr);

  std::optional<DomSelectorList> box = DomSelectorList::Parse(".box");
  EXPECT_EQ(ClosestMatching(document_->GetElementById("deep"), *box)->id(),
            "outer");
  std::optional<DomSelectorList> span = DomSelectorList::Parse("span");
  // The starting element is itself a candidate, unlike the root of a query.
  EXPECT_EQ(ClosestMatching(document_->GetElementById("deep"), *span)->id(),
            "deep");
  EXPECT_EQ(ClosestMatching(list, *span), nullptr);
}

}  // namespace
}  // namespace engine
