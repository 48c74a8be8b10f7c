// HTML serialisation of the tree: innerHTML and outerHTML getters, the
// renderer test control's DOM dump. Void elements get no end tag, raw text
// elements keep their text as it is, everything else is escaped.
#ifndef ENGINE_CONTENT_RENDERER_HTML_SERIALIZER_H_
#define ENGINE_CONTENT_RENDERER_HTML_SERIALIZER_H_

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace engine {

class DomElement;
class DomNode;
struct DomAttribute;

// The node's children (innerHTML).
std::string SerializeHtmlChildren(const DomNode* node);
// The node and its children (outerHTML; a document gives its children).
std::string SerializeHtmlNode(const DomNode* node);

// Where SerializeHtmlNodeWithCuts left an attribute's value out: the byte
// offset in its result (between the attribute's quotes) and the attribute.
struct HtmlCut {
  size_t offset = 0;
  const DomElement* element = nullptr;
  const DomAttribute* attribute = nullptr;
};
using HtmlCutPicker =
    std::function<bool(const DomElement& element, const DomAttribute& attr)>;
// SerializeHtmlNode, leaving out the value of every attribute `pick` picks
// and telling where, in document order (for a saved page's links).
std::string SerializeHtmlNodeWithCuts(const DomNode* node,
                                      const HtmlCutPicker& pick,
                                      std::vector<HtmlCut>* cuts);

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_HTML_SERIALIZER_H_
