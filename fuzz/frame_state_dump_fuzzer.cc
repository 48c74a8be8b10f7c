// Fuzz target: the state dump's answer a renderer's frame sends the main
// process, as the main process decodes it. Besides not crashing: a record
// that decodes re-encodes to bytes that decode to the same encoding again.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/content/interfaces/frame_state_dump.h"
#include "engine/ipc/record_codec.h"
#include "fuzz/record_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine::StateDumpReplyRecord record;
  fuzz::DecodeAndCheckRoundTrip(std::span<const uint8_t>(data, size), &record);
  return 0;
}
