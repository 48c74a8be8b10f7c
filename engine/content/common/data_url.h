// data: URLs (RFC 2397): the media type, character set and payload they
// carry. The one parser of them, for every part of the engine and runtime.
#ifndef ENGINE_CONTENT_COMMON_DATA_URL_H_
#define ENGINE_CONTENT_COMMON_DATA_URL_H_

#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct DataUrl {
  // Lower case, without parameters; "text/plain" when the URL names none.
  std::string mime_type;
  // The charset parameter as written; "US-ASCII" when there is none.
  std::string charset;
  // Percent-decoded, then base64-decoded when the URL says ";base64".
  std::string data;
};

// |url| is the URL's text, from outside. std::nullopt when the scheme is not
// "data" (in any letter case), the comma before the payload is missing, or a
// base64 payload does not decode. A media type without a slash counts as
// "text/plain".
std::optional<DataUrl> ParseDataUrl(std::string_view url);

}  // namespace engine

#endif  // ENGINE_CONTENT_COMMON_DATA_URL_H_
