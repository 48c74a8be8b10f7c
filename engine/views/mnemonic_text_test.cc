// Mnemonic markers stripped from labels, by table.
#include "engine/views/mnemonic_text.h"

#include "gtest/gtest.h"

namespace engine {
namespace {

// Runs RemoveMnemonicMarker over a table of labels and compares the shown text, position and span.
TEST(MnemonicTextTest, MarkersAreStrippedAndTheFirstMarkCounts) {
  struct Case {
    std::u16string label;
    std::u16string shown;
    int position;
    int span;
  };
  // Positions count in the shown text: in "Fish & Chips" the C is at 7, after "&&" has shrunk to
  // one character.
  const Case kCases[] = {
      {u"&File", u"File", 0, 1},
      {u"Save &as", u"Save as", 5, 1},
      {u"No marker", u"No marker", -1, 0},
      {u"Fish && &Chips", u"Fish & Chips", 7, 1},
      {u"&&Only literal", u"&Only literal", -1, 0},
      {u"Trailing&", u"Trailing", -1, 0},
      {u"&One &Two", u"One Two", 0, 1},
      {u"&\U0001F600 wide", u"\U0001F600 wide", 0, 2},
      {u"", u"", -1, 0},
  };
  for (const Case& c : kCases) {
    // Starting from 99 shows that both outputs are written even when nothing is marked.
    int position = 99, span = 99;
    EXPECT_EQ(RemoveMnemonicMarker(c.label, &position, &span), c.shown);
    EXPECT_EQ(position, c.position);
    EXPECT_EQ(span, c.span);
  }
}

}  // namespace
}  // namespace engine
