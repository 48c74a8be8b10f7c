// The quick fragment parser against the full one: the same tree for the
// markup it takes, and a plain refusal for markup whose tree needs the full
// rules.
#include "engine/content/renderer/html_fragment_fast_path.h"

#include <string>
#include <string_view>

#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/html_replay.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Every node in tree order: kind, name, attributes and data, with its depth.
std::string Dump(const DomNode* root) {
  std::string out;
  for (const DomNode* node = root->first_child(); node;
       node = node->NextInPreOrder(root)) {
    int depth = 0;
    for (const DomNode* up = node->parent(); up != root; up = up->parent())
      ++depth;
    out += std::string(size_t(depth), ' ');
    if (const DomElement* element = node->AsElement()) {
      out += "<" + element->local_name();
      for (const DomAttribute& attribute : element->attributes())
        out += " " + attribute.name + "=[" + attribute.value + "]";
      out += ">";
    } else {
      out += (node->IsText() ? "#text[" : "#comment[") + node->data() + "]";
    }
    out += "\n";
  }
  return out;
}

class FragmentFastPathTest : public ::testing::Test {
 protected:
  scoped_refptr<DomDocument> document_ = DomDocument::Create();
};

TEST_F(FragmentFastPathTest, TakesPlainMarkupAndBuildsTheFullParsersTree) {
  // clang-format off
  const char* kTaken[] = {
      "",
      "just text, with > and \xC2\xA0 and \xF0\x9F\x98\x80",
      "Tom & Jerry, a < b, 1 <2, x&", "<a title='a & b' href='?x=1&=2'>&</a><",
      "<div id=a class='x y' data-n=\"1\" hidden><span>t</span></div>",
      "<DIV ID=A>upper case names</DIV>",
      "<p>one</p><p>two</p><ul><li>a</li><li>b</li></ul>",
      "<section><h1>t</h1><article><p>x<b>y<i>z</i></b></p></article></section>",
      "<a href='/x?a=1&amp;b=2'>link &lt;&gt;&quot;&apos;&nbsp;&#65;&#x42;&#X43;</a>",
      "<img src=x alt=''><br><br/><hr><wbr>",
      "<b><b><b><b>four deep</b></b></b></b>",
      "<x-card title=t><x-slot-item>custom</x-slot-item></x-card>",
      "a<!-- comment -- with dashes -->b<!---->c<!-- a <!-- b --->",
      "<div\n\tid = \"spaced\"  >unclosed at the end",
      "<p>open paragraph <span>and span",
      "<div><div><div>deep</div></div></div>trailing",
  };
  // clang-format on
  for (const char* context : {"div", "body", "span", "td", "li", "p"}) {
    ASSERT_TRUE(IsPlainFragmentContext(context)) << context;
    for (const char* html : kTaken) {
      scoped_refptr<DomNode> quick =
          ParsePlainHtmlFragment(document_.get(), html);
      ASSERT_TRUE(quick) << context << ": " << html;
      EXPECT_EQ(
          Dump(quick.get()),
          Dump(ParseHtmlFragmentInFull(document_.get(), context, html).get()))
          << context << ": " << html;
    }
  }
}

TEST_F(FragmentFastPathTest, GivesUpWhereTheTreeNeedsTheFullRules) {
  // clang-format off
  const std::string_view kRefused[] = {
      "<p>a<div>closes the paragraph</div>",  // implied end tag
      "<p>a<p>b",
      "<li>a<li>b",
      "<h1>a<h2>b</h2></h1>",
      "<a>a<a>b</a></a>",                      // nested links
      "<b><i>x</b></i>",                       // misnested
      "<div>x</span></div>",                   // stray end tag
      "<table><tr><td>x</td></tr></table>",    // tables, forms, raw text
      "<form></form>", "<script>1</script>", "<style>p{}</style>",
      "<textarea>x</textarea>", "<svg><circle/></svg>", "<template></template>",
      "<div/>",                                // self-closing non-void
      "</br>", "<!DOCTYPE html>", "<?x?>", "<!x>", "a <? b", "</>", "a </ b",
      "&hellip;", "&amp", "&#0;", "&#x80;", "&#xD800;", "&#1114112;",
      "a\rb", std::string_view("a\0b", 3), "\xFF", "\xC0\x80", "\xED\xA0\x80",
      "\xEF\xBB\xBF" "bom",
      "<div id=a id=b>", "<div a=\"1\"b=2>", "<div a=x/>", "<div a='1'/x>",
      "<!-->", "<!--->", "<!-- x --!>", "<!-- unclosed",
  };
  // clang-format on
  for (std::string_view html : kRefused)
    EXPECT_FALSE(ParsePlainHtmlFragment(document_.get(), html)) << html;
  for (const char* context : {"table", "tr", "select", "template", "textarea",
                              "script", "title", "html", "head", "pre"}) {
    EXPECT_FALSE(IsPlainFragmentContext(context)) << context;
  }
}

TEST_F(FragmentFastPathTest, ParseHtmlFragmentGivesOneTreeWhicheverWayItTakes) {
  // Refused by the quick way, so parsed in full: the same as asking for that.
  for (const char* html : {"<p>a<div>b</div>", "<table><td>x</table>",
                           "<div>&hellip;</div>", "<div>plain</div>"}) {
    EXPECT_EQ(Dump(ParseHtmlFragment(document_.get(), "div", html).get()),
              Dump(ParseHtmlFragmentInFull(document_.get(), "div", html).get()))
        << html;
  }
  // Unknown context names parse as in a <div>, custom elements among them.
  EXPECT_EQ(
      Dump(ParseHtmlFragment(document_.get(), "x-card", "<p>a</p>").get()),
      "<p>\n #text[a]\n");
}

}  // namespace
}  // namespace engine
