// The least rule splitter of kept style sheet text.
#include "engine/content/renderer/dom_css_rules.h"

#include <cstddef>

#include "engine/base/string_util.h"

namespace engine {
namespace {

bool IsCssWhitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsNameChar(char c) {
  return IsAsciiAlphaNumeric(c) || c == '-' || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// The CSSRule.type of an at-rule named `name` (lower case), or -1 when the
// rule is dropped.
int AtRuleType(std::string_view name) {
  // clang-format off
  static constexpr struct { std::string_view name; int type; } kAtRules[] = {
      {"import", 3}, {"media", 4}, {"font-face", 5}, {"page", 6},
      {"keyframes", 7}, {"-webkit-keyframes", 7}, {"namespace", 10},
      {"counter-style", 11}, {"supports", 12}, {"font-feature-values", 14},
      {"layer", 0}, {"container", 0}, {"property", 0},
      {"font-palette-values", 0},
  };
  // clang-format on
  for (const auto& rule : kAtRules) {
    if (rule.name == name)
      return rule.type;
  }
  return -1;
}

// Past the comment starting at `i` ("/*"); the end of the text when it is
// never closed.
size_t SkipComment(std::string_view text, size_t i) {
  const size_t end = text.find("*/", i + 2);
  return end == std::string_view::npos ? text.size() : end + 2;
}

// Past the string whose quote is at `i`; a newline or the end of the text
// ends an unclosed one.
size_t SkipString(std::string_view text, size_t i) {
  const char quote = text[i++];
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\\') {
      i += 2;
      continue;
    }
    ++i;
    if (c == quote || c == '\n')
      break;
  }
  return i < text.size() ? i : text.size();
}

}  // namespace

std::vector<CssRuleText> SplitCssRules(std::string_view text) {
  std::vector<CssRuleText> rules;
  size_t i = 0;
  while (i < text.size()) {
    // Between rules: whitespace, comments and the HTML comment markers.
    const char c = text[i];
    if (IsCssWhitespace(c)) {
      ++i;
      continue;
    }
    if (text.compare(i, 2, "/*") == 0) {
      i = SkipComment(text, i);
      continue;
    }
    if (text.compare(i, 4, "<!--") == 0) {
      i += 4;
      continue;
    }
    if (text.compare(i, 3, "-->") == 0) {
      i += 3;
      continue;
    }
    const size_t start = i;
    int type = 1;
    if (c == '@') {
      size_t name_end = i + 1;
      while (name_end < text.size() && IsNameChar(text[name_end]))
        ++name_end;
      type = AtRuleType(ToLowerASCII(text.substr(i + 1, name_end - i - 1)));
      i = name_end;
    }
    // To the end of the rule: a ';' outside brackets for an at-rule, the
    // close of its first block for any rule.
    int depth = 0;
    bool opened_block = false;
    bool ended = false;
    while (i < text.size() && !ended) {
      const char d = text[i];
      if (d == '"' || d == '\'') {
        i = SkipString(text, i);
        continue;
      }
      if (d == '\\') {
        i += 2;
        continue;
      }
      if (d == '/' && i + 1 < text.size() && text[i + 1] == '*') {
        i = SkipComment(text, i);
        continue;
      }
      ++i;
      if (d == '{' || d == '(' || d == '[') {
        opened_block = opened_block || (d == '{' && depth == 0);
        ++depth;
      } else if (d == '}' || d == ')' || d == ']') {
        if (depth > 0)
          --depth;
        ended = depth == 0 && opened_block && d == '}';
      } else if (d == ';' && depth == 0 && start < text.size() &&
                 text[start] == '@') {
        ended = true;
      }
    }
    if (i > text.size())
      i = text.size();
    // A qualified rule needs a block; a dropped at-rule leaves nothing.
    if (type < 0 || (text[start] != '@' && !opened_block))
      continue;
    std::string_view rule =
        TrimWhitespaceASCII(text.substr(start, i - start), TRIM_ALL);
    rules.push_back(CssRuleText{type, std::string(rule)});
  }
  return rules;
}

}  // namespace engine
