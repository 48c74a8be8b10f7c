// Fuzz target: the rule splitter of kept style sheet text (sheets come from
// the network). Besides not crashing: every rule is a non-empty piece of the
// text, the pieces in order and apart, with a known rule type.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/base/check.h"
#include "engine/content/renderer/dom_css_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t after = 0;
  for (const engine::CssRuleText& rule : engine::SplitCssRules(text)) {
    CHECK(!rule.css_text.empty());
    const size_t at = text.find(rule.css_text, after);
    CHECK(at != std::string_view::npos) << "a rule that is not of the text";
    after = at + rule.css_text.size();
    CHECK(rule.type >= 0 && rule.type <= 14);
  }
  return 0;
}
