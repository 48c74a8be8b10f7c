// Fuzz target: a page's media request as the main process decodes and
// checks it. Besides not crashing: a record that decodes re-encodes to
// bytes that decode to the same encoding again, and the check of what a
// renderer may send accepts or refuses it without crashing.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/content/interfaces/frame_media_requests.h"
#include "fuzz/record_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine::PageMediaAccessRecord record;
  if (fuzz::DecodeAndCheckRoundTrip(std::span<const uint8_t>(data, size),
                                    &record)) {
    (void)engine::IsValidPageMediaAccessRecord(record);
  }
  return 0;
}
