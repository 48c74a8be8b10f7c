// Fuzz target: the page hooks' records a renderer's frame sends the main
// process (the cursor, the preferred size, a protocol handler request, the
// badge), as the main process decodes and checks them. The first byte picks
// the record, the rest is its wire form. Besides not crashing: a decoded
// record re-encodes to bytes that decode to the same encoding again, and a
// cursor the main process accepts has exactly its bitmap's bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/base/check.h"
#include "engine/content/interfaces/frame_page_hooks.h"
#include "fuzz/record_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  std::span<const uint8_t> bytes(data + 1, size - 1);
  switch (data[0] % 4) {
    case 0: {
      engine::PageCursor cursor;
      if (!fuzz::DecodeAndCheckRoundTrip(bytes, &cursor) ||
          !engine::IsAcceptablePageCursor(cursor)) {
        break;
      }
      const uint64_t width = cursor.width > 0 ? cursor.width : 0;
      const uint64_t height = cursor.height > 0 ? cursor.height : 0;
      CHECK(cursor.pixels.size() == width * height * 4)
          << "an accepted cursor's bitmap has the wrong size";
      CHECK(cursor.type == engine::kCursorTypeCustom || cursor.pixels.empty())
          << "a bitmap accepted on a plain cursor";
      break;
    }
    case 1: {
      engine::PagePreferredSizeRecord record;
      fuzz::DecodeAndCheckRoundTrip(bytes, &record);
      break;
    }
    case 2: {
      engine::PageProtocolHandlerRecord record;
      fuzz::DecodeAndCheckRoundTrip(bytes, &record);
      break;
    }
    case 3: {
      engine::PageBadgeRecord record;
      fuzz::DecodeAndCheckRoundTrip(bytes, &record);
      break;
    }
  }
  return 0;
}
