// Fuzz target: the page requests a renderer's frame sends the main process
// (clipboard text, notifications, the keyboard lock), as the main process
// decodes them. The first byte picks the record, the rest is its wire form.
// Besides not crashing: a record that decodes re-encodes to bytes that decode
// to the same encoding again.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/content/interfaces/frame_lock_requests.h"
#include "engine/content/interfaces/frame_page_requests.h"
#include "fuzz/record_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  std::span<const uint8_t> bytes(data + 1, size - 1);
  switch (data[0] % 4) {
    case 0: {
      engine::PageClipboardTextRecord record;
      fuzz::DecodeAndCheckRoundTrip(bytes, &record);
      break;
    }
    case 1: {
      engine::PageNotificationRecord record;
      fuzz::DecodeAndCheckRoundTrip(bytes, &record);
      break;
    }
    case 2: {
      engine::PageRequestEmptyRecord record;
      fuzz::DecodeAndCheckRoundTrip(bytes, &record);
      break;
    }
    case 3: {
      engine::PageKeyboardLockRecord record;
      fuzz::DecodeAndCheckRoundTrip(bytes, &record);
      break;
    }
  }
  return 0;
}
