// Inline styles: parsing what pages write, editing, and the written text
// reading back the same.
#include <string>

#include "engine/content/renderer/dom_inline_style.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Checks the inline style list from three sides, with no document or script involved. Tables feed
// text to the parser and the camel-case converter and compare the exact result, while the editing
// test carries one list through a chain of changes. Its steps depend on order, since each
// expectation builds on the edits before it. The text written out is the main measure, because it
// shows names, values, importance and order at once.
TEST(DomInlineStyleTest, ParsesAndWrites) {
  struct Case {
    const char* text;
    const char* css_text;
  };
  // clang-format off
  const Case kCases[] = {
      {"", ""},
      {"color: red", "color: red;"},
      {"  COLOR :Red ;; width:1px", "color: Red; width: 1px;"},
      {"color: red; color: blue", "color: blue;"},
      {"margin: 0 !important", "margin: 0 !important;"},
      {"margin: 0 ! IMPORTANT", "margin: 0 !important;"},
      {"--My-Var: 1", "--My-Var: 1;"},
      {"background: url(a;b.png) no-repeat", "background: url(a;b.png) no-repeat;"},
      {"content: 'a;b'; x: y", "content: 'a;b'; x: y;"},
      {"no colon; a: b", "a: b;"},
      {": novalue; 1a: b; a b: c; a:", ""},
      {"content: 'open", ""},
      {"width: calc(1px; height: 2px", ""},
      {"a: b\\", ""},
      {"a: b); c: d", "c: d;"},
  };
  // clang-format on
  for (const Case& test : kCases) {
    SCOPED_TRACE(test.text);
    DomInlineStyle style = DomInlineStyle::Parse(test.text);
    EXPECT_EQ(style.CssText(), test.css_text);
    // Compares lists rather than text, so importance must survive as a flag: "0 ! IMPORTANT" is
    // written as "0 !important" and has to read back as the value "0" with the flag set.
    EXPECT_EQ(DomInlineStyle::Parse(style.CssText()), style);
  }
}

TEST(DomInlineStyleTest, EditsKeepTheListParseable) {
  DomInlineStyle style = DomInlineStyle::Parse("color: red; width: 1px");
  EXPECT_EQ(style.GetPropertyValue("COLOR"), "red");
  EXPECT_EQ(style.GetPropertyValue("height"), "");
  EXPECT_TRUE(style.SetProperty("color", "blue", true));
  EXPECT_EQ(style.GetPropertyPriority("color"), "important");
  EXPECT_TRUE(style.SetProperty("height", " 2px "));
  // Setting an existing property keeps its place, so color stays ahead of width. The new height
  // goes last, with the spaces around "2px" gone.
  EXPECT_EQ(style.CssText(),
            "color: blue !important; width: 1px; height: 2px;");
  // Values that would not read back as one declaration change nothing.
  for (const char* bad : {"1px; color: green", "'open", "a)", "x\\"})
    EXPECT_FALSE(style.SetProperty("width", bad)) << bad;
  EXPECT_FALSE(style.SetProperty("bad name", "1"));
  EXPECT_FALSE(style.SetProperty("", "1"));
  // Still the parsed value after the four refused ones above.
  EXPECT_EQ(style.GetPropertyValue("width"), "1px");
  EXPECT_EQ(style.RemoveProperty("width"), "1px");
  EXPECT_EQ(style.RemoveProperty("width"), "");
  EXPECT_TRUE(style.SetProperty("color", ""));
  EXPECT_EQ(style.CssText(), "height: 2px;");
}

TEST(DomInlineStyleTest, CamelCaseNames) {
  struct Case {
    const char* camel;
    const char* property;
  };
  // clang-format off
  const Case kCases[] = {
      {"color", "color"}, {"backgroundColor", "background-color"},
      {"cssFloat", "float"}, {"webkitTransform", "-webkit-transform"},
      {"MozBoxSizing", "-moz-box-sizing"}, {"zIndex", "z-index"},
      {"a1", ""}, {"margin-top", ""}, {"", ""},
  };
  // clang-format on
  for (const Case& test : kCases)
    EXPECT_EQ(CssPropertyFromCamelCase(test.camel), test.property)
        << test.camel;
}

}  // namespace
}  // namespace engine
