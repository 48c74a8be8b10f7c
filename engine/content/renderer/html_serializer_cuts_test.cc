// Tests of serializing a document with chosen attribute values left out:
// putting the values back at the cuts, escaped as the main process does
// for a saved page, gives the plain serialization, whatever they hold.
#include <string>
#include <vector>

#include "engine/content/interfaces/frame_save_page_messages.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/html_replay.h"
#include "engine/content/renderer/html_serializer.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

TEST(HtmlSerializerCutsTest, ValuesPutBackAtTheCutsGiveThePlainSerialization) {
  const char* kDocuments[] = {
      "<!doctype html><img src=a.png alt=x><p>text</p><img src=\"b&amp;c\">",
      "<link rel=stylesheet href='s.css?a=\"1\"'><script src=s.js></script>"
      "<pre>\nkept</pre><img src=\"\xC2\xA0nbsp\">",
      "<p>no links <a href=/x>here</a></p>",
  };
  for (const char* html : kDocuments) {
    scoped_refptr<DomDocument> document = DomDocument::Create();
    ParseHtmlDocument(document.get(), html);
    std::vector<HtmlCut> cuts;
    const std::string cut = SerializeHtmlNodeWithCuts(
        document.get(),
        [](const DomElement& element, const DomAttribute& attribute) {
          return attribute.name == "src" || attribute.name == "href";
        },
        &cuts);
    std::string rebuilt;
    size_t start = 0;
    for (const HtmlCut& at : cuts) {
      ASSERT_LE(at.offset, cut.size());
      EXPECT_EQ(cut[at.offset - 1], '"') << html;
      EXPECT_EQ(cut[at.offset], '"') << html;
      rebuilt += cut.substr(start, at.offset - start);
      rebuilt += EscapeSavedAttribute(at.attribute->value);
      start = at.offset;
    }
    rebuilt += cut.substr(start);
    EXPECT_EQ(rebuilt, SerializeHtmlNode(document.get())) << html;
  }
}

}  // namespace
}  // namespace engine
