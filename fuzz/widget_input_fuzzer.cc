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
#include "fuzz/record_round_trip.h"

namespace {

using fuzz::DecodeAndCheckRoundTrip;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  std::span<const uint8_t> bytes(data + 1, size - 1);
  if (data[0] % 2 == 0) {
    engine::InputEventAckRecord record;
    if (DecodeAndCheckRoundTrip(bytes, &record)) {
      CHECK(int(record.state) >= 0 &&
            record.state <= engine::InputEventAckState::kMaxValue);
    }
  } else {
    engine::ContextMenuRecord record;
    DecodeAndCheckRoundTrip(bytes, &record);
  }
  return 0;
}
