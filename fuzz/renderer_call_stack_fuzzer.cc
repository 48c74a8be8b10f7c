// Fuzz target: the call stack a renderer answers the main process with
// (RendererCallStack.Collect), as the main process decodes it. Besides not
// crashing: a record that decodes re-encodes to bytes that decode to the
// same encoding again.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/content/interfaces/renderer_call_stack.h"
#include "fuzz/record_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine::CallStackRecord record;
  fuzz::DecodeAndCheckRoundTrip(std::span<const uint8_t>(data, size), &record);
  return 0;
}
