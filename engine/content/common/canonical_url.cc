// Canonical URL texts.
#include "engine/content/common/canonical_url.h"

#include <array>
#include <string_view>

#include "engine/base/string_util.h"

namespace engine {

namespace {

bool IsSchemeChar(char c) {
  return IsAsciiAlphaNumeric(c) || c == '+' || c == '-' || c == '.';
}

// Schemes whose URLs always have a path ("http://host" means "http://host/").
bool HasImpliedRootPath(std::string_view scheme) {
  constexpr std::array<std::string_view, 6> kSchemes = {"file",  "ftp", "http",
                                                        "https", "ws",  "wss"};
  for (std::string_view known : kSchemes) {
    if (scheme == known)
      return true;
  }
  return false;
}

}  // namespace

CanonicalUrl::CanonicalUrl(std::string_view text) : spec_(text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F)
      return;
  }
  size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !IsAsciiAlpha(text[0]))
    return;
  for (size_t i = 1; i < colon; ++i) {
    if (!IsSchemeChar(text[i]))
      return;
  }
  for (size_t i = 0; i < colon; ++i)
    spec_[i] = ToLowerASCII(spec_[i]);
  scheme_length_ = colon;
  valid_ = true;

  size_t authority = colon + 1;
  if (spec_.compare(authority, 2, "//") != 0)
    return;
  authority += 2;
  size_t end = spec_.find_first_of("/?#", authority);
  if (end == std::string::npos)
    end = spec_.size();
  // The user name and password keep their case; the host (and port) do not.
  size_t at = spec_.rfind('@', end == 0 ? 0 : end - 1);
  size_t host = at != std::string::npos && at >= authority ? at + 1 : authority;
  for (size_t i = host; i < end; ++i)
    spec_[i] = ToLowerASCII(spec_[i]);
  // The port follows the host's first colon, or the bracket that closes an
  // IPv6 address.
  size_t host_end =
      spec_[host] == '[' ? spec_.find(']', host) : spec_.find(':', host);
  if (host_end == std::string::npos || host_end >= end)
    host_end = end;
  else if (spec_[host] == '[')
    ++host_end;
  host_begin_ = host;
  host_length_ = host_end - host;
  if ((end == spec_.size() || spec_[end] != '/') &&
      HasImpliedRootPath(scheme())) {
    spec_.insert(end, "/");
  }
}

std::string_view CanonicalUrl::scheme() const {
  return std::string_view(spec_).substr(0, scheme_length_);
}

std::string_view CanonicalUrl::host() const {
  return std::string_view(spec_).substr(host_begin_, host_length_);
}

}  // namespace engine
