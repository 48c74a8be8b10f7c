// Parsing and serialisation: round trips, fragments, and the replay's order,
// client calls and pause.
#include <string>
#include <vector>

#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/html_replay.h"
#include "engine/content/renderer/html_serializer.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Each call builds its own document, so the second pass over the first pass's output starts from
// an empty tree. Serialising a document node writes its children only, which is how a doctype or a
// comment before the root element gets into the result.
std::string ParseAndSerialize(std::string_view html) {
  scoped_refptr<DomDocument> document = DomDocument::Create();
  ParseHtmlDocument(document.get(), html);
  return SerializeHtmlNode(document.get());
}

TEST(HtmlReplayTest, SerialisationRoundTrips) {
  struct Case {
    const char* html;
    const char* serialized;
  };
  // clang-format off
  const Case kCases[] = {
      {"", "<html><head></head><body></body></html>"},
      {"<!doctype html><p>a", "<!DOCTYPE html><html><head></head><body><p>a</p></body></html>"},
      {"<br><img src=x><input value='a\"b'>",
       "<html><head></head><body><br><img src=\"x\"><input value=\"a&quot;b\"></body></html>"},
      {"<p>1 &lt; 2 &amp; 3 &gt; 0&nbsp;</p>",
       "<html><head></head><body><p>1 &lt; 2 &amp; 3 &gt; 0&nbsp;</p></body></html>"},
      {"<script>if (a < b && c) x = '</p>'</script>",
       "<html><head><script>if (a < b && c) x = '</p>'</script></head><body></body></html>"},
      {"<style>a > b { }</style><textarea>&lt;b&gt;</textarea>",
       "<html><head><style>a > b { }</style></head><body><textarea>&lt;b&gt;</textarea></body></html>"},
      {"<pre>\n\nx</pre>", "<html><head></head><body><pre>\n\nx</pre></body></html>"},
      {"<!-- c --><p title='&amp;'>",
       "<!-- c --><html><head></head><body><p title=\"&amp;\"></p></body></html>"},
      {"<table><td>cell</table>",
       "<html><head></head><body><table><tbody><tr><td>cell</td></tr></tbody></table></body></html>"},
      {"<svg viewBox='0 0 1 1'><foreignObject/></svg><math><mi>x</mi></math>",
       "<html><head></head><body><svg viewBox=\"0 0 1 1\"><foreignObject></foreignObject></svg>"
       "<math><mi>x</mi></math></body></html>"},
      {"<my-element data-x=1>t</my-element>",
       "<html><head></head><body><my-element data-x=\"1\">t</my-element></body></html>"},
      {"<p>a<p>b", "<html><head></head><body><p>a</p><p>b</p></body></html>"},
      {"\xff\xfe<p>\x80", "<html><head></head><body>\xef\xbf\xbd\xef\xbf\xbd<p>\xef\xbf\xbd</p></body></html>"},
  };
  // clang-format on
  for (const Case& test : kCases) {
    // Names the input in any failure below, since all cases share the same two expectations.
    SCOPED_TRACE(test.html);
    std::string once = ParseAndSerialize(test.html);
    EXPECT_EQ(once, test.serialized);
    // The output must be a fixed point: parsed again, it gives the same string. The pre case
    // depends on this. The parser drops the first of its two newlines, the serialiser writes one
    // back, and without that each pass would lose a line. The invalid bytes settle too, because by
    // the second pass they are well-formed replacement characters.
    EXPECT_EQ(ParseAndSerialize(once), once);
  }
}

// The context decides which tags survive: a td start tag is dropped inside a div but makes a cell
// inside a tr. All cases share one document, as the fragments are never inserted into it.
TEST(HtmlReplayTest, FragmentsParseInTheirContext) {
  scoped_refptr<DomDocument> document = DomDocument::Create();
  struct Case {
    const char* context;
    const char* html;
    const char* serialized;
  };
  // clang-format off
  const Case kCases[] = {
      {"div", "<b>x</b>y", "<b>x</b>y"},
      {"div", "<td>cell", "cell"},
      {"tr", "<td>cell", "<td>cell</td>"},
      {"select", "<option>a<option>b", "<option>a</option><option>b</option>"},
      {"no-such-element", "<i>x", "<i>x</i>"},
      {"div", "<html><body>z", "z"},
      {"div", "", ""},
  };
  // clang-format on
  for (const Case& test : kCases) {
    SCOPED_TRACE(test.html);
    scoped_refptr<DomNode> fragment =
        ParseHtmlFragment(document.get(), test.context, test.html);
    EXPECT_EQ(fragment->type(), DomNodeType::kDocumentFragment);
    EXPECT_EQ(SerializeHtmlChildren(fragment.get()), test.serialized);
  }
}

// Records the client calls and what the document held at each finished
// <script>.
class RecordingClient : public HtmlReplayClient {
 public:
  void DidInsertNode(HtmlReplay* replay, DomNode* node) override {
    // Elements made from HTML log upper-case names, such as "+P", and text nodes log "+#text".
    log.push_back("+" + node->NodeName());
  }
  void DidFinishElement(HtmlReplay* replay, DomElement* element) override {
    if (!element->HasTagName("script"))
      return;
    // The script's text node is already inserted at this point, so TextContent() is the complete
    // source.
    log.push_back("run " + element->TextContent());
    // A string is kept rather than a node because the tree goes on growing after this call.
    seen_by_scripts.push_back(SerializeHtmlNode(replay->document()));
    if (element->HasAttribute("src") && pause_on_src)
      replay->Pause();
  }
  void DidFinishReplay(HtmlReplay*) override { log.push_back("done"); }

  bool pause_on_src = false;
  std::vector<std::string> log;
  std::vector<std::string> seen_by_scripts;
};

// Only the finish of a script is logged, so the end of each p leaves no entry. The script's
// "+#text" comes before "run 1" because an element finishes after its children. The snapshot lacks
// the second paragraph yet still ends in body and html end tags: the serialiser closes whatever is
// open in the tree.
TEST(HtmlReplayTest, ScriptsSeeOnlyWhatPrecedesThem) {
  scoped_refptr<DomDocument> document = DomDocument::Create();
  RecordingClient client;
  HtmlReplay replay(document, "<p>a</p><script>1</script><p>b</p>", &client);
  EXPECT_TRUE(replay.Run());
  const std::vector<std::string> expected = {
      "+HTML",  "+HEAD", "+BODY", "+P",     "+#text", "+SCRIPT",
      "+#text", "run 1", "+P",    "+#text", "done"};
  EXPECT_EQ(client.log, expected);
  // Stops the test here on a wrong count, so that the index below stays in range.
  ASSERT_EQ(client.seen_by_scripts.size(), 1u);
  EXPECT_EQ(client.seen_by_scripts[0],
            "<html><head></head><body><p>a</p><script>1</script></body>"
            "</html>");
}

TEST(HtmlReplayTest, PauseStopsAfterTheScriptAndResumeGoesOn) {
  scoped_refptr<DomDocument> document = DomDocument::Create();
  RecordingClient client;
  client.pause_on_src = true;
  HtmlReplay replay(document, "<script src=a.js></script><p id=after>",
                    &client);
  // False means the end was not reached: the client paused when the script with a src finished.
  EXPECT_FALSE(replay.Run());
  EXPECT_TRUE(replay.paused());
  EXPECT_EQ(document->GetElementById("after"), nullptr);
  // Runs while paused do nothing.
  EXPECT_FALSE(replay.Run());
  // Script may change the tree meanwhile; the replay goes on into it.
  // The body does not exist yet.
  EXPECT_EQ(document->body(), nullptr);
  // The hr goes under the html element before the replay has made the body. The body is then
  // appended after it, so the expected markup has the hr between head and body.
  document->document_element()->AppendChild(
      document->CreateElement("hr").get());
  EXPECT_TRUE(replay.Resume());
  EXPECT_TRUE(replay.finished());
  EXPECT_EQ(SerializeHtmlNode(document.get()),
            "<html><head><script src=\"a.js\"></script></head><hr>"
            "<body><p id=\"after\"></p></body></html>");
  EXPECT_EQ(client.log.back(), "done");
}

// A script that removes the parser's open element: the rest of its content
// still parses into it (off the tree), nothing crashes, later nodes go on.
class RemovingClient : public HtmlReplayClient {
 public:
  void DidInsertNode(HtmlReplay* replay, DomNode* node) override {
    // Null for text nodes, such as the x inside the li, hence the check before id().
    DomElement* element = node->AsElement();
    if (element && element->id() == "dropped-at-once")
      element->Remove();
  }
  void DidFinishElement(HtmlReplay* replay, DomElement* element) override {
    // The input's one script sits in the div with id "gone", so this removes an element the replay
    // still has open.
    if (element->HasTagName("script"))
      element->parent()->Remove();
  }
};

// Covers two moments of removal: the div goes when a child of it finishes, the ul as soon as it is
// inserted and before its own child arrives.
TEST(HtmlReplayTest, ScriptsMayRemoveTheOpenElement) {
  scoped_refptr<DomDocument> document = DomDocument::Create();
  RemovingClient client;
  HtmlReplay replay(document,
                    "<div id=gone><script></script><p id=lost></p></div>"
                    "<ul id=dropped-at-once><li id=orphan>x</li></ul>"
                    "<p id=kept></p>",
                    &client);
  EXPECT_TRUE(replay.Run());
  // The lookups search the document's tree, so "lost" and "orphan" are not found although they
  // were parsed into the detached div and ul. "kept" is found because its parent, the body, was
  // never removed.
  EXPECT_EQ(document->GetElementById("gone"), nullptr);
  EXPECT_EQ(document->GetElementById("lost"), nullptr);
  EXPECT_EQ(document->GetElementById("orphan"), nullptr);
  EXPECT_TRUE(document->GetElementById("kept"));
}

// Unknown tags are named as the tokenizer ends the name: at a space, a '/'
// or the '>', whatever follows in the tag's text, and whatever dropped
// "</>" came just before it.
TEST(HtmlReplayTest, UnknownTagsKeepOnlyTheirName) {
  scoped_refptr<DomDocument> document = DomDocument::Create();
  // Calls the full parser directly, so the quick way for plain markup cannot take this input and
  // hide how gumbo's unknown tags are named.
  scoped_refptr<DomNode> fragment = ParseHtmlFragmentInFull(
      document.get(), "div",
      "<X-Card/b c>1</x-card><my-el\tid=a>2</my-el></></><odd<>3");
  // The slash ends the name "x-card", leaving b and c as attributes with empty values, and the tab
  // ends "my-el". A '<' does not end a name, so "odd<" keeps it, and that element, never closed in
  // the input, still gets an end tag.
  EXPECT_EQ(SerializeHtmlChildren(fragment.get()),
            "<x-card b=\"\" c=\"\">1</x-card><my-el id=\"a\">2</my-el>"
            "<odd<>3</odd<>");
}

}  // namespace
}  // namespace engine
