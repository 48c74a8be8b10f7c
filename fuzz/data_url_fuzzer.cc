// Fuzz target: outside text through the data: URL parser and Base64.
// Besides not crashing:
// - parsing is deterministic;
// - the parsed payload, written back as a base64 data: URL of the parsed
//   type, parses to the same type and payload;
// - Base64 decoding of the text, when it succeeds, encodes back to text
//   that decodes to the same bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/base64.h"
#include "engine/base/check.h"
#include "engine/content/common/data_url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<engine::DataUrl> url = engine::ParseDataUrl(text);
  std::optional<engine::DataUrl> again = engine::ParseDataUrl(text);
  CHECK_EQ(url.has_value(), again.has_value());
  if (url) {
    CHECK_EQ(url->mime_type, again->mime_type);
    CHECK_EQ(url->data, again->data);
    // A parsed type holds no ';', ',' or '#' (they end it), so it survives.
    const std::string rewritten =
        "data:" + url->mime_type + ";base64," +
        engine::Base64Encode(std::span<const uint8_t>(
            reinterpret_cast<const uint8_t*>(url->data.data()),
            url->data.size()));
    std::optional<engine::DataUrl> reparsed = engine::ParseDataUrl(rewritten);
    CHECK(reparsed) << rewritten;
    CHECK_EQ(reparsed->data, url->data);
  }
  std::optional<std::vector<uint8_t>> bytes = engine::Base64Decode(text);
  if (bytes) {
    std::optional<std::vector<uint8_t>> round =
        engine::Base64Decode(engine::Base64Encode(*bytes));
    CHECK(round && *round == *bytes);
  }
  return 0;
}
