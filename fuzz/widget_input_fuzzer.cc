// Fuzz target: the records a renderer sends the main process about input
// (WidgetInputHandlerHost.InputEventAck, FrameHostChannel.ShowContextMenu),
// as the main process decodes them. The first byte picks the record, the
// rest is its wire form. Besides not crashing: a record that decodes
// re-encodes to bytes that decode to the same encoding again, and an ack's
// state is in range.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/base/check.h"
#include "engine/content/interfaces/widget_input.h"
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
  if (data[0] % 2 == 0) {
    engine::InputEventAckRecord record;
    if (Check(bytes, &record)) {
      CHECK(int(record.state) >= 0 &&
            record.state <= engine::InputEventAckState::kMaxValue);
    }
  } else {
    engine::ContextMenuRecord record;
    Check(bytes, &record);
  }
  return 0;
}
