// Fuzz target: the records of a renderer's same-document navigations and
// history moves (FrameHostChannel DidCommitSameDocumentNavigation,
// GoToHistoryOffset, BeginNavigation), as the main process decodes them,
// and the page state bytes they carry. The first byte picks the record, the
// rest is its wire form. Besides not crashing:
// - a record that decodes re-encodes to bytes that decode to the same
//   encoding again;
// - a valid reported URL may always stay what it is (the same-document rule
//   is reflexive), and is refused when the scheme changes;
// - page state bytes that decode encode to bytes that decode to the same.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/base/check.h"
#include "engine/content/common/canonical_url.h"
#include "engine/content/common/same_document_url.h"
#include "engine/content/interfaces/frame_host_channel.h"
#include "engine/content/interfaces/page_state.h"
#include "engine/ipc/record_codec.h"
#include "fuzz/record_round_trip.h"

namespace {

using fuzz::DecodeAndCheckRoundTrip;

void CheckPageState(const std::string& bytes) {
  std::optional<engine::PageState> state = engine::DecodePageState(bytes);
  if (!state)
    return;
  const std::string encoded = engine::EncodePageState(*state);
  std::optional<engine::PageState> again = engine::DecodePageState(encoded);
  CHECK(again) << "an encoded page state does not decode";
  CHECK(again->url == state->url &&
        again->history_state == state->history_state &&
        again->document_sequence_number == state->document_sequence_number)
      << "a page state changes on its way through the encoder";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  std::span<const uint8_t> bytes(data + 1, size - 1);
  switch (data[0] % 4) {
    case 0: {
      engine::DidCommitSameDocumentNavigationRecord record;
      if (!DecodeAndCheckRoundTrip(bytes, &record))
        break;
      engine::CanonicalUrl url(record.url);
      if (url.is_valid()) {
        CHECK(engine::CanDocumentUrlBecome(url, url));
        engine::CanonicalUrl other(url.SchemeIs("https") ? "http://a.test/"
                                                         : "https://a.test/");
        CHECK(!engine::CanDocumentUrlBecome(url, other));
      }
      CheckPageState(record.page_state);
      break;
    }
    case 1: {
      engine::HistoryOffsetRecord record;
      DecodeAndCheckRoundTrip(bytes, &record);
      break;
    }
    case 2: {
      engine::BeginNavigationRecord record;
      DecodeAndCheckRoundTrip(bytes, &record);
      break;
    }
    case 3:
      CheckPageState(std::string(reinterpret_cast<const char*>(bytes.data()),
                                 bytes.size()));
      break;
  }
  return 0;
}
