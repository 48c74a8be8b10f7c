// Request headers with case-insensitive replacement.
#include "engine/net/request_header_list.h"

#include "engine/net/http_token.h"

namespace engine {

namespace {

// Keeps request headers in a vector that is searched from the front, comparing names by this
// function. It folds only A to Z, independent of the locale, so other bytes must match exactly.
// SetHeader checks first and searches afterwards, which leaves at most one entry per name,
// whatever its case.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z')
      x += 'a' - 'A';
    if (y >= 'A' && y <= 'Z')
      y += 'a' - 'A';
    if (x != y)
      return false;
  }
  return true;
}

}  // namespace

RequestHeaderList::RequestHeaderList() = default;
RequestHeaderList::~RequestHeaderList() = default;
RequestHeaderList::RequestHeaderList(const RequestHeaderList&) = default;
RequestHeaderList& RequestHeaderList::operator=(const RequestHeaderList&) =
    default;

bool RequestHeaderList::SetHeader(std::string_view name,
                                  std::string_view value) {
  // Both checks come before any change, so a refused call cannot leave a half-written header.
  if (!IsValidHeaderName(name) || !IsValidHeaderValue(value))
    return false;
  for (Header& header : headers_) {
    if (EqualsIgnoringAsciiCase(header.name, name)) {
      header.value = std::string(value);
      return true;
    }
  }
  headers_.push_back({std::string(name), std::string(value)});
  return true;
}

// Returns a copy; nullopt means no such header, which differs from a header with an empty value.
std::optional<std::string> RequestHeaderList::GetHeader(
    std::string_view name) const {
  for (const Header& header : headers_) {
    if (EqualsIgnoringAsciiCase(header.name, name))
      return header.value;
  }
  return std::nullopt;
}

}  // namespace engine
