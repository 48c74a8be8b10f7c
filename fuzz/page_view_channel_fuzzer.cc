// Fuzz target: the background colour reports a renderer's page sends its
// view in the main process (FrameHostChannel.DidChangeBackgroundColor), as
// the main process decodes them. Besides not crashing: a report that decodes
// re-encodes to bytes that decode to the same encoding again, and the
// main process's own check accepts only reports it can show (a colour, or
// none with no colour bits) of a real navigation.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/base/check.h"
#include "engine/content/interfaces/page_view_messages.h"
#include "engine/ipc/record_codec.h"

namespace {

auto Encode(engine::BackgroundColorRecord& record) {
  engine::ipc::RecordEncoder encoder;
  engine::ipc::EncodeRecord(encoder, record);
  return encoder.TakeBytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine::BackgroundColorRecord record;
  if (!engine::ipc::DecodeRecord(std::span<const uint8_t>(data, size), {},
                                 &record)) {
    return 0;
  }
  if (engine::IsWellFormedBackgroundColor(record)) {
    CHECK(record.navigation_id > 0);
    CHECK(record.has_color || record.color == 0);
  }
  auto first = Encode(record);
  engine::BackgroundColorRecord again;
  const char* error = nullptr;
  CHECK(engine::ipc::DecodeRecord(first, {}, &again, &error))
      << "a decoded report's encoding does not decode: " << error;
  CHECK(Encode(again) == first) << "re-encoding changes a report";
  CHECK(again.navigation_id == record.navigation_id &&
        again.has_color == record.has_color && again.color == record.color)
      << "a report reads back otherwise";
  return 0;
}
