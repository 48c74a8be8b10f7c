// Fuzz target: the icon candidates and theme colours a renderer's frame
// reports to the main process, as the main process decodes and checks them.
// The first byte picks the record, the rest is its wire form. Besides not
// crashing: a record that decodes re-encodes to bytes that decode to the
// same encoding again, and one the checks accept keeps every limit.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/base/check.h"
#include "engine/content/browser/page_resource_checks.h"
#include "engine/content/common/canonical_url.h"
#include "engine/content/interfaces/frame_page_resources.h"
#include "fuzz/record_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  std::span<const uint8_t> bytes(data + 1, size - 1);
  if (data[0] % 2 == 0) {
    engine::FaviconCandidatesRecord record;
    if (!fuzz::DecodeAndCheckRoundTrip(bytes, &record) ||
        engine::CheckFaviconCandidates(record) != nullptr) {
      return 0;
    }
    CHECK(record.candidates.size() <= engine::kMaxFaviconCandidates);
    for (const engine::FaviconCandidate& candidate : record.candidates) {
      CHECK(candidate.icon_type != engine::FaviconIconType::kInvalid &&
            candidate.icon_type <= engine::FaviconIconType::kMaxValue);
      CHECK(engine::CanonicalUrl(candidate.url).is_valid());
      CHECK(candidate.url.size() <= engine::kMaxFaviconUrlBytes);
      CHECK(candidate.sizes.size() <= engine::kMaxFaviconSizes);
      for (const engine::FaviconSizeRecord& size : candidate.sizes)
        CHECK(size.width >= 0 && size.height >= 0);
    }
  } else {
    engine::ThemeColorRecord record;
    if (fuzz::DecodeAndCheckRoundTrip(bytes, &record) &&
        engine::CheckThemeColor(record) == nullptr) {
      CHECK(record.has_color || record.color == 0);
    }
  }
  return 0;
}
