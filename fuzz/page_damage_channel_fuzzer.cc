// Fuzz target: the reports of changes a renderer's page sends its view in the
// main process (FrameHostChannel.DidDamagePage), as the main process decodes
// them. Besides not crashing: a report that decodes has a reason in range,
// re-encodes to bytes that decode to the same encoding again, and the main
// process's own check accepts only reports of a real navigation.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/base/check.h"
#include "engine/content/interfaces/page_damage_messages.h"
#include "engine/ipc/record_codec.h"

namespace {

auto Encode(engine::PageDamageRecord& record) {
  engine::ipc::RecordEncoder encoder;
  engine::ipc::EncodeRecord(encoder, record);
  return encoder.TakeBytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine::PageDamageRecord record;
  if (!engine::ipc::DecodeRecord(std::span<const uint8_t>(data, size), {},
                                 &record)) {
    return 0;
  }
  CHECK(record.reason >= engine::PageDamageReason::kMutation &&
        record.reason <= engine::PageDamageReason::kMaxValue)
      << "a reason out of range decodes";
  if (engine::IsWellFormedPageDamage(record))
    CHECK(record.navigation_id > 0);
  auto first = Encode(record);
  engine::PageDamageRecord again;
  const char* error = nullptr;
  CHECK(engine::ipc::DecodeRecord(first, {}, &again, &error))
      << "a decoded report's encoding does not decode: " << error;
  CHECK(Encode(again) == first) << "re-encoding changes a report";
  CHECK(again.navigation_id == record.navigation_id &&
        again.reason == record.reason)
      << "a report reads back otherwise";
  return 0;
}
