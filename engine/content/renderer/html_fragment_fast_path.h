// The quick way in for innerHTML and its kin: markup made only of plainly
// nested elements (block and phrase elements, links, custom elements, a few
// void ones), text with the common character references and comments becomes
// a fragment in one linear pass. Whatever would need more of the HTML rules
// (implied end tags, misnesting, tables, forms, raw text, foreign content,
// rare references, invalid UTF-8) makes it give up, and the caller parses the
// markup in full instead; both ways give the same tree.
//
// The full parser's cost grows with the depth of open block elements; this
// one's does not, so deep markup of the common kind parses in time linear in
// its length. Neither recurses on the depth.
//
// Threading: the renderer main thread.
#ifndef ENGINE_CONTENT_RENDERER_HTML_FRAGMENT_FAST_PATH_H_
#define ENGINE_CONTENT_RENDERER_HTML_FRAGMENT_FAST_PATH_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/ref_counted.h"

namespace engine {

class DomDocument;
class DomNode;

// A token of plain markup.
struct PlainHtmlToken {
  enum class Kind { kStart, kEnd, kText, kComment };
  Kind kind;
  // The tag name, or the text or comment data.
  std::string text;
  std::vector<std::pair<std::string, std::string>> attributes;
  bool is_void = false;
};

// True when markup parsed into an HTML element named `context` (lower case)
// follows the ordinary body rules that the quick way knows.
bool IsPlainFragmentContext(std::string_view context);

// The nodes of `html` in a fragment of `document`, or null when the markup
// needs the full parser (nothing is made then). The context must be plain.
scoped_refptr<DomNode> ParsePlainHtmlFragment(DomDocument* document,
                                              std::string_view html);

// Whether the quick way takes elements named `name` (lower case).
bool IsPlainHtmlTagName(std::string_view name);

// Reads plain markup that follows a document's <body> start tag, as the
// body rules with no element open but the body would: up to the end of
// `html` or to a </body> or </html> end tag met with no element of the
// markup open. Gives the tokens, where reading ended (at that end tag's
// '<') and whether every element the tokens open is closed; false when the
// markup needs the full parser.
bool ReadPlainBodyTokens(std::string_view html,
                         std::vector<PlainHtmlToken>* tokens,
                         size_t* end,
                         bool* balanced);

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_HTML_FRAGMENT_FAST_PATH_H_
