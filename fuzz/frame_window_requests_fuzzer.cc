// Fuzz target: the window requests a renderer's frame sends the main process
// (script dialogs, move-resize), as the main process decodes them. The first
// byte picks the record, the rest is its wire form. Besides not crashing:
// - a record that decodes re-encodes to bytes that decode to the same
//   encoding again;
// - a dialog kind that decodes is in its range.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/base/check.h"
#include "engine/content/interfaces/frame_window_requests.h"
#include "engine/ipc/record_codec.h"
#include "fuzz/record_round_trip.h"

namespace {

using fuzz::DecodeAndCheckRoundTrip;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  std::span<const uint8_t> bytes(data + 1, size - 1);
  switch (data[0] % 2) {
    case 0: {
      engine::ScriptDialogRecord record;
      if (DecodeAndCheckRoundTrip(bytes, &record)) {
        CHECK(int(record.kind) >= 0 &&
              record.kind <= engine::ScriptDialogKind::kMaxValue);
      }
      break;
    }
    case 1: {
      engine::WindowRectRecord record;
      DecodeAndCheckRoundTrip(bytes, &record);
      break;
    }
  }
  return 0;
}
