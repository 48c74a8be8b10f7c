// Fuzzes fragment parsing (innerHTML, outerHTML, insertAdjacentHTML): the
// first byte picks the context element, the rest is the markup. Every
// fragment must be a sound tree (links agree both ways, no cycle, nothing
// connected); markup the quick way takes must give the full parser's tree,
// and its serialisation must parse back, the quick way again, to the same
// tree. The full parser's trees must write out as markup that parses back
// into a sound tree, the two ways agreeing on it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/check.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/html_fragment_fast_path.h"
#include "engine/content/renderer/html_replay.h"
#include "engine/content/renderer/html_serializer.h"
#include "fuzz/dom_tree_checks.h"

namespace {

using engine::DomElement;
using engine::DomNode;
using engine::scoped_refptr;

constexpr const char* kContexts[] = {"div",    "body", "span",   "td",
                                     "li",     "p",    "x-card", "table",
                                     "select", "pre",  "svg",    "textarea"};


// Kind, name, attributes and data of every node with its depth.
std::string Dump(const DomNode* root) {
  std::string out;
  for (const DomNode* node = root->first_child(); node;
       node = node->NextInPreOrder(root)) {
    size_t depth = 0;
    for (const DomNode* up = node->parent(); up != root; up = up->parent())
      ++depth;
    out.append(depth, ' ');
    if (const DomElement* element = node->AsElement()) {
      out += "<" + std::to_string(int(element->name_space())) + ":" +
             element->local_name();
      for (const engine::DomAttribute& attribute : element->attributes())
        out += " " + attribute.name + "=[" + attribute.value + "]";
      out += ">";
    } else {
      out += std::to_string(int(node->type())) + "[" + node->data() + "]";
    }
    out += "\n";
  }
  return out;
}


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  const char* context = kContexts[data[0] % std::size(kContexts)];
  std::string_view html(reinterpret_cast<const char*>(data) + 1, size - 1);
  scoped_refptr<engine::DomDocument> document = engine::DomDocument::Create();

  scoped_refptr<DomNode> fragment =
      engine::ParseHtmlFragment(document.get(), context, html);
  CHECK(!fragment->IsConnected());  // fragments are detached
  fuzz::CheckTreeLinks(fragment.get());
  scoped_refptr<DomNode> full =
      engine::ParseHtmlFragmentInFull(document.get(), context, html);
  CHECK(!full->IsConnected());  // fragments are detached
  fuzz::CheckTreeLinks(full.get());

  if (engine::IsPlainFragmentContext(context)) {
    if (scoped_refptr<DomNode> quick =
            engine::ParsePlainHtmlFragment(document.get(), html)) {
      std::string tree = Dump(quick.get());
      CHECK_EQ(tree, Dump(full.get())) << html;
      std::string written = engine::SerializeHtmlChildren(quick.get());
      scoped_refptr<DomNode> again =
          engine::ParsePlainHtmlFragment(document.get(), written);
      CHECK(again) << written;
      CHECK_EQ(Dump(again.get()), tree) << written;
      return 0;
    }
  }

  // The full parser's trees write out as markup that parses back into a
  // sound tree, and where the quick way takes that markup it agrees with the
  // full parser. (No fixed point is promised: misnested links and
  // formatting elements and fostered table content are rebuilt anew on
  // every round.)
  if (fuzz::HasUnwritableText(full.get()))
    return 0;
  std::string once = engine::SerializeHtmlChildren(full.get());
  scoped_refptr<DomNode> reparsed =
      engine::ParseHtmlFragmentInFull(document.get(), context, once);
  CHECK(!reparsed->IsConnected());  // fragments are detached
  fuzz::CheckTreeLinks(reparsed.get());
  if (engine::IsPlainFragmentContext(context)) {
    if (scoped_refptr<DomNode> quick =
            engine::ParsePlainHtmlFragment(document.get(), once)) {
      CHECK_EQ(Dump(quick.get()), Dump(reparsed.get())) << once;
    }
  }
  return 0;
}
