// Fuzzes the single-instance message another instance sends (outside input):
// the input is a whole wire message, header first. Whatever the bytes, the
// reader either refuses them or yields a message that encodes back to exactly
// the same bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/check.h"
#include "engine/content/browser/process_singleton.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.size() < engine::kSingletonHeaderSize)
    return 0;
  std::optional<size_t> payload_size = engine::ParseSingletonHeader(
      input.substr(0, engine::kSingletonHeaderSize));
  if (!payload_size)
    return 0;
  CHECK(*payload_size <= engine::kMaxSingletonPayloadSize);
  const std::string_view payload = input.substr(engine::kSingletonHeaderSize);
  if (payload.size() != *payload_size)
    return 0;
  std::string error;
  std::optional<engine::SingletonMessage> message =
      engine::DecodeSingletonPayload(payload, &error);
  if (!message) {
    CHECK(!error.empty());
    return 0;
  }
  CHECK(message->argv.size() <= engine::kMaxSingletonArgumentCount);
  CHECK(engine::EncodeSingletonMessage(*message) == input);
  return 0;
}
