// Fuzzes the selector parser with arbitrary text: parsing never crashes, a
// failure is a SyntaxError with a message, and a parsed list's text parses
// back to an equal list (whose text is the same again). Matching a parsed
// list against a small tree must not crash either.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/check.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_selector.h"
#include "engine/content/renderer/html_replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input =
      size ? std::string_view(reinterpret_cast<const char*>(data), size)
           : std::string_view();
  engine::DomStatus status;
  std::optional<engine::DomSelectorList> list =
      engine::DomSelectorList::Parse(input, &status);
  if (!list) {
    CHECK(status.code() == engine::DomExceptionCode::kSyntaxError);
    CHECK(!status.message().empty());
    return 0;
  }
  std::string text = list->ToString();
  std::optional<engine::DomSelectorList> again =
      engine::DomSelectorList::Parse(text);
  CHECK(again) << text;
  CHECK(*again == *list) << text;
  CHECK_EQ(again->ToString(), text);

  static engine::DomDocument* document = [] {
    engine::DomDocument* made = engine::DomDocument::Create().release();
    engine::ParseHtmlDocument(
        made,
        "<div id=a class='x y' lang=en><p title=t><b>1</b></p></div><ul><li "
        "data-v=z>2</li></ul><svg><g id=G></g></svg>");
    return made;
  }();
  engine::QuerySelectorAll(document, *list);
  return 0;
}
