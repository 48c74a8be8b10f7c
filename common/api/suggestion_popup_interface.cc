// Checks of the suggestion records a renderer sends.
#include "common/api/suggestion_popup_interface.h"

namespace vornelle {
namespace {

bool AllFit(const std::vector<std::u16string>& strings) {
  for (const std::u16string& text : strings) {
    if (text.size() > kMaxSuggestionLength)
      return false;
  }
  return true;
}

}  // namespace

const char* ValidateShowSuggestionsParams(const ShowSuggestionsParams& params) {
  // NaN passes both tests: the popup makes it 0.
  if (params.width < 0 || params.height < 0)
    return "a suggestion popup with a negative size";
  if (params.values.size() > kMaxSuggestions ||
      params.labels.size() > kMaxSuggestions) {
    return "a suggestion popup with too many entries";
  }
  if (!AllFit(params.values) || !AllFit(params.labels))
    return "a suggestion popup with an entry that is too long";
  return nullptr;
}

}  // namespace vornelle
