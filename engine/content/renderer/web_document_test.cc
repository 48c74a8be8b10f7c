// The embedder's handles: lookups that never fail loudly, inserted style
// sheets, the focused element and script values.
#include "engine/content/renderer/web_document.h"

#include <functional>

#include "engine/binding/test/binding_test_isolate.h"
#include "engine/content/renderer/dom_focus.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/dom_text_field.h"
#include "engine/content/renderer/html_replay.h"
#include "engine/content/renderer/web_input_element.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Checks the embedder's handles against documents parsed from short HTML strings. Each test gets a
// document of its own from Parse and keeps the reference for its whole run, while the handles and
// field objects are made from raw pointers into it. The lookup, style sheet and text field tests
// call the handles directly. The script test also runs page script in a DomScriptContext and
// compares what script and handles see.
scoped_refptr<DomDocument> Parse(std::string_view html) {
  scoped_refptr<DomDocument> document = DomDocument::Create("about:blank");
  ParseHtmlDocument(document.get(), html);
  return document;
}

TEST(WebDocumentTest, QuerySelectorGivesNullForInvalidSelectors) {
  // The div and its paragraph share the class x, so ".x" has two matches and the lookup must give
  // the first in tree order, the div with id "a".
  scoped_refptr<DomDocument> document =
      Parse("<title>T</title><div id=a class=x><p class=x>1</p></div>");
  WebDocument web(document.get());
  EXPECT_EQ(web.QuerySelector("div > .x").TagName(), "P");
  EXPECT_EQ(web.QuerySelector(".x").GetAttribute("id"), "a");
  // p:first-child is valid CSS but is expected to fail like the malformed ones: the selector
  // parser does not take it.
  for (const char* invalid :
       {"", "div >", "p:first-child", "[", "\xff\xfe", "a,,b"})
    EXPECT_TRUE(web.QuerySelector(invalid).IsNull()) << invalid;
  EXPECT_TRUE(web.QuerySelector("span").IsNull());
  EXPECT_EQ(web.Title(), "T");
  EXPECT_EQ(web.Body().TagName(), "BODY");
  EXPECT_TRUE(WebDocument().QuerySelector("div").IsNull());
}

TEST(WebDocumentTest, InsertedStyleSheetsByOrigin) {
  scoped_refptr<DomDocument> document = Parse("");
  WebDocument web(document.get());
  std::string author = web.InsertStyleSheet("a{}", WebStyleOrigin::kAuthor);
  std::string user = web.InsertStyleSheet("b{}", WebStyleOrigin::kUser);
  EXPECT_FALSE(author.empty());
  EXPECT_NE(author, user);
  EXPECT_EQ(web.InsertedStyleSheets(WebStyleOrigin::kAuthor).at(author), "a{}");
  // A key only removes in its own origin, once.
  EXPECT_FALSE(web.RemoveInsertedStyleSheet(author, WebStyleOrigin::kUser));
  EXPECT_TRUE(web.RemoveInsertedStyleSheet(author, WebStyleOrigin::kAuthor));
  EXPECT_FALSE(web.RemoveInsertedStyleSheet(author, WebStyleOrigin::kAuthor));
  // The user sheet outlives the attempt to remove the author's key from its origin and the author
  // removal itself.
  EXPECT_EQ(web.InsertedStyleSheets(WebStyleOrigin::kUser).size(), 1u);
}

// A text field's handle reads its datalist's usable options with their
// labels (the label attribute, else the text); other elements get none.
TEST(WebDocumentTest, InputElementsListTheirDatalistOptions) {
  // The list holds one option per rule: "a" has a label attribute, "b" falls back to its trimmed
  // text, "x" is disabled, the next has neither value nor text, and "c" sits inside a select.
  // Input n names a list that does not exist, and input c is a checkbox, so no text field.
  scoped_refptr<DomDocument> document = Parse(
      "<input id=i list=l value=v><input id=n list=missing>"
      "<input id=c type=checkbox>"
      "<datalist id=l><option value=a label=Alpha><option value=b>  Beta "
      "</option><option value=x disabled>X<option></option>"
      "<select><option value=c>Gamma</select></datalist>");
  WebDocument web(document.get());
  WebInputElement input = WebInputElement::From(web.GetElementById("i"));
  ASSERT_FALSE(input.IsNull());
  EXPECT_EQ(input.Value(), "v");
  std::vector<std::string> seen;
  for (const WebDatalistOption& option : input.DatalistOptions())
    seen.push_back(option.value + "=" + option.label);
  EXPECT_EQ(seen, (std::vector<std::string>{"a=Alpha", "b=Beta", "c=Gamma"}));
  EXPECT_TRUE(
      WebInputElement::From(web.GetElementById("n")).DatalistOptions().empty());
  EXPECT_TRUE(WebInputElement::From(web.GetElementById("c")).IsNull());
}

// A previewed suggestion shows in the field but is never its value, and
// goes with the next change of the value, the focus leaving, a reset or an
// accepted suggestion; clearing it gives back the state from before.
TEST(WebDocumentTest, ASuggestedValueIsAPreviewThatAnyChangeEnds) {
  scoped_refptr<DomDocument> document =
      Parse("<input id=i list=l value=v><input id=o>");
  WebDocument web(document.get());
  WebInputElement field = WebInputElement::From(web.GetElementById("i"));
  ASSERT_FALSE(field.IsNull());
  DomElement* other = web.GetElementById("o").element();
  // Typed edits and form resets are not offered by WebInputElement, so the cases below reach them
  // through the DomTextField itself.
  DomTextField* state = DomTextField::From(field.element());
  // Each case holds the action that ends the preview, then the value and autofill state expected
  // after it. The typed "t" must give "vt": it joins the real value "v", not the previewed
  // "apple".
  const struct {
    const char* name;
    std::function<void()> end;
    std::string value;
    WebAutofillState after;
  } cases[] = {
      {"a script value", [&] { field.SetValue("x"); }, "x",
       WebAutofillState::kNotFilled},
      {"a typed edit", [&] { state->ReplaceSelection(u"t"); }, "vt",
       WebAutofillState::kNotFilled},
      {"leaving the field", [&] { SetDocumentFocus(document.get(), other); },
       "v", WebAutofillState::kNotFilled},
      {"a form reset", [&] { state->ResetToDefault(); }, "v",
       WebAutofillState::kNotFilled},
      {"an accepted suggestion",
       [&] {
         field.SetAutofillValue(u"apricot", WebAutofillState::kAutofilled);
       },
       "apricot", WebAutofillState::kAutofilled},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    // The cases share one field, so each starts by putting the value back to "v" and taking the
    // focus again, which the case that leaves the field hands to the other input.
    state->ResetToDefault();
    ASSERT_TRUE(SetDocumentFocus(document.get(), field.element()));
    ASSERT_TRUE(field.Focused());
    // The newline shows that a preview is cleaned to one line: "ap\nple" reads back as "apple",
    // while Value() stays "v".
    field.SetSuggestedValue(u"ap\nple");
    EXPECT_EQ(field.SuggestedValue(), u"apple");
    EXPECT_EQ(field.Value(), "v");
    EXPECT_EQ(field.GetAutofillState(), WebAutofillState::kPreviewed);
    test.end();
    EXPECT_EQ(field.SuggestedValue(), u"");
    EXPECT_EQ(field.Value(), test.value);
    EXPECT_EQ(field.GetAutofillState(), test.after);
  }
  // A preview over an accepted value, cleared, leaves it accepted.
  field.SetSuggestedValue(u"apple");
  // The second preview must not take the first as the state to go back to: clearing it gives
  // kAutofilled, not kPreviewed. This relies on the accepted suggestion being the last case in the
  // table, which leaves "apricot" in the field.
  field.SetSuggestedValue(u"banana");
  field.SetSuggestedValue(u"");
  EXPECT_EQ(field.GetAutofillState(), WebAutofillState::kAutofilled);
  EXPECT_EQ(field.Value(), "apricot");
}

// Adds nothing to BindingTest; it gives the tests that need an isolate and a plain context a suite
// name of their own.
class WebNodeScriptTest : public test::BindingTest {};

TEST_F(WebNodeScriptTest, FocusAndScriptValues) {
  scoped_refptr<DomDocument> document = Parse("<input id=i><p id=p></p>");
  DomScriptContext context(isolate(), document, 0);
  std::string output;
  ASSERT_TRUE(context.RunScript(
      "document.getElementById('i').focus(); document.activeElement.id",
      &output));
  EXPECT_EQ(output, "i");
  WebDocument web(document.get());
  EXPECT_EQ(web.FocusedElement().GetAttribute("id"), "i");
  // Removing the focused element leaves no focus.
  ASSERT_TRUE(context.RunScript(
      "document.getElementById('i').remove(); document.activeElement.tagName",
      &output));
  // Without a focused element, script's document.activeElement falls back to the body, while the
  // handle answers null.
  EXPECT_EQ(output, "BODY");
  EXPECT_TRUE(web.FocusedElement().IsNull());

  // The local handles made from here on belong to this function, so it needs a scope of its own to
  // hold them.
  v8::HandleScope scope(isolate());
  WebElement p = web.GetElementById("p");
  v8::Local<v8::Value> value = p.ToScriptValue(context.context());
  // Equality compares the node pointers, so the round trip through script must end at the same
  // node, not at an equal copy.
  EXPECT_TRUE(WebNode::FromScriptValue(value) == p);
  EXPECT_TRUE(WebNode::FromScriptValue(v8::Object::New(isolate())).IsNull());
  // this-> is needed because the local DomScriptContext hides the fixture's context(), which is no
  // document-model context and so gives an empty value.
  EXPECT_TRUE(p.ToScriptValue(this->context()).IsEmpty());
}

}  // namespace
}  // namespace engine
