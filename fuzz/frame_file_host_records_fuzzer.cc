// Fuzz target: the chosen-file records a renderer sends the main process
// (FrameFileHost's form submission with its parts, and a read of a chosen
// file), as the main process decodes them. Besides not crashing: a record
// that decodes re-encodes to bytes that decode to the same encoding again.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/content/interfaces/frame_file_host.h"
#include "fuzz/record_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  engine::FormSubmissionRecord submission;
  fuzz::DecodeAndCheckRoundTrip(bytes, &submission);
  engine::ChosenFileReadRecord read;
  fuzz::DecodeAndCheckRoundTrip(bytes, &read);
  return 0;
}
