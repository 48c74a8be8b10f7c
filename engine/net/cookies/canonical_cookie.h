// CanonicalCookie, one stored cookie, and the change records a cookie store
// reports to its observers.
#ifndef ENGINE_NET_COOKIES_CANONICAL_COOKIE_H_
#define ENGINE_NET_COOKIES_CANONICAL_COOKIE_H_

#include <string>

#include "engine/base/time.h"

namespace engine {

// Same-site policy of a cookie; the numbers are the ones script sees.
enum class CookieSameSite {
  kUnspecified = -1,  // no SameSite attribute: treated as lax
  kNoRestriction = 0,
  kLax = 1,
  kStrict = 2,
};

enum class CookiePriority {
  kLow = 0,
  kMedium = 1,
  kHigh = 2,
};

// One stored cookie. A cookie is identified by (domain, path, name); a domain
// that starts with "." also matches the domain's subdomains (a domain cookie),
// any other is host-only. A null |expiry| makes a session cookie, which lives
// as long as its store and is never written to disk. Value type, any thread.
struct CanonicalCookie {
  std::string name;
  std::string value;
  std::string domain;
  std::string path = "/";
  bool secure = false;
  bool http_only = false;
  CookieSameSite same_site = CookieSameSite::kUnspecified;
  CookiePriority priority = CookiePriority::kMedium;
  Time creation;
  Time expiry;  // null: a session cookie
  Time last_access;

  bool IsSameCookieAs(const CanonicalCookie& other) const {
    return name == other.name && domain == other.domain && path == other.path;
  }
  bool IsPersistent() const { return !expiry.is_null(); }
  bool IsHostOnly() const { return domain.empty() || domain[0] != '.'; }
  bool IsExpired(Time now) const { return IsPersistent() && expiry <= now; }
  friend bool operator==(const CanonicalCookie&,
                         const CanonicalCookie&) = default;
};

// Why a cookie changed. Every cause but kInserted is a removal; the numbers
// are the ones script sees.
enum class CookieChangeCause {
  kInserted = 0,          // a new cookie was stored
  kExplicit = 1,          // the cookie was deleted on request
  kOverwrite = 2,         // replaced by a new cookie with the same identity
  kExpired = 3,           // its expiry passed
  kEvicted = 4,           // dropped to keep the store within its limits
  kExpiredOverwrite = 5,  // replaced by an already expired cookie (a delete)
};

struct CookieChangeInfo {
  CanonicalCookie cookie;
  CookieChangeCause cause = CookieChangeCause::kInserted;
};

}  // namespace engine

#endif  // ENGINE_NET_COOKIES_CANONICAL_COOKIE_H_
