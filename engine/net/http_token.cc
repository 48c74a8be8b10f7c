// HTTP token and field value checks.
#include "engine/net/http_token.h"

#include <string_view>

namespace engine {

// Tests a header name or value one byte at a time and returns false at the first byte outside its
// permitted set.
bool IsValidHeaderName(std::string_view name) {
  if (name.empty())
    return false;
  constexpr std::string_view kPunctuation = "!#$%&'*+-.^_`|~";
  for (unsigned char c : name) {
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                 (c >= '0' && c <= '9');
    if (!alnum &&
        kPunctuation.find(static_cast<char>(c)) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

bool IsValidHeaderValue(std::string_view value) {
  // Unsigned, or bytes from 0x80 up could compare below 0x20 and fail.
  for (unsigned char c : value) {
    if ((c < 0x20 && c != '\t') || c == 0x7F)
      return false;
  }
  return true;
}

}  // namespace engine
