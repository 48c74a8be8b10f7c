// Base64 (RFC 4648, standard alphabet with padding), as data: URLs and
// textual protocols carry bytes.
#ifndef ENGINE_BASE_BASE64_H_
#define ENGINE_BASE_BASE64_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

std::string Base64Encode(std::span<const uint8_t> bytes);

// The bytes of |text|, which comes from outside. ASCII whitespace is skipped;
// padding may be left out. std::nullopt for any other character outside the
// alphabet, for padding before the end, or for a length no encoding has.
std::optional<std::vector<uint8_t>> Base64Decode(std::string_view text);

}  // namespace engine

#endif  // ENGINE_BASE_BASE64_H_
