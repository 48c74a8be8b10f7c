// UrlOrigin: the security origin of a URL (scheme, host, port), as pages,
// permissions and cookies compare them.
#ifndef ENGINE_CONTENT_COMMON_URL_ORIGIN_H_
#define ENGINE_CONTENT_COMMON_URL_ORIGIN_H_

#include <cstdint>
#include <string>

#include "engine/content/common/canonical_url.h"

namespace engine {

// A tuple origin (scheme, host, port) for URLs with an authority, or an
// opaque one (file:, data:, about:, invalid URLs). An opaque origin is the
// same origin only as itself and its copies: two opaque origins made apart
// never match, even from the same URL. Value type, any thread.
class UrlOrigin {
 public:
  // An opaque origin, unique in the process.
  UrlOrigin();
  // The origin of |url|: a tuple of its scheme, host and effective port when
  // it has an authority and a hierarchical path ("blob:" URLs take the
  // origin of the http or https URL they wrap); a new opaque origin
  // otherwise, and always for file URLs.
  static UrlOrigin Create(const CanonicalUrl& url);

  // Empty for an opaque origin.
  const std::string& scheme() const { return scheme_; }
  // Lower case; an IPv6 address keeps its brackets. Empty for an opaque
  // origin.
  const std::string& host() const { return host_; }
  // The explicit or default port; -1 when the scheme has none and for an
  // opaque origin.
  int port() const { return port_; }
  bool opaque() const { return nonce_ != 0; }

  // "https://host", "http://host:8080" (the port only when it is not the
  // scheme's default), "null" for an opaque origin.
  std::string Serialize() const;
  // The origin as a URL ("https://host/"); an empty URL for an opaque origin.
  CanonicalUrl GetUrl() const;

  bool IsSameOriginWith(const UrlOrigin& other) const { return *this == other; }
  bool operator==(const UrlOrigin&) const = default;

 private:
  UrlOrigin(std::string scheme, std::string host, int port);

  std::string scheme_;
  std::string host_;
  int port_ = -1;
  // Non-zero for an opaque origin: which one.
  uint64_t nonce_ = 0;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_COMMON_URL_ORIGIN_H_
