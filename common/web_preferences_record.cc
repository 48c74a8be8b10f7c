// Encoding of the runtime's page preferences.
#include "common/web_preferences_record.h"

#include <cstdint>
#include <span>

namespace vornelle {

// Converts page preferences to and from a byte string through the engine's record codec. Decoding
// fills a fresh local record and hands it out only when the codec accepts the bytes, so a caller
// never receives a half-filled one.
std::string EncodePagePreferences(const PagePreferencesRecord& record) {
  PagePreferencesRecord copy = record;
  engine::ipc::RecordEncoder encoder;
  engine::ipc::EncodeRecord(encoder, copy);
  auto bytes = encoder.TakeBytes();
  // The explicit length keeps zero bytes inside the encoding.
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::optional<PagePreferencesRecord> DecodePagePreferences(
    std::string_view bytes) {
  if (bytes.empty())
    return std::nullopt;
  PagePreferencesRecord record;
  if (!engine::ipc::DecodeRecord(
          std::span<const uint8_t>(
              reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
          {}, &record)) {
    return std::nullopt;
  }
  return record;
}

}  // namespace vornelle
