// Focus, text fields and input events from script: focus moves with their
// events, what takes focus, tabIndex, values and selections of fields,
// elementFromPoint without layout, WheelEvent; and the field edits keys
// make, pinned by a table.
#include "engine/content/renderer/dom_input_bindings.h"

#include <map>
#include <memory>
#include <string>

#include "engine/base/utf_string_conversions.h"
#include "engine/binding/test/binding_test_isolate.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_focus.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/dom_text_field.h"
#include "engine/content/renderer/html_replay.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

class DomInputBindingsTest : public test::BindingTest {
 protected:
  void Load(std::string_view html) {
    document_ = DomDocument::Create("https://example.test/");
    ParseHtmlDocument(document_.get(), html);
    main_ = std::make_unique<DomScriptContext>(isolate(), document_, 0);
  }
  ~DomInputBindingsTest() override { main_.reset(); }

  std::string Eval(std::string_view source) {
    std::string output;
    if (!main_->RunScript(source, &output))
      return "threw " + output;
    return output;
  }

  scoped_refptr<DomDocument> document_;
  std::unique_ptr<DomScriptContext> main_;
};

struct ScriptCase {
  const char* script;
  const char* expected;
};

TEST_F(DomInputBindingsTest, FocusMovesWithItsEvents) {
  Load("<input id=a><input id=b><p id=p>text</p>");
  ASSERT_EQ(Eval(R"(var seen = [];
for (const type of ['focus', 'blur', 'focusin', 'focusout'])
  document.addEventListener(type, e => seen.push([e.type, e.target.id,
      e.relatedTarget ? e.relatedTarget.id : '-', e.bubbles, e.isTrusted,
      e instanceof FocusEvent].join(' ')), true);
var a = document.getElementById('a'), b = document.getElementById('b');
'ok')"),
            "ok");
  // clang-format off
  const ScriptCase kCases[] = {
      {"a.focus(); seen.splice(0).join('|')",
       "focus a - false true true|focusin a - true true true"},
      // Focusing the focused element again is no move.
      {"a.focus(); seen.splice(0).join('|')", ""},
      {"b.focus(); seen.splice(0).join('|') + ' ' + document.activeElement.id",
       "blur a b false true true|focusout a b true true true|"
       "focus b a false true true|focusin b a true true true b"},
      // Elements that take no focus leave it where it is.
      {"document.getElementById('p').focus(); document.activeElement.id", "b"},
      {"a.disabled = true; a.setAttribute('disabled', ''); a.focus(); "
       "document.activeElement.id", "b"},
      // blur() of another element does nothing; of the focused one moves
      // focus to none (the body answers activeElement).
      {"a.blur(); document.activeElement.id", "b"},
      {"b.blur(); seen.splice(0).join('|') + ' ' + document.activeElement.tagName",
       "blur b - false true true|focusout b - true true true BODY"},
      // A listener moving focus on blur wins over the move it interrupts.
      {"a.removeAttribute('disabled'); a.focus(); seen.length = 0;"
       "a.addEventListener('blur', () => document.getElementById('p')"
       ".setAttribute('tabindex', '0') || document.getElementById('p').focus(),"
       " {once: true});"
       "b.focus(); document.activeElement.id", "p"},
  };
  // clang-format on
  for (const ScriptCase& c : kCases)
    EXPECT_EQ(Eval(c.script), c.expected) << c.script;
}

TEST_F(DomInputBindingsTest, TabIndexAndSequentialOrder) {
  Load(
      "<div id=d></div><a id=plain>x</a><a id=link href=x>y</a>"
      "<input id=i><input id=h type=hidden><button id=btn tabindex=3>"
      "</button><span id=s tabindex=' 2'></span><div id=e contenteditable>"
      "</div>");
  // clang-format off
  const ScriptCase kCases[] = {
      {"['d', 'plain', 'link', 'i', 'h', 'btn', 's', 'e'].map(id => "
       "document.getElementById(id).tabIndex).join()",
       "-1,-1,0,0,-1,3,2,0"},
      {"var d = document.getElementById('d'); d.tabIndex = 4.7; "
       "d.getAttribute('tabindex') + ' ' + d.tabIndex", "4 4"},
      {"d.tabIndex = 2 ** 32 + 5; d.tabIndex", "5"},
      {"d.tabIndex = 'x'; d.tabIndex", "0"},
  };
  // clang-format on
  for (const ScriptCase& c : kCases)
    EXPECT_EQ(Eval(c.script), c.expected) << c.script;
  // Positive indices ascending (2, 3, 4... here 0 after the last set), then
  // the rest in tree order; around again at the end.
  ASSERT_EQ(Eval("d.tabIndex = -1; 'ok'"), "ok");
  std::string order;
  DomElement* at = nullptr;
  for (int i = 0; i < 6; ++i) {
    at = NextSequentialFocusElement(document_.get(), at, false);
    ASSERT_TRUE(at);
    order += at->id() + " ";
  }
  EXPECT_EQ(order, "s btn link i e s ");
  EXPECT_EQ(NextSequentialFocusElement(document_.get(),
                                       document_->GetElementById("s"), true)
                ->id(),
            "e");
  // From an element out of the order: its neighbours in the tree.
  DomElement* outside = document_->GetElementById("h");
  EXPECT_EQ(NextSequentialFocusElement(document_.get(), outside, false)->id(),
            "e");
  EXPECT_EQ(NextSequentialFocusElement(document_.get(), outside, true)->id(),
            "i");
}

TEST_F(DomInputBindingsTest, FieldValuesAndSelections) {
  Load(
      "<input id=i value='abc'><textarea id=t>one\ntwo</textarea>"
      "<input id=c type=checkbox value=on><div id=d></div>");
  // clang-format off
  const ScriptCase kCases[] = {
      {"var i = document.getElementById('i'); i.value", "abc"},
      // Until changed the value follows its attribute.
      {"i.setAttribute('value', 'xyz'); i.value", "xyz"},
      {"i.value = 'hello'; i.getAttribute('value') + ' ' + i.value + ' ' + "
       "i.selectionStart + ' ' + i.selectionEnd", "xyz hello 5 5"},
      {"i.value = 'a\\nb\\rc'; i.value", "abc"},
      {"i.setSelectionRange(1, 2); i.selectionStart + ',' + i.selectionEnd + "
       "',' + i.selectionDirection", "1,2,forward"},
      {"i.setSelectionRange(2, 9, 'backward'); i.selectionStart + ',' + "
       "i.selectionEnd + ',' + i.selectionDirection", "2,3,backward"},
      {"i.setSelectionRange(3, 1); i.selectionStart + ',' + i.selectionEnd",
       "1,1"},
      {"i.setSelectionRange(-1, -1); i.selectionStart", "3"},
      {"i.selectionStart = 0; i.selectionStart + ',' + i.selectionEnd", "0,3"},
      {"i.selectionEnd = 0; i.selectionStart + ',' + i.selectionEnd", "0,0"},
      {"i.select(); i.selectionStart + ',' + i.selectionEnd", "0,3"},
      {"i.setSelectionRange()", "threw TypeError: Not enough arguments."},
      {"var t = document.getElementById('t'); t.value", "one\ntwo"},
      {"t.value = 'x\\ny'; t.value + ' ' + t.textContent", "x\ny one\ntwo"},
      // Fields of other kinds have no text selection.
      {"var c = document.getElementById('c'); c.value + ' ' + c.selectionStart",
       "on null"},
      {"try { c.setSelectionRange(0, 0) } catch (e) { e.message }",
       "InvalidStateError: The element does not support selection."},
      // Other elements have no value; setting one keeps it as an expando.
      {"var d = document.getElementById('d'); String(d.value)", "undefined"},
      {"d.value = 7; d.value", "7"},
      {"Object.getOwnPropertyDescriptor(Element.prototype, 'value').get"
       ".call({})", "threw TypeError: Illegal invocation: the receiver is not "
       "an Element."},
  };
  // clang-format on
  for (const ScriptCase& c : kCases)
    EXPECT_EQ(Eval(c.script), c.expected) << c.script;
}

TEST_F(DomInputBindingsTest, ElementFromPointAndWheelEvents) {
  Load("<input id=i><p>x</p>");
  // clang-format off
  const ScriptCase kCases[] = {
      // No layout: every point shows where input goes.
      {"document.elementFromPoint(10, 10).tagName", "BODY"},
      {"document.getElementById('i').focus(); "
       "document.elementFromPoint(-5, 1e6).id", "i"},
      {"document.elementFromPoint(1)", "threw TypeError: Not enough arguments."},
      {"document.elementFromPoint(NaN, 0)",
       "threw TypeError: The provided double value is non-finite."},
      {"var w = new WheelEvent('wheel', {deltaY: 3, deltaMode: 1}); "
       "[w.deltaX, w.deltaY, w.deltaMode, w instanceof MouseEvent, w.isTrusted,"
       " WheelEvent.DOM_DELTA_PAGE].join()", "0,3,1,true,false,2"},
  };
  // clang-format on
  for (const ScriptCase& c : kCases)
    EXPECT_EQ(Eval(c.script), c.expected) << c.script;
  EXPECT_EQ(InputTargetElement(document_.get())->id(), "i");
}

// The edits keys make in a field: the value before, with its selection
// ("[" and "]" mark it, "|" a caret), the edit, and what it leaves.
TEST(DomTextFieldTest, Edits) {
  struct Case {
    const char* before;
    const char* edit;
    const char* after;
  };
  // clang-format off
  const Case kCases[] = {
      {"ab|c", "backspace", "a|c"},
      {"|abc", "backspace", "|abc"},
      {"a[bc]", "backspace", "a|"},
      {"ab|c", "delete", "ab|"},
      {"abc|", "delete", "abc|"},
      // A surrogate pair is one character.
      {"a\xF0\x9F\x98\x80|b", "backspace", "a|b"},
      {"a|\xF0\x9F\x98\x80" "b", "delete", "a|b"},
      {"a|\xF0\x9F\x98\x80" "b", "right", "a\xF0\x9F\x98\x80|b"},
      {"ab|c", "left", "a|bc"},
      {"a[bc]", "left", "a|bc"},
      {"a[bc]", "right", "abc|"},
      {"ab|c", "shift-left", "a[b]c"},
      {"a[b]c", "shift-right", "a[bc]"},
      {"ab|c", "home", "|abc"},
      {"ab|c", "shift-home", "[ab]c"},
      {"a|bc", "shift-end", "a[bc]"},
      {"a[bc]", "insert-xy", "axy|"},
      // Lines are the value's own.
      {"one\ntw|o", "up", "on|e\ntwo"},
      {"one\nt|wo", "down", "one\ntwo|"},
      {"o|ne", "up", "|one"},
      {"longer\nab\nlon|g", "up", "longer\nab|\nlong"},
      {"ab\nc|d", "shift-up", "a[b\nc]d"},
  };
  // clang-format on
  using Edit = void (*)(DomTextField*);
  const std::map<std::string, Edit> kEdits = {
      {"backspace", [](DomTextField* f) { f->DeleteBackward(); }},
      {"delete", [](DomTextField* f) { f->DeleteForward(); }},
      {"left", [](DomTextField* f) { f->MoveCaret(-1, false, false); }},
      {"right", [](DomTextField* f) { f->MoveCaret(1, false, false); }},
      {"shift-left", [](DomTextField* f) { f->MoveCaret(-1, false, true); }},
      {"shift-right", [](DomTextField* f) { f->MoveCaret(1, false, true); }},
      {"home", [](DomTextField* f) { f->MoveCaret(-1, true, false); }},
      {"shift-home", [](DomTextField* f) { f->MoveCaret(-1, true, true); }},
      {"shift-end", [](DomTextField* f) { f->MoveCaret(1, true, true); }},
      {"insert-xy", [](DomTextField* f) { f->ReplaceSelection(u"xy"); }},
      {"up", [](DomTextField* f) { f->MoveLine(-1, false); }},
      {"down", [](DomTextField* f) { f->MoveLine(1, false); }},
      {"shift-up", [](DomTextField* f) { f->MoveLine(-1, true); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.before) + " " + c.edit);
    scoped_refptr<DomDocument> document = DomDocument::Create();
    scoped_refptr<DomElement> input = document->CreateElement("textarea");
    DomTextField* field = DomTextField::From(input.get());
    ASSERT_TRUE(field);
    // Parse the marked value.
    std::u16string marked = UTF8ToUTF16(c.before), value;
    uint32_t start = 0, end = 0;
    for (char16_t ch : marked) {
      if (ch == u'|') {
        start = end = uint32_t(value.size());
      } else if (ch == u'[') {
        start = uint32_t(value.size());
      } else if (ch == u']') {
        end = uint32_t(value.size());
      } else {
        value.push_back(ch);
      }
    }
    field->SetValue(value);
    field->SetSelection(start, end);
    kEdits.at(c.edit)(field);
    // Mark the result the same way.
    std::u16string result = field->Value();
    const uint32_t s = field->selection_start(), e = field->selection_end();
    if (s == e) {
      result.insert(s, u"|");
    } else {
      result.insert(e, u"]");
      result.insert(s, u"[");
    }
    EXPECT_EQ(UTF16ToUTF8(result), c.after);
  }
}

}  // namespace
}  // namespace engine
