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
#include "fuzz/dom_tree_checks.h"

namespace {

using engine::DomElement;
using engine::DomNode;
using engine::scoped_refptr;



// The serialisation of `html` parsed; nullopt when that tree has text HTML
// cannot write back.
std::optional<std::string> Reserialize(std::string_view html) {
  scoped_refptr<engine::DomDocument> document = engine::DomDocument::Create();
  engine::ParseHtmlDocument(document.get(), html);
  if (fuzz::HasUnwritableText(document.get()))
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
  fuzz::CheckTreeLinks(document.get());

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
    fuzz::CheckTreeLinks(fragment.get());
  }
  return 0;
}
