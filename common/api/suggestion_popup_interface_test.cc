// The main process's check of the suggestion lists a renderer sends.
#include "common/api/suggestion_popup_interface.h"

#include <limits>
#include <string>

#include "gtest/gtest.h"

namespace vornelle {
namespace {

// Feeds ValidateShowSuggestionsParams a table of records at and just past its limits and compares
// only whether a reason came back, so each refused row breaks one check alone and cannot pass on
// account of another.
TEST(SuggestionPopupInterfaceTest, RefusesWhatNoRendererOfOursSends) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float huge = std::numeric_limits<float>::infinity();
  const std::u16string longest(kMaxSuggestionLength, u'a');
  const struct {
    const char* name;
    float width;
    float height;
    size_t values;
    size_t labels;
    std::u16string text;
    bool refused;
  } cases[] = {
      {"a sound list", 10, 20, 2, 2, u"ok", false},
      {"the limits themselves", 0, 0, kMaxSuggestions, kMaxSuggestions, longest,
       false},
      {"NaN and infinite sizes are the popup's to convert", nan, huge, 1, 1,
       u"x", false},
      {"a negative width", -1, 20, 1, 1, u"x", true},
      {"a negative height", 10, -0.5f, 1, 1, u"x", true},
      {"too many values", 10, 20, kMaxSuggestions + 1, 0, u"x", true},
      {"too many labels", 10, 20, 0, kMaxSuggestions + 1, u"x", true},
      {"a string too long", 10, 20, 1, 1, longest + u"a", true},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    ShowSuggestionsParams params;
    // Set in every row, so the accepted ones also show that a negative position is not refused.
    params.x = -5;
    params.width = test.width;
    params.height = test.height;
    params.values.assign(test.values, u"v");
    params.labels.assign(test.labels, test.text);
    // Only the last value takes the text: the row at the limits holds 511 short values and one of
    // 1024 units. The guard covers the row without values, where back() would be undefined.
    if (!params.values.empty())
      params.values.back() = test.text;
    EXPECT_EQ(ValidateShowSuggestionsParams(params) != nullptr, test.refused);
  }
}

}  // namespace
}  // namespace vornelle
