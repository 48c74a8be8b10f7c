#include "engine/content/renderer/gumbo/gumbo_library.h"

#include <cstring>
#include <string_view>

#include <gtest/gtest.h>

namespace engine {
namespace {

// The library stays unmapped until a gumbo function is first called, and the
// forwarders then reach the real one: a parse builds the tree and the name
// helpers answer.
TEST(GumboLibraryTest, LoadsOnFirstCallAndForwards) {
  EXPECT_FALSE(IsGumboLibraryLoaded());

  GumboOptions options = GumboDefaultOptions();
  EXPECT_TRUE(IsGumboLibraryLoaded());
  options.max_errors = 0;
  constexpr std::string_view kPage = "<p>one<svg><foreignobject>";
  GumboOutput* output =
      gumbo_parse_with_options(&options, kPage.data(), kPage.size());
  ASSERT_NE(output, nullptr);
  ASSERT_EQ(output->root->type, GUMBO_NODE_ELEMENT);
  EXPECT_EQ(output->root->v.element.tag, GUMBO_TAG_HTML);
  gumbo_destroy_output(&options, output);

  EXPECT_STREQ(gumbo_normalized_tagname(GUMBO_TAG_DIV), "div");
  EXPECT_EQ(gumbo_tag_enum("table"), GUMBO_TAG_TABLE);
  GumboStringPiece svg_name = {"foreignobject", std::strlen("foreignobject")};
  EXPECT_STREQ(gumbo_normalize_svg_tagname(&svg_name), "foreignObject");
  GumboStringPiece original = {"<b class=x>", std::strlen("<b class=x>")};
  gumbo_tag_from_original_text(&original);
  EXPECT_EQ(std::string_view(original.data, original.length), "b");
}

}  // namespace
}  // namespace engine
