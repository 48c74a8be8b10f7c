// Fuzz target: the frame utility records a renderer's frame sends the main
// process (the first-layout report, the temporary zoom, the permission
// query), as the main process decodes them. The first byte picks the
// record, the rest is its wire form. Besides not crashing, a record that
// decodes re-encodes to bytes that decode to the same encoding again, and a
// decoded permission name is one the interface knows.
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/api/frame_utility_interface.h"
#include "engine/base/check.h"
#include "engine/ipc/record_codec.h"
#include "fuzz/record_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  std::span<const uint8_t> bytes(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      vornelle::FrameFirstLayoutParams record;
      fuzz::DecodeAndCheckRoundTrip(bytes, &record);
      break;
    }
    case 1: {
      vornelle::FrameTemporaryZoomParams record;
      fuzz::DecodeAndCheckRoundTrip(bytes, &record);
      break;
    }
    default: {
      vornelle::FramePermissionQueryParams record;
      if (fuzz::DecodeAndCheckRoundTrip(bytes, &record)) {
        CHECK(static_cast<int32_t>(record.name) >= 0 &&
              record.name <= vornelle::FramePermissionName::kMaxValue);
      }
      break;
    }
  }
  return 0;
}
