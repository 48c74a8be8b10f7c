// Fuzzes whole documents whose body may be read the linear way: the replay
// that takes the quick way where it can must build gumbo's tree and make the
// client calls gumbo's replay makes, in the same order. An odd first byte
// puts a <body> start tag before the rest, so that most inputs reach the
// quick way.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/check.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/html_replay.h"
#include "fuzz/dom_tree_checks.h"

namespace {

using engine::DomElement;
using engine::DomNode;
using engine::HtmlReplay;
using engine::scoped_refptr;

std::string Describe(const DomNode* node) {
  if (const DomElement* element = node->AsElement()) {
    std::string out = "<" + std::to_string(int(element->name_space())) + ":" +
                      element->local_name();
    for (const engine::DomAttribute& attribute : element->attributes())
      out += " " + attribute.name + "=[" + attribute.value + "]";
    return out + ">";
  }
  return std::to_string(int(node->type())) + "[" + node->data() + "]";
}

class RecordingClient : public engine::HtmlReplayClient {
 public:
  void DidInsertNode(HtmlReplay*, DomNode* node) override {
    calls += "+" + Describe(node) + "\n";
  }
  void DidFinishElement(HtmlReplay*, DomElement* element) override {
    calls += "-" + element->local_name() + "\n";
  }
  std::string calls;
};

// The tree with depths, then the client calls.
std::string Parse(std::string_view html, HtmlReplay::BodyParsing way) {
  scoped_refptr<engine::DomDocument> document = engine::DomDocument::Create();
  RecordingClient client;
  HtmlReplay replay(document, html, &client, way);
  CHECK(replay.Run());
  fuzz::CheckTreeLinks(document.get());
  std::string out;
  for (const DomNode* node = document->first_child(); node;
       node = node->NextInPreOrder(document.get())) {
    size_t depth = 0;
    for (const DomNode* up = node->parent(); up != document.get();
         up = up->parent()) {
      ++depth;
    }
    out += std::string(depth, ' ') + Describe(node) + "\n";
  }
  return out + "--\n" + client.calls;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  std::string html = (data[0] & 1) ? "<body>" : "";
  html.append(reinterpret_cast<const char*>(data) + 1, size - 1);
  CHECK_EQ(Parse(html, HtmlReplay::BodyParsing::kQuickWhereSound),
           Parse(html, HtmlReplay::BodyParsing::kFull))
      << html;
  return 0;
}
