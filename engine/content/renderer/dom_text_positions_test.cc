// Positions in the tree the editing code keeps: their order and the text
// between them, across element and text nodes, and over deep and wide
// trees without recursion on the depth.
#include <string>
#include <vector>

#include "engine/base/utf_string_conversions.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/dom_text_positions.h"
#include "engine/content/renderer/html_replay.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

class DomTextPositionsTest : public ::testing::Test {
 protected:
  DomTextPositionsTest() : document_(DomDocument::Create()) {
    ParseHtmlDocument(document_.get(), "<body></body>");
  }

  DomElement* body() const { return document_->body(); }
  scoped_refptr<DomNode> Text(const char* data) {
    return CreateDomText(document_.get(), data);
  }

  scoped_refptr<DomDocument> document_;
};

// <body>"ab"<b>"cd"</b>"ef"</body>: positions in text nodes and between
// children, in either order.
TEST_F(DomTextPositionsTest, OrderAndTextAcrossNodes) {
  scoped_refptr<DomNode> ab = Text("ab"), cd = Text("cd"), ef = Text("ef");
  scoped_refptr<DomElement> b = document_->CreateElement("b");
  ASSERT_TRUE(body()->AppendChild(ab.get()).ok());
  ASSERT_TRUE(b->AppendChild(cd.get()).ok());
  ASSERT_TRUE(body()->AppendChild(b.get()).ok());
  ASSERT_TRUE(body()->AppendChild(ef.get()).ok());
  struct Case {
    DomBoundary start, end;
    int order;
    const char16_t* text;
  };
  const Case kCases[] = {
      {{ab.get(), 1}, {ef.get(), 1}, -1, u"bcde"},
      {{ef.get(), 1}, {ab.get(), 1}, 1, u""},
      {{ab.get(), 1}, {ab.get(), 1}, 0, u""},
      {{body(), 0}, {body(), 3}, -1, u"abcdef"},
      {{body(), 1}, {b.get(), 1}, -1, u"cd"},
      {{cd.get(), 2}, {body(), 2}, -1, u""},
      {{b.get(), 0}, {cd.get(), 0}, -1, u""},
      // An offset past the node's end reads as its end.
      {{ab.get(), 9}, {ef.get(), 0}, -1, u"cd"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(UTF16ToUTF8(c.text));
    EXPECT_EQ(CompareDomBoundaries(c.start, c.end), c.order);
    EXPECT_EQ(DomTextBetween(c.start, c.end), c.text);
  }
  // Pieces name each text node touched with the part inside.
  std::vector<DomTextPiece> pieces =
      DomTextPiecesBetween({ab.get(), 1}, {ef.get(), 1});
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].text, ab.get());
  EXPECT_EQ(pieces[0].from, 1u);
  EXPECT_EQ(pieces[0].to, 2u);
  EXPECT_EQ(pieces[1].text, cd.get());
  EXPECT_EQ(pieces[1].to - pieces[1].from, 2u);
  EXPECT_EQ(pieces[2].text, ef.get());
  EXPECT_EQ(pieces[2].from, 0u);
  EXPECT_EQ(pieces[2].to, 1u);
  // Positions in different trees have no text between them.
  scoped_refptr<DomNode> loose = Text("loose");
  EXPECT_TRUE(DomTextPiecesBetween({ab.get(), 0}, {loose.get(), 2}).empty());
}

TEST_F(DomTextPositionsTest, DeepAndWideTreesWithoutRecursion) {
  // "a" <i><i>...<i>"deep"</i>...</i></i> "z", nested 100,000 levels.
  constexpr int kDepth = 100000;
  scoped_refptr<DomNode> first = Text("a"), deep = Text("deep"),
                         last = Text("z");
  ASSERT_TRUE(body()->AppendChild(first.get()).ok());
  DomNode* parent = body();
  for (int i = 0; i < kDepth; ++i) {
    scoped_refptr<DomElement> level = document_->CreateElement("i");
    ASSERT_TRUE(parent->AppendChild(level.get()).ok());
    parent = level.get();
  }
  ASSERT_TRUE(parent->AppendChild(deep.get()).ok());
  ASSERT_TRUE(body()->AppendChild(last.get()).ok());
  EXPECT_EQ(DomTextBetween({first.get(), 0}, {deep.get(), 2}), u"ade");
  EXPECT_EQ(DomTextBetween({deep.get(), 1}, {last.get(), 1}), u"eepz");
  EXPECT_EQ(CompareDomBoundaries({last.get(), 0}, {deep.get(), 4}), 1);
  EXPECT_EQ(CompareDomBoundaries({parent, 1}, {last.get(), 0}), -1);

  // 20,000 siblings: one walk of the tree, not one per node.
  scoped_refptr<DomElement> wide = document_->CreateElement("div");
  ASSERT_TRUE(body()->AppendChild(wide.get()).ok());
  constexpr int kWidth = 20000;
  for (int i = 0; i < kWidth; ++i) {
    scoped_refptr<DomElement> p = document_->CreateElement("p");
    ASSERT_TRUE(p->AppendChild(Text("x").get()).ok());
    ASSERT_TRUE(wide->AppendChild(p.get()).ok());
  }
  DomNode* last_x = wide->last_child()->first_child();
  EXPECT_EQ(DomTextBetween({wide.get(), 1}, {last_x, 1}).size(),
            size_t(kWidth - 1));
}

}  // namespace
}  // namespace engine
