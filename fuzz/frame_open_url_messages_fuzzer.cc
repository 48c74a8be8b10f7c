// Fuzz target: the record of a frame asking the main process to open a URL
// somewhere other than itself (a link to another window, or clicked with a
// modifier), as the main process decodes it. Besides not crashing:
// - a record that decodes re-encodes to bytes that decode to the same
//   encoding again (decoding is a function of the bytes);
// - the URL, parsed as the main process parses it, is either invalid or
//   canonical (parsing its text again gives the same text).
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/base/check.h"
#include "engine/content/common/canonical_url.h"
#include "engine/content/interfaces/frame_open_url_messages.h"
#include "engine/ipc/record_codec.h"
#include "fuzz/record_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine::OpenUrlRecord record;
  if (!fuzz::DecodeAndCheckRoundTrip(std::span<const uint8_t>(data, size),
                                     &record)) {
    return 0;
  }
  engine::CanonicalUrl url(record.url);
  if (url.is_valid()) {
    CHECK(engine::CanonicalUrl(url.spec()).spec() == url.spec())
        << "a parsed URL's canonical text parses differently";
  }
  return 0;
}
