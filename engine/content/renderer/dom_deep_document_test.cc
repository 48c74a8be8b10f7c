// Deep and large documents from page script: markup nested 100,000 levels
// goes in and out through innerHTML and outerHTML, is cloned, queried,
// observed and moved without deep recursion; a result too long for a script
// string is a RangeError, not an empty string.
#include <memory>
#include <string>

#include "engine/binding/test/binding_test_isolate.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/html_replay.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

class DeepDocumentTest : public test::BindingTest {
 protected:
  DeepDocumentTest() {
    isolate()->SetMicrotasksPolicy(v8::MicrotasksPolicy::kExplicit);
    document_ = DomDocument::Create("https://example.test/");
    ParseHtmlDocument(document_.get(), "<body></body>");
    main_ = std::make_unique<DomScriptContext>(isolate(), document_, 0);
  }
  ~DeepDocumentTest() override { main_.reset(); }

  std::string Eval(std::string_view source) {
    std::string output;
    bool ok = main_->RunScript(source, &output);
    isolate()->PerformMicrotaskCheckpoint();
    return ok ? output : "threw " + output;
  }

  scoped_refptr<DomDocument> document_;
  std::unique_ptr<DomScriptContext> main_;
};

TEST_F(DeepDocumentTest, DeepMarkupRoundTripsWithoutRecursion) {
  EXPECT_EQ(
      Eval("var n = 100000;"
           "var html = '<div class=d>'.repeat(n) + 'x<b>y</b>' +"
           "    '</div>'.repeat(n);"
           "var records = 0;"
           "new MutationObserver(r => { records += r.length; })"
           "    .observe(document.body, {childList: true, subtree: true});"
           "document.body.innerHTML = html;"
           "var outer = document.body.firstChild;"
           "var deepest = document.querySelector('b');"
           "[document.body.innerHTML === html.replace(/class=d/g, "
           "'class=\"d\"'),"
           " outer.outerHTML.length, outer.cloneNode(true).innerHTML.length,"
           " document.body.textContent,"
           " document.querySelectorAll('div.d').length,"
           " deepest.closest('body') === document.body,"
           " outer.contains(deepest)].join()"),
      "true,2100009,2099988,xy,100000,true,true");
  // Moved out and back: the connection walks go through every level.
  EXPECT_EQ(Eval("outer.remove();"
                 "var connectedOut = deepest.isConnected;"
                 "document.body.append(outer);"
                 "[connectedOut, deepest.isConnected, records].join()"),
            "false,true,1");
  // One record each for the markup's insertion, the removal and the append.
  EXPECT_EQ(Eval("records"), "3");
  // The same depth by the full parser (markup it alone takes) and built
  // by script, then replaced: the old tree goes without deep recursion.
  EXPECT_EQ(
      Eval("var e = document.createElement('div');"
           "e.innerHTML = '<span>'.repeat(n) + '<table></table>';"
           "var node = e; var depth = 0;"
           "while (node.firstElementChild) { node = node.firstElementChild; "
           "depth++; }"
           "var built = document.createElement('div'); var at = built;"
           "for (var i = 0; i < n; i++) at = "
           "at.appendChild(document.createElement('i'));"
           "var length = built.innerHTML.length;"
           "document.body.innerHTML = ''; e.innerHTML = ''; built = at = null;"
           "[depth, node.nodeName, length, "
           "document.body.childNodes.length].join()"),
      "100001,TABLE,700000,0");
}

// Observers find the targets above a change through a kept ancestry; every
// kind of tree change that alters an ancestry must be seen.
TEST_F(DeepDocumentTest, ObserversSeeChangesWhereverTheTreeMoved) {
  EXPECT_EQ(
      Eval(
          "var log = [];"
          "var watched = document.createElement('section'); watched.id = "
          "'watched';"
          "document.body.append(watched);"
          "var observer = new MutationObserver(records => {"
          "  for (const r of records) log.push(r.type + ':' + r.target.id); });"
          "observer.observe(watched, {childList: true, attributes: true,"
          "                           subtree: true});"
          "function el(id) { var e = document.createElement('i'); e.id = id; "
          "return e; }"
          // A detached chain, changed at its bottom, then put in.
          "var x = el('x'), y = el('y'); x.append(y); y.append(el('z'));"
          "watched.append(x); y.append(el('w'));"
          // Taken out again: its changes are no longer seen.
          "x.remove(); y.append(el('v')); y.title = 'out';"
          // A leaf changed while out, then put in and changed again.
          "var leaf = el('leaf'); leaf.title = 'a'; watched.append(leaf);"
          "leaf.title = 'b';"
          // A second registration above a kept ancestry.
          "var other = el('other'); document.body.append(other);"
          "var deep = el('deep'); other.append(deep); deep.title = 'unseen';"
          "observer.observe(other, {attributes: true, subtree: true});"
          "deep.title = 'seen'; 0"),
      "0");
  EXPECT_EQ(Eval("log.join()"),
            "childList:watched,childList:y,childList:watched,childList:watched,"
            "attributes:leaf,attributes:deep");
}

TEST_F(DeepDocumentTest, MarkupTooLongForAStringThrowsRangeError) {
  // Raw text, so the serialisation copies it in one piece: past the
  // engine's longest string (about 2^29 characters).
  scoped_refptr<DomElement> script = document_->CreateElement("script");
  script->AppendChild(
      CreateDomText(document_.get(), std::string(size_t{600} << 20, 'a'))
          .get());
  ASSERT_TRUE(document_->body()->AppendChild(script.get()).ok());
  EXPECT_EQ(Eval("var s = document.querySelector('script');"
                 "var errors = [];"
                 "for (const get of [() => s.innerHTML, () => s.outerHTML,"
                 "                   () => document.body.innerHTML]) {"
                 "  try { get(); errors.push('no error'); }"
                 "  catch (e) { errors.push(e.name); } }"
                 "errors.join()"),
            "RangeError,RangeError,RangeError");
  EXPECT_EQ(Eval("try { s.innerHTML; } catch (e) { e.message }"),
            "The result is too long for a string (629145600 bytes).");
  // Nothing was lost: the text is still there.
  EXPECT_EQ(Eval("s.remove(); document.body.innerHTML = '<p>ok</p>';"
                 "document.body.innerHTML"),
            "<p>ok</p>");
  EXPECT_EQ(script->TextContent().size(), size_t{600} << 20);
}

}  // namespace
}  // namespace engine
