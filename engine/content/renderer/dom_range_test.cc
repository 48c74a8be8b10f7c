// Ranges over deep and wide documents: boundaries compared, their text read
// and deleted, and the selection's text, without recursion on the depth.
#include <memory>
#include <string>

#include "engine/binding/test/binding_test_isolate.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/html_replay.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Runs script against a parsed document and checks the joined result strings: one test nests
// 100000 elements, the other puts 20000 side by side, so a walk that recursed per level or
// mishandled many siblings would show up here.
class DomRangeTest : public test::BindingTest {
 protected:
  DomRangeTest() {
    isolate()->SetMicrotasksPolicy(v8::MicrotasksPolicy::kExplicit);
    document_ = DomDocument::Create("https://example.test/");
    ParseHtmlDocument(document_.get(), "<body></body>");
    main_ = std::make_unique<DomScriptContext>(isolate(), document_, 0);
  }
  // The script context is dropped before the document and the base class's isolate go.
  ~DomRangeTest() override { main_.reset(); }

  std::string Eval(std::string_view source) {
    std::string output;
    bool ok = main_->RunScript(source, &output);
    // The output is already taken here, so work done in microtasks does not show in it.
    isolate()->PerformMicrotaskCheckpoint();
    return ok ? output : "threw " + output;
  }

  scoped_refptr<DomDocument> document_;
  std::unique_ptr<DomScriptContext> main_;
};

// The range from (a, 0) to (deep, 2) reads "a" + "de". The selection is set backwards, from after
// "z" to (deep, 1), and still reads in tree order: "eep" + "z". Deleting up to (z, 0) leaves "z".
TEST_F(DomRangeTest, DeepDocumentsWithoutRecursion) {
  EXPECT_EQ(
      Eval("var n = 100000;"
           "document.body.innerHTML = 'a' + '<i>'.repeat(n) + 'deep' +"
           "    '</i>'.repeat(n) + 'z';"
           "var first = document.body.firstChild, last = "
           "document.body.lastChild;"
           "var deep = document.body.querySelectorAll('i')[n - 1].firstChild;"
           "var range = document.createRange();"
           "range.setStart(first, 0); range.setEnd(deep, 2);"
           "var text = range.toString();"
           "getSelection().setBaseAndExtent(last, 1, deep, 1);"
           "var selected = getSelection().toString();"
           "range.setEnd(last, 0); range.deleteContents();"
           "[text, selected, document.body.innerHTML].join()"),
      "ade,eepz,z");
}

// Starting at child 1 skips the first paragraph, so 19999 letters are read. The paragraphs wholly
// inside go; the last one holds the end boundary and stays, emptied, which leaves two children.
TEST_F(DomRangeTest, WideDocumentsDeleteWhatIsInside) {
  EXPECT_EQ(Eval("var n = 20000;"
                 "document.body.innerHTML = '<p>x</p>'.repeat(n);"
                 "var range = document.createRange();"
                 "range.setStart(document.body, 1);"
                 "range.setEnd(document.body.lastChild.firstChild, 1);"
                 "var text = range.toString().length;"
                 "range.deleteContents();"
                 "[text, document.body.childNodes.length,"
                 " document.body.lastChild.textContent === ''].join()"),
            "19999,2,true");
}

}  // namespace
}  // namespace engine
