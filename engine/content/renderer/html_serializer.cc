// Iterative serialisation, so that deep trees need no deep stack.
#include "engine/content/renderer/html_serializer.h"

#include <string_view>

#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/dom_node.h"

namespace engine {

namespace {

// A null parent, as for a detached text node, counts as not raw, so its text is escaped. The
// namespace check comes first: a style element inside svg has its text escaped like any other.
bool IsRawTextParent(const DomNode* parent) {
  const DomElement* element = parent ? parent->AsElement() : nullptr;
  if (!element || !element->IsHtml())
    return false;
  // clang-format off
  static constexpr std::string_view kRaw[] = {
      "style", "script", "xmp", "iframe", "noembed", "noframes", "plaintext",
      "noscript"};
  // clang-format on
  for (std::string_view name : kRaw) {
    if (element->local_name() == name)
      return true;
  }
  return false;
}

void AppendEscaped(std::string* out, std::string_view text, bool attribute) {
  // Working byte by byte is sound in UTF-8, since the ASCII characters tested here never occur
  // inside a longer sequence. One pass also means an ampersand just written is not escaped again.
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '&') {
      out->append("&amp;");
    } else if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
      out->append("&nbsp;");
      // The no-break space is two bytes, C2 A0; this steps over the second so that it is not
      // copied after the entity.
      ++i;
    } else if (attribute && c == '"') {
      out->append("&quot;");
    } else if (!attribute && c == '<') {
      out->append("&lt;");
    } else if (!attribute && c == '>') {
      out->append("&gt;");
    } else {
      out->push_back(c);
    }
  }
}

// The attributes whose values a serialization leaves out, and where.
struct CutSink {
  // Both pointers are borrowed for one serialisation and are set together; a null CutSink means
  // that values are written in full.
  const HtmlCutPicker* pick = nullptr;
  std::vector<HtmlCut>* cuts = nullptr;
};

void AppendStartTag(std::string* out,
                    const DomElement* element,
                    const CutSink* sink) {
  out->push_back('<');
  out->append(element->local_name());
  for (const DomAttribute& attribute : element->attributes()) {
    out->push_back(' ');
    out->append(attribute.name);
    out->append("=\"");
    // The offset is taken after the opening quote, so it is where the closing quote will land: for
    // an img at the very start with src picked, the text so far is 10 bytes long and the cut is at
    // 10. The cut points to the attribute rather than copying it, so it must be used before the
    // element's attributes change.
    if (sink && (*sink->pick)(*element, attribute))
      sink->cuts->push_back(HtmlCut{out->size(), element, &attribute});
    else
      AppendEscaped(out, attribute.value, true);
    out->push_back('"');
  }
  out->push_back('>');
  // The parser drops one newline after these start tags; keep a leading one.
  if (element->IsHtml() &&
      (element->local_name() == "pre" || element->local_name() == "textarea" ||
       element->local_name() == "listing")) {
    const DomNode* first = element->first_child();
    // The emptiness check guards the read of the first byte. Text "\nx" in a pre is written as two
    // newlines and x, which parses back to "\nx".
    if (first && first->IsText() && !first->data().empty() &&
        first->data()[0] == '\n') {
      out->push_back('\n');
    }
  }
}

// Nodes that script put under a void element are not written, as there is no end tag to close
// them. Elements outside the HTML namespace are never void here.
bool SkipsChildren(const DomNode* node) {
  const DomElement* element = node->AsElement();
  return element && element->IsHtml() &&
         IsVoidHtmlElement(element->local_name());
}

void AppendEndTag(std::string* out, const DomNode* node) {
  const DomElement* element = node->AsElement();
  if (!element || SkipsChildren(node))
    return;
  out->append("</");
  out->append(element->local_name());
  out->push_back('>');
}

// Everything but children for one node.
void AppendOpening(std::string* out, const DomNode* node, const CutSink* sink) {
  switch (node->type()) {
    case DomNodeType::kElement:
      AppendStartTag(out, node->AsElement(), sink);
      break;
    case DomNodeType::kText:
      // The real parent is asked even when serialising starts at the text node or at its parent,
      // so the children of a script alone still come out raw.
      if (IsRawTextParent(node->parent()))
        out->append(node->data());
      else
        AppendEscaped(out, node->data(), false);
      break;
    case DomNodeType::kComment:
      out->append("<!--");
      out->append(node->data());
      out->append("-->");
      break;
    case DomNodeType::kDocumentType:
      out->append("<!DOCTYPE ");
      out->append(node->NodeName());
      out->push_back('>');
      break;
    case DomNodeType::kDocument:
    case DomNodeType::kDocumentFragment:
      break;
  }
}

// Walks by parent and sibling links instead of recursing or keeping a stack. The root's own tags
// are left to the caller.
void AppendChildren(std::string* out,
                    const DomNode* root,
                    const CutSink* sink) {
  if (SkipsChildren(root))
    return;
  const DomNode* node = root->first_child();
  while (node) {
    AppendOpening(out, node, sink);
    // Going down puts off this node's end tag until the climb below comes back to it.
    if (node->first_child() && !SkipsChildren(node)) {
      node = node->first_child();
      continue;
    }
    AppendEndTag(out, node);
    // Climbs until a node has a next sibling, closing each element it leaves. After the x in
    // "<p><b>x</b></p><i>" it writes the end tags of b and p, then stops at p because i follows.
    // Testing for the root first keeps the walk out of the root's own siblings.
    while (node != root && !node->next_sibling()) {
      node = node->parent();
      if (node != root)
        AppendEndTag(out, node);
    }
    if (node == root)
      break;
    node = node->next_sibling();
  }
}

void AppendNode(std::string* out, const DomNode* node, const CutSink* sink) {
  if (node->IsDocument() || node->type() == DomNodeType::kDocumentFragment) {
    AppendChildren(out, node, sink);
    return;
  }
  AppendOpening(out, node, sink);
  if (node->first_child() && !SkipsChildren(node))
    AppendChildren(out, node, sink);
  AppendEndTag(out, node);
}

}  // namespace

std::string SerializeHtmlChildren(const DomNode* root) {
  std::string out;
  AppendChildren(&out, root, nullptr);
  return out;
}

std::string SerializeHtmlNode(const DomNode* node) {
  std::string out;
  AppendNode(&out, node, nullptr);
  return out;
}

std::string SerializeHtmlNodeWithCuts(const DomNode* node,
                                      const HtmlCutPicker& pick,
                                      std::vector<HtmlCut>* cuts) {
  std::string out;
  // New cuts are added after whatever the caller's vector already holds. Their offsets rise, since
  // the output only grows.
  CutSink sink{&pick, cuts};
  AppendNode(&out, node, &sink);
  return out;
}

}  // namespace engine
