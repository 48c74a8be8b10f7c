// Fuzzes the inline-style parser with arbitrary text: the written form of
// what parses reads back to an equal list and the same text; setting each
// declaration again on an empty style gives the same list.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/base/check.h"
#include "engine/content/renderer/dom_inline_style.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input =
      size ? std::string_view(reinterpret_cast<const char*>(data), size)
           : std::string_view();
  engine::DomInlineStyle style = engine::DomInlineStyle::Parse(input);
  std::string text = style.CssText();
  engine::DomInlineStyle again = engine::DomInlineStyle::Parse(text);
  CHECK(again == style) << text;
  CHECK_EQ(again.CssText(), text);

  engine::DomInlineStyle rebuilt;
  for (const engine::DomStyleDeclaration& declaration : style.declarations())
    CHECK(rebuilt.SetProperty(declaration.name, declaration.value,
                              declaration.important))
        << declaration.name << ": " << declaration.value;
  CHECK(rebuilt == style) << text;
  return 0;
}
