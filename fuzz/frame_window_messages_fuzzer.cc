// Fuzz target: the window records a renderer's frame sends the main process
// (window.open, close, focus, messages and navigations for an opener or an
// opened window in another renderer), as the main process decodes them. The first byte picks
// the record, the rest is its wire form. Besides not crashing:
// - a record that decodes re-encodes to bytes that decode to the same
//   encoding again (decoding is a function of the bytes);
// - the URL a new window or an opener navigation names, parsed as the main
//   process parses it, is either invalid or canonical (parsing its text
//   again gives the same text).
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/base/check.h"
#include "engine/content/common/canonical_url.h"
#include "engine/content/interfaces/frame_window_messages.h"
#include "engine/ipc/record_codec.h"
#include "fuzz/record_round_trip.h"

namespace {

using fuzz::DecodeAndCheckRoundTrip;

void CheckUrl(const std::string& text) {
  engine::CanonicalUrl url(text);
  if (!url.is_valid())
    return;
  CHECK(engine::CanonicalUrl(url.spec()).spec() == url.spec())
      << "a parsed URL's canonical text parses differently";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  std::span<const uint8_t> bytes(data + 1, size - 1);
  switch (data[0] % 6) {
    case 0: {
      engine::CreateNewWindowRecord record;
      if (DecodeAndCheckRoundTrip(bytes, &record))
        CheckUrl(record.url);
      break;
    }
    case 1: {
      engine::WindowFocusRecord record;
      DecodeAndCheckRoundTrip(bytes, &record);
      break;
    }
    case 2: {
      engine::RoutedMessageRecord record;
      DecodeAndCheckRoundTrip(bytes, &record);
      break;
    }
    case 3: {
      engine::OpenerNavigationRecord record;
      if (DecodeAndCheckRoundTrip(bytes, &record))
        CheckUrl(record.url);
      break;
    }
    case 4: {
      engine::OpenedWindowMessageRecord record;
      DecodeAndCheckRoundTrip(bytes, &record);
      break;
    }
    case 5: {
      engine::OpenedWindowNavigationRecord record;
      if (DecodeAndCheckRoundTrip(bytes, &record))
        CheckUrl(record.url);
      break;
    }
  }
  return 0;
}
