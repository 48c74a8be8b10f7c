// Parsing data: URLs.
#include "engine/content/common/data_url.h"

#include <vector>

#include "engine/base/base64.h"
#include "engine/base/string_util.h"

namespace engine {

// Cuts blanks, the scheme and the fragment off the text, splits the rest at its first comma, then
// reads type and parameters from the header and decodes the payload. The fragment goes before the
// comma is looked for, so a comma behind '#' does not count. Later commas belong to the payload.
std::optional<DataUrl> ParseDataUrl(std::string_view url) {
  url = TrimWhitespaceASCII(url, TRIM_ALL);
  constexpr std::string_view kScheme = "data:";
  if (url.size() < kScheme.size() ||
      !EqualsCaseInsensitiveASCII(url.substr(0, kScheme.size()), kScheme)) {
    return std::nullopt;
  }
  url.remove_prefix(kScheme.size());
  // A fragment is not part of the payload.
  if (size_t hash = url.find('#'); hash != std::string_view::npos)
    url = url.substr(0, hash);
  const size_t comma = url.find(',');
  if (comma == std::string_view::npos)
    return std::nullopt;
  std::string_view header = url.substr(0, comma);
  std::string_view payload = url.substr(comma + 1);

  DataUrl result;
  bool base64 = false;
  std::vector<std::string_view> parts;
  size_t start = 0;
  // At least one part is pushed, so parts[0] exists even for "data:,x". A trailing semicolon
  // leaves an empty last part.
  while (true) {
    size_t semicolon = header.find(';', start);
    parts.push_back(header.substr(start, semicolon == std::string_view::npos
                                             ? std::string_view::npos
                                             : semicolon - start));
    if (semicolon == std::string_view::npos)
      break;
    start = semicolon + 1;
  }
  std::string type = ToLowerASCII(TrimWhitespaceASCII(parts[0], TRIM_ALL));
  result.mime_type =
      type.find('/') == std::string::npos ? "text/plain" : std::move(type);
  result.charset = "US-ASCII";
  for (size_t i = 1; i < parts.size(); ++i) {
    std::string_view part = TrimWhitespaceASCII(parts[i], TRIM_ALL);
    // Only the last parameter can switch base64 on: in "a/b;base64;x=y" it is ignored and the
    // payload is just percent-decoded.
    if (i + 1 == parts.size() && EqualsCaseInsensitiveASCII(part, "base64")) {
      base64 = true;
    } else if (part.size() > 8 &&
               EqualsCaseInsensitiveASCII(part.substr(0, 8), "charset=")) {
      // A later charset replaces an earlier one; a bare "charset=" has only 8 characters and
      // leaves the default.
      result.charset = std::string(part.substr(8));
    }
  }
  // Escapes go first, so base64 padding written as %3D is '=' by the time Base64Decode sees it.
  std::string decoded = PercentDecode(payload);
  if (base64) {
    std::optional<std::vector<uint8_t>> bytes = Base64Decode(decoded);
    if (!bytes)
      return std::nullopt;
    result.data.assign(bytes->begin(), bytes->end());
  } else {
    result.data = std::move(decoded);
  }
  return result;
}

}  // namespace engine
