// Selection and Range as script uses them in real renderers: selections
// from an anchor to a focus in either direction, ranges made and moved,
// their text, deleting what they cover, and misuse.
#include <string>
#include <vector>

#include "engine/content/test/script_steps_test.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using ::testing::ElementsAreArray;

using WebContentsSelectionTest = test::ScriptStepsTest;

// Runs one long script in a renderer and compares the lines it logs, in order, with one expected
// list. The steps are not independent. They share the text nodes ab, cd and ef under the editable
// div, one selection and one range, so each starts from the state the last one left. Boundaries
// sit inside different text nodes, which makes the text cross the b element: from ab offset 1 to
// ef offset 1 it reads b, cd, e, logged as bcde. Deleting the same span later shortens those nodes
// for good, so steps that need the full text must come before it.
TEST_F(WebContentsSelectionTest, SelectionsAndRangesOverText) {
  // An offset counts characters in a text node but children in an element, so selecting the
  // contents of e ends at 3: text, b, text. Setting an end before the start moves the start too,
  // leaving the range collapsed. A null is logged as nothing, hence the double space after None;
  // JSON.stringify makes empty text visible as quotes. A second addRange changes nothing while the
  // selection holds a range, so the text stays bc. Removing the paragraph empties the selection,
  // and the later getRangeAt(0) needs that to throw IndexSizeError. The final loop logs one error
  // name per call, in list order.
  EXPECT_THAT(
      RunSteps(
          "const holder = document.createElement('div');"
          "document.documentElement.append(holder);"
          "holder.innerHTML = '<div id=e contenteditable>ab<b>cd</b>"
          "ef</div><p id=p>xyz</p>';"
          "const e = document.getElementById('e'), ab = e.firstChild,"
          "  cd = e.querySelector('b').firstChild, ef = e.lastChild;"
          "const sel = getSelection();"
          "sel.setBaseAndExtent(ab, 1, ef, 1);"
          "log('forward', sel.type, sel.isCollapsed, sel.rangeCount,"
          "    sel.anchorNode === ab, sel.anchorOffset, sel.focusNode === ef,"
          "    sel.focusOffset, sel.toString());"
          "sel.setBaseAndExtent(ef, 1, ab, 1);"
          "const got = sel.getRangeAt(0);"
          "log('backward', sel.toString(), sel.anchorNode === ef,"
          "    got.startContainer === ab, got.startOffset,"
          "    got.endContainer === ef, got.endOffset, got.collapsed,"
          "    got instanceof Range);"
          "sel.removeAllRanges();"
          "log('removed', sel.rangeCount, sel.type, sel.anchorNode,"
          "    JSON.stringify(sel.toString()));"
          "const range = document.createRange();"
          "log('made', range.startContainer === document, range.startOffset,"
          "    range.collapsed);"
          "range.selectNodeContents(e);"
          "log('contents', range.toString(), range.endOffset,"
          "    range.commonAncestorContainer === e);"
          "range.setStart(cd, 1); range.setEnd(ef, 1);"
          "log('moved', range.toString(), range.commonAncestorContainer === e);"
          "range.setEnd(ab, 1);"
          "log('end before start', range.collapsed,"
          "    range.startContainer === ab, JSON.stringify(range.toString()));"
          "range.setStart(ab, 0); range.setEnd(ab, 2); range.collapse(true);"
          "log('to start', range.startOffset, range.endOffset);"
          "range.setEnd(ab, 2); range.collapse();"
          "log('to end', range.startOffset, range.endOffset);"
          "const pick = document.createRange();"
          "pick.setStart(ab, 1); pick.setEnd(cd, 1);"
          "sel.addRange(pick);"
          "log('added', sel.toString(), sel.type);"
          "sel.addRange(document.createRange());"
          "log('one range', sel.toString());"
          "const across = new Range(); across.setStart(ab, 1);"
          "across.setEnd(ef, 1);"
          "across.deleteContents();"
          "log('deleted', e.innerHTML, across.collapsed,"
          "    across.startContainer === ab);"
          "const xyz = document.getElementById('p').firstChild;"
          "const one = document.createRange(); one.setStart(xyz, 1);"
          "one.setEnd(xyz, 2);"
          "log('one node', one.toString()); one.deleteContents();"
          "log('left', xyz.data, one.cloneRange().startOffset);"
          "sel.setBaseAndExtent(xyz, 0, xyz, 1);"
          "document.getElementById('p').remove();"
          "log('gone', sel.rangeCount, sel.type);"
          "for (const bad of [() => range.setStart(ab, 99),"
          "    () => range.setStart({}, 0),"
          "    () => sel.setBaseAndExtent(ab, 9, ab, 0),"
          "    () => sel.getRangeAt(0),"
          "    () => sel.addRange({}),"
          "    () => Range(),"
          "    () => Range.prototype.toString.call({})]) {"
          "  try { bad(); log('accepted'); } catch (e) { log(e.name); } }"),
      ElementsAreArray({"forward Range false 1 true 1 true 1 bcde",
                        "backward bcde true true 1 true 1 false true",
                        "removed 0 None  \"\"",
                        "made true 0 true",
                        "contents abcdef 3 true",
                        "moved de true",
                        "end before start true true \"\"",
                        "to start 0 0",
                        "to end 2 2",
                        "added bc Range",
                        "one range bc",
                        "deleted af true true",
                        "one node y",
                        "left xz 1",
                        "gone 0 None",
                        "IndexSizeError",
                        "TypeError",
                        "IndexSizeError",
                        "IndexSizeError",
                        "TypeError",
                        "TypeError",
                        "TypeError"}));
}

}  // namespace
}  // namespace engine
