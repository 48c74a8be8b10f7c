// The rules of a style sheet's text as a CSSOM rule list shows them, found
// by a least splitter: no declaration or selector is parsed (there is no
// style engine), only where each top-level rule starts and ends. Strings,
// comments, escapes and nested blocks are respected; a block left open at
// the end of the text ends there; unknown at-rules, @charset and text that
// never opens a block are dropped. One pass, no recursion.
#ifndef ENGINE_CONTENT_RENDERER_DOM_CSS_RULES_H_
#define ENGINE_CONTENT_RENDERER_DOM_CSS_RULES_H_

#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct CssRuleText {
  // CSSRule.type: 1 style, 3 import, 4 media, 5 font-face, 6 page,
  // 7 keyframes, 10 namespace, 11 counter-style, 12 supports,
  // 14 font-feature-values; 0 for the rules without a number (@layer,
  // @container, @property, @font-palette-values).
  int type = 1;
  // The rule as written, without the whitespace around it.
  std::string css_text;
};

std::vector<CssRuleText> SplitCssRules(std::string_view text);

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_CSS_RULES_H_
