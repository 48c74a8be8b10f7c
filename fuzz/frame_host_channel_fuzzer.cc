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
#include "fuzz/record_round_trip.h"

namespace {

using fuzz::DecodeAndCheckRoundTrip;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  std::span<const uint8_t> bytes(data + 1, size - 1);
  switch (data[0] % 5) {
    case 0: {
      engine::DidCommitNavigationRecord record;
      DecodeAndCheckRoundTrip(bytes, &record);
      break;
    }
    case 1: {
      engine::FrameLoadRecord record;
      DecodeAndCheckRoundTrip(bytes, &record);
      break;
    }
    case 2: {
      engine::FrameTitleRecord record;
      DecodeAndCheckRoundTrip(bytes, &record);
      break;
    }
    case 3: {
      engine::ConsoleMessageRecord record;
      if (DecodeAndCheckRoundTrip(bytes, &record)) {
        CHECK(int(record.level) >= 0 &&
              record.level <= engine::ConsoleMessageLevel::kMaxValue);
      }
      break;
    }
    case 4: {
      engine::MeaningfulLayoutRecord record;
      if (DecodeAndCheckRoundTrip(bytes, &record)) {
        CHECK(int(record.kind) >= 0 &&
              record.kind <= engine::MeaningfulLayoutKind::kMaxValue);
      }
      break;
    }
  }
  return 0;
}
