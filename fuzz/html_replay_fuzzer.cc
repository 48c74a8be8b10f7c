// Fuzzes the HTML replay with arbitrary bytes: the document it builds must be
// a sound tree (links agree both ways, no cycle), the id index must answer as
// a fresh walk does, and serialising is stable (the text of a parsed
// serialisation parses back to the same text). Fragment parsing of the same
// bytes must give a sound tree too.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/base/check.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/html_replay.h"
#include "engine/content/renderer/html_serializer.h"

namespace {

using engine::DomElement;
using engine::DomNode;
using engine::scoped_refptr;

// Checks the links of every node under `root`; returns the node count.
size_t CheckTree(const DomNode* root) {
  size_t count = 0;
  for (const DomNode* node = root; node; node = node->NextInPreOrder(root)) {
    CHECK_LT(++count, size_t{1} << 28) << "cycle";
    const DomNode* previous = nullptr;
    for (const DomNode* child = node->first_child(); child;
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
// own end tag, anything after a <plaintext>. The stability check skips those.
bool HasUnwritableText(const DomNode* root) {
  for (const DomNode* node = root; node; node = node->NextInPreOrder(root)) {
    const DomElement* element = node->AsElement();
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

// The serialisation of `html` parsed; nullopt when that tree has text HTML
// cannot write back.
std::optional<std::string> Reserialize(std::string_view html) {
  scoped_refptr<engine::DomDocument> document = engine::DomDocument::Create();
  engine::ParseHtmlDocument(document.get(), html);
  if (HasUnwritableText(document.get()))
    return std::nullopt;
  return engine::SerializeHtmlNode(document.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input =
      size ? std::string_view(reinterpret_cast<const char*>(data), size)
           : std::string_view();
  scoped_refptr<engine::DomDocument> document = engine::DomDocument::Create();
  engine::ParseHtmlDocument(document.get(), input);
  CheckTree(document.get());

  // The index holds, for every id, the first element in tree order.
  std::unordered_map<std::string, const DomElement*> first_by_id;
  for (const DomNode* node = document.get(); node;
       node = node->NextInPreOrder(document.get())) {
    if (const DomElement* element = node->AsElement()) {
      if (!element->id().empty())
        first_by_id.emplace(element->id(), element);
    }
  }
  for (const auto& [id, element] : first_by_id)
    CHECK_EQ(document->GetElementById(id), element) << id;

  // Serialised text is a fixed point after one round.
  std::optional<std::string> once = Reserialize(input);
  std::optional<std::string> twice = once ? Reserialize(*once) : std::nullopt;
  if (twice) {
    std::optional<std::string> thrice = Reserialize(*twice);
    CHECK(thrice && *thrice == *twice) << *once;
  }

  for (const char* context : {"div", "table", "select", "svg"}) {
    scoped_refptr<DomNode> fragment =
        engine::ParseHtmlFragment(document.get(), context, input);
    CHECK(!fragment->IsConnected());
    CheckTree(fragment.get());
  }
  return 0;
}
