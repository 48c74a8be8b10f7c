// HTML serialisation of the tree: innerHTML and outerHTML getters, the
// renderer test control's DOM dump. Void elements get no end tag, raw text
// elements keep their text as it is, everything else is escaped.
#ifndef ENGINE_CONTENT_RENDERER_HTML_SERIALIZER_H_
#define ENGINE_CONTENT_RENDERER_HTML_SERIALIZER_H_

#include <string>

namespace engine {

class DomNode;

// The node's children (innerHTML).
std::string SerializeHtmlChildren(const DomNode* node);
// The node and its children (outerHTML; a document gives its children).
std::string SerializeHtmlNode(const DomNode* node);

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_HTML_SERIALIZER_H_
