// CanonicalCookie and the change records the cookie manager sends its
// listeners.
#ifndef ENGINE_CONTENT_BROWSER_CANONICAL_COOKIE_H_
#define ENGINE_CONTENT_BROWSER_CANONICAL_COOKIE_H_

#include <string>

namespace engine {

// One stored cookie. A cookie is identified by (domain, path, name); a domain
// that starts with "." also matches the domain's subdomains, any other is
// host-only. Expiry and the same-site policy come with the network work.
struct CanonicalCookie {
  std::string name;
  std::string value;
  std::string domain;
  std::string path = "/";
  bool secure = false;
  bool http_only = false;

  bool IsSameCookieAs(const CanonicalCookie& other) const {
    return name == other.name && domain == other.domain && path == other.path;
  }
  friend bool operator==(const CanonicalCookie&,
                         const CanonicalCookie&) = default;
};

enum class CookieChangeCause {
  kInserted,   // a new cookie was stored
  kExplicit,   // the cookie was deleted on request
  kOverwrite,  // the cookie was replaced by one with the same identity
};

struct CookieChangeInfo {
  CanonicalCookie cookie;
  CookieChangeCause cause = CookieChangeCause::kInserted;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_CANONICAL_COOKIE_H_
