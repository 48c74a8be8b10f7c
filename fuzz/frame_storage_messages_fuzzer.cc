// Fuzz target: the cookie and web storage requests a renderer sends the main
// process (document.cookie writes, storage area opens and changes), as the
// main process decodes them. The first byte picks the record. Besides not
// crashing: a record that decodes has its kinds in range and re-encodes to
// bytes that decode to the same encoding again; changes applied to a small
// area keep its byte count equal to its items' and within its quota.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/base/check.h"
#include "engine/content/common/storage_area_map.h"
#include "engine/content/interfaces/frame_storage_messages.h"
#include "engine/ipc/record_codec.h"

namespace {

template <typename Record>
auto Encode(Record& record) {
  engine::ipc::RecordEncoder encoder;
  engine::ipc::EncodeRecord(encoder, record);
  return encoder.TakeBytes();
}

template <typename Record>
bool RoundTrips(std::span<const uint8_t> bytes, Record* record) {
  if (!engine::ipc::DecodeRecord(bytes, {}, record))
    return false;
  auto first = Encode(*record);
  Record again;
  const char* error = nullptr;
  CHECK(engine::ipc::DecodeRecord(first, {}, &again, &error))
      << "a decoded record's encoding does not decode: " << error;
  CHECK(Encode(again) == first) << "re-encoding changes a record";
  return true;
}

void CheckArea(const engine::StorageAreaMap& area, size_t quota) {
  size_t bytes = 0;
  for (const auto& [key, value] : area.items())
    bytes += (key.size() + value.size()) * sizeof(char16_t);
  CHECK(bytes == area.bytes()) << "the area's byte count is off";
  CHECK(area.bytes() <= quota) << "the area went over its quota";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  std::span<const uint8_t> bytes(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      engine::DocumentCookieRecord record;
      RoundTrips(bytes, &record);
      break;
    }
    case 1: {
      engine::OpenStorageAreaRecord record;
      if (RoundTrips(bytes, &record)) {
        CHECK(int(record.kind) >= 0 &&
              record.kind <= engine::StorageAreaKind::kMaxValue);
      }
      break;
    }
    case 2: {
      engine::StorageChangeRecord record;
      if (!RoundTrips(bytes, &record))
        break;
      CHECK(int(record.kind) >= 0 &&
            record.kind <= engine::StorageAreaKind::kMaxValue);
      CHECK(int(record.change) >= 0 &&
            record.change <= engine::StorageChangeKind::kMaxValue);
      // The change twice and its undoing on an area of 64 bytes.
      constexpr size_t kQuota = 64;
      engine::StorageAreaMap area(kQuota);
      for (int i = 0; i < 2; ++i) {
        switch (record.change) {
          case engine::StorageChangeKind::kSet:
            area.Set(record.key, record.value);
            break;
          case engine::StorageChangeKind::kRemove:
            area.Remove(record.key);
            break;
          case engine::StorageChangeKind::kClear:
            area.Clear();
            break;
        }
        CheckArea(area, kQuota);
      }
      area.Remove(record.key);
      CheckArea(area, kQuota);
      CHECK(area.Get(record.key) == nullptr);
      break;
    }
  }
  return 0;
}
