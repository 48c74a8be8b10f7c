// Fuzz target: the suggestion lists a renderer sends the main process
// (SuggestionPopupHost.ShowPopup), as the main process decodes and checks
// them. Besides not crashing: a list that decodes re-encodes to bytes that
// decode to the same encoding again, and one the checks accept holds at
// most the allowed number of entries, each no longer than allowed, with a
// size that is not negative.
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/api/suggestion_popup_interface.h"
#include "engine/base/check.h"
#include "engine/ipc/record_codec.h"

namespace {

auto Encode(vornelle::ShowSuggestionsParams& record) {
  engine::ipc::RecordEncoder encoder;
  engine::ipc::EncodeRecord(encoder, record);
  return encoder.TakeBytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vornelle::ShowSuggestionsParams record;
  if (!engine::ipc::DecodeRecord(std::span<const uint8_t>(data, size), {},
                                 &record)) {
    return 0;
  }
  auto first = Encode(record);
  vornelle::ShowSuggestionsParams again;
  const char* error = nullptr;
  CHECK(engine::ipc::DecodeRecord(first, {}, &again, &error))
      << "a decoded list's encoding does not decode: " << error;
  CHECK(Encode(again) == first) << "re-encoding changes a list";
  if (vornelle::ValidateShowSuggestionsParams(record))
    return 0;
  CHECK(!(record.width < 0) && !(record.height < 0));
  CHECK(record.values.size() <= vornelle::kMaxSuggestions);
  CHECK(record.labels.size() <= vornelle::kMaxSuggestions);
  for (const auto* list : {&record.values, &record.labels}) {
    for (const std::u16string& text : *list)
      CHECK(text.size() <= vornelle::kMaxSuggestionLength);
  }
  return 0;
}
