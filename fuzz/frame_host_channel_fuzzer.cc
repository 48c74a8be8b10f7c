// Fuzz target: the records a renderer's frame sends the main process
// (FrameHostChannel), as the main process decodes them. The first byte picks
// the record, the rest is its wire form. Besides not crashing:
// - a record that decodes re-encodes to bytes that decode to the same
//   encoding again (decoding is a function of the bytes);
// - every enum that decodes is in its range.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/base/check.h"
#include "engine/content/interfaces/frame_host_channel.h"
#include "engine/ipc/record_codec.h"

namespace {

template <typename R>
auto Encode(R& record) {
  engine::ipc::RecordEncoder encoder;
  engine::ipc::EncodeRecord(encoder, record);
  return encoder.TakeBytes();
}

template <typename R>
bool Check(std::span<const uint8_t> bytes, R* out) {
  R record;
  if (!engine::ipc::DecodeRecord(bytes, {}, &record))
    return false;
  auto first = Encode(record);
  R again;
  const char* error = nullptr;
  CHECK(engine::ipc::DecodeRecord(first, {}, &again, &error))
      << "a decoded record's encoding does not decode: " << error;
  CHECK(Encode(again) == first) << "re-encoding changes a record";
  *out = std::move(record);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  std::span<const uint8_t> bytes(data + 1, size - 1);
  switch (data[0] % 5) {
    case 0: {
      engine::DidCommitNavigationRecord record;
      Check(bytes, &record);
      break;
    }
    case 1: {
      engine::FrameLoadRecord record;
      Check(bytes, &record);
      break;
    }
    case 2: {
      engine::FrameTitleRecord record;
      Check(bytes, &record);
      break;
    }
    case 3: {
      engine::ConsoleMessageRecord record;
      if (Check(bytes, &record)) {
        CHECK(int(record.level) >= 0 &&
              record.level <= engine::ConsoleMessageLevel::kMaxValue);
      }
      break;
    }
    case 4: {
      engine::MeaningfulLayoutRecord record;
      if (Check(bytes, &record)) {
        CHECK(int(record.kind) >= 0 &&
              record.kind <= engine::MeaningfulLayoutKind::kMaxValue);
      }
      break;
    }
  }
  return 0;
}
