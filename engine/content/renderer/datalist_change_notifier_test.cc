// The focused field's data list is watched: what counts as a change of its
// options, told once after the task that made it, and only for the focused
// field.
#include "engine/content/renderer/datalist_change_notifier.h"

#include <string>

#include "engine/base/bind.h"
#include "engine/base/run_loop.h"
#include "engine/base/test/task_environment.h"
#include "engine/binding/test/binding_test_isolate.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_focus.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/html_replay.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Each case builds a fresh page from this markup, focuses the field f, attaches a notifier, runs a
// script and counts the callbacks after the task queue is empty. The field starts on list l with
// options a and b; list m and the paragraph p are there for changes that should not count. The
// expected count is 0 or 1, since one script's changes share one check.
constexpr char kPage[] =
    "<input id=f list=l><p id=p></p>"
    "<datalist id=l><option id=a value=a label=A><option id=b value=b>Bee"
    "</option></datalist><datalist id=m><option value=m></datalist>";

class DatalistChangeNotifierTest : public test::BindingTest {
 protected:
  // Runs `script` in a new page whose field has the focus (unless
  // `blur_first`), and counts what the notifier tells once tasks ran.
  int CountNotices(const char* script, bool blur_first = false) {
    scoped_refptr<DomDocument> document = DomDocument::Create("about:blank");
    ParseHtmlDocument(document.get(), kPage);
    DomElement* field = document->GetElementById("f");
    // Focus has to be set before the script runs, because a check on an unfocused field tells
    // nothing.
    EXPECT_TRUE(SetDocumentFocus(document.get(), field));
    int told = 0;
    DatalistChangeNotifier notifier(
        field,
        BindRepeating(
            [](int* told, DomElement* field, const WebInputElement& changed) {
              // The callback must hand over the very field being watched, not just some input
              // element.
              EXPECT_EQ(changed.element(), field);
              ++*told;
            },
            Unretained(&told), Unretained(field)));
    // Blurred after the notifier took its snapshot and began listening, so the change is still
    // seen and it is the focus test in the check that stops the notice.
    if (blur_first)
      SetDocumentFocus(document.get(), nullptr);
    DomScriptContext context(isolate(), document, 0);
    std::string output;
    EXPECT_TRUE(context.RunScript(script, &output)) << output;
    // The comparison is a posted task, so the count stays 0 until the loop has run it.
    RunLoop().RunUntilIdle();
    return told;
  }

  // Provides the current task runner that the notifier posts its check to; without one no check
  // would be made.
  test::TaskEnvironment task_environment_;
};

// In the undone case value a goes to z and back to a: a check is posted, but the new snapshot
// equals the stored one, so 0 is expected. Emptying list m also posts a check and gives 0, because
// the field names l. Adding five options makes many mutations, yet only the first posts a task, so
// 1 is expected.
TEST_F(DatalistChangeNotifierTest, ChangesOfTheOptionsAreToldOnceAfterTheTask) {
  const struct {
    const char* name;
    const char* script;
    int told;
  } cases[] = {
      {"an option added",
       "var o = document.createElement('option'); o.setAttribute('value', 'c');"
       "document.getElementById('l').appendChild(o)",
       1},
      {"an option removed", "document.getElementById('a').remove()", 1},
      {"a value changed",
       "document.getElementById('a').setAttribute("
       "'value', 'z')",
       1},
      {"a label changed",
       "document.getElementById('a').setAttribute("
       "'label', 'Z')",
       1},
      {"the text of an option without a label",
       "document.getElementById('b').textContent = 'Bea'", 1},
      {"an option disabled",
       "document.getElementById('b').setAttribute('disabled', '')", 1},
      {"the field naming another list",
       "document.getElementById('f').setAttribute('list', 'm')", 1},
      {"the field's list attribute removed",
       "document.getElementById('f').removeAttribute('list')", 1},
      {"several changes in one script",
       "var l = document.getElementById('l');"
       "for (var i = 0; i < 5; i++) { var o = document.createElement('option');"
       "o.setAttribute('value', 'v' + i); l.appendChild(o); }",
       1},
      {"a change elsewhere in the page",
       "document.getElementById('p').setAttribute('title', 'x');"
       "document.getElementById('m').innerHTML = ''",
       0},
      {"a change undone in the same script",
       "var a = document.getElementById('a'); a.setAttribute('value', 'z');"
       "a.setAttribute('value', 'a')",
       0},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(CountNotices(test.script), test.told);
  }
  // A field that lost the focus is not told about.
  EXPECT_EQ(CountNotices("document.getElementById('a').remove()",
                         /*blur_first=*/true),
            0);
}

}  // namespace
}  // namespace engine
