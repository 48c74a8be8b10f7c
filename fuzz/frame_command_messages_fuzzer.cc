// Fuzz target: the page-command records a renderer's frame sends the main
// process (a search's count, the focus report), as the main process decodes
// them. The first byte picks the record, the rest is its wire form. Besides
// not crashing: a record that decodes re-encodes to bytes that decode to
// the same encoding again.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/content/interfaces/frame_command_messages.h"
#include "engine/ipc/record_codec.h"
#include "fuzz/record_round_trip.h"

namespace {

template <typename R>
void Check(std::span<const uint8_t> bytes) {
  R record;
  fuzz::DecodeAndCheckRoundTrip(bytes, &record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  std::span<const uint8_t> bytes(data + 1, size - 1);
  switch (data[0] % 2) {
    case 0:
      Check<engine::FindInFrameReplyRecord>(bytes);
      break;
    case 1:
      Check<engine::FrameFocusedRecord>(bytes);
      break;
  }
  return 0;
}
