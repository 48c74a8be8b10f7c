// Checks the document-model fuzz targets share: the links of a tree, and
// whether HTML can write a tree back as it was.
#ifndef FUZZ_DOM_TREE_CHECKS_H_
#define FUZZ_DOM_TREE_CHECKS_H_

#include <cstddef>
#include <string>

#include "engine/base/check.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/dom_node.h"

namespace fuzz {

// Checks the links of every node under `root` (they agree both ways, no
// cycle, no document below the root, every node as connected as the root);
// returns the node count.
inline size_t CheckTreeLinks(const engine::DomNode* root) {
  size_t count = 0;
  for (const engine::DomNode* node = root; node;
       node = node->NextInPreOrder(root)) {
    CHECK_LT(++count, size_t{1} << 28) << "cycle";
    const engine::DomNode* previous = nullptr;
    for (const engine::DomNode* child = node->first_child(); child;
         child = child->next_sibling()) {
      CHECK_EQ(child->parent(), node);
      CHECK_EQ(child->previous_sibling(), previous);
      CHECK(!child->IsDocument());
      CHECK_EQ(child->IsConnected(), root->IsConnected());
      previous = child;
    }
    CHECK_EQ(node->last_child(), previous);
  }
  return count;
}

// HTML cannot write some trees back: text of a raw text element holding its
// own end tag, anything after a <plaintext>.
inline bool HasUnwritableText(const engine::DomNode* root) {
  for (const engine::DomNode* node = root; node;
       node = node->NextInPreOrder(root)) {
    const engine::DomElement* element = node->AsElement();
    if (!element || !element->IsHtml())
      continue;
    const std::string& name = element->local_name();
    if (name == "plaintext")
      return true;
    if (name != "style" && name != "script" && name != "xmp" &&
        name != "iframe" && name != "noembed" && name != "noframes" &&
        name != "noscript" && name != "textarea" && name != "title") {
      continue;
    }
    std::string text = element->TextContent();
    for (char& c : text)
      c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (text.find("</" + name) != std::string::npos)
      return true;
  }
  return false;
}

}  // namespace fuzz

#endif  // FUZZ_DOM_TREE_CHECKS_H_
