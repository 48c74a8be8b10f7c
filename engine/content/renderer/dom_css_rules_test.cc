// The least rule splitter: where each rule of a sheet's text starts and
// ends, and what it drops.
#include "engine/content/renderer/dom_css_rules.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace engine {
namespace {

std::string Describe(const std::vector<CssRuleText>& rules) {
  std::string text;
  for (const CssRuleText& rule : rules)
    text += std::to_string(rule.type) + "[" + rule.css_text + "]";
  return text;
}

TEST(DomCssRulesTest, SplitsTopLevelRules) {
  // clang-format off
  const struct {
    const char* text;
    const char* expected;
  } kCases[] = {
      {"", ""},
      {"  /* only a comment */ ", ""},
      {"a{}b { c: d }", "1[a{}]1[b { c: d }]"},
      // Braces in strings, comments and escapes do not end a rule.
      {"a { content: \"}\" } b{}", "1[a { content: \"}\" }]1[b{}]"},
      {"a { content: '}' /* } */ } b{}", "1[a { content: '}' /* } */ }]1[b{}]"},
      {"a\\{ {} b{}", "1[a\\{ {}]1[b{}]"},
      // Nested blocks belong to their at-rule.
      {"@media print { a { b: c } d {} } e{}",
       "4[@media print { a { b: c } d {} }]1[e{}]"},
      {"@supports (display: grid) { a {} }", "12[@supports (display: grid) { a {} }]"},
      {"@import url(a.css) screen; a{}", "3[@import url(a.css) screen;]1[a{}]"},
      {"@IMPORT 'a;b.css'; a{}", "3[@IMPORT 'a;b.css';]1[a{}]"},
      {"@namespace svg url(x); @font-face { a: b } @page :first { }",
       "10[@namespace svg url(x);]5[@font-face { a: b }]6[@page :first { }]"},
      {"@keyframes k { from {} to {} }", "7[@keyframes k { from {} to {} }]"},
      {"@layer base; @container (min-width: 1px) { a {} }",
       "0[@layer base;]0[@container (min-width: 1px) { a {} }]"},
      // Dropped: @charset, unknown at-rules (with or without blocks) and a
      // prelude that never opens a block.
      {"@charset \"utf-8\"; a{}", "1[a{}]"},
      {"@unknown x { a {} } @other; a{}", "1[a{}]"},
      {"a{} b", "1[a{}]"},
      // The end of the text closes what is open.
      {"a { b: c", "1[a { b: c]"},
      {"@media x { a { b", "4[@media x { a { b]"},
      {"a { content: \"never closed", "1[a { content: \"never closed]"},
      {"a { /* never closed", "1[a { /* never closed]"},
      {"a\\", ""},
      {"<!-- a{} -->", "1[a{}]"},
  };
  // clang-format on
  for (const auto& c : kCases)
    EXPECT_EQ(Describe(SplitCssRules(c.text)), c.expected) << c.text;
}

// Deep nesting is counted, not recursed into.
TEST(DomCssRulesTest, DeepNestingIsOneRule) {
  std::string text = "@media x ";
  text += std::string(200000, '{');
  text += std::string(200000, '}');
  text += " a{}";
  const std::vector<CssRuleText> rules = SplitCssRules(text);
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].type, 4);
  EXPECT_EQ(rules[1].css_text, "a{}");
}

}  // namespace
}  // namespace engine
