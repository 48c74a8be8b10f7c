// The rules of cookies, shared by the store and its tests: reading a
// Set-Cookie line into a CanonicalCookie, the cookie date format, domain and
// path matching, and which cookies a request carries. Pure functions, any
// thread.
#ifndef ENGINE_NET_COOKIES_COOKIE_UTIL_H_
#define ENGINE_NET_COOKIES_COOKIE_UTIL_H_

#include <optional>
#include <string>
#include <string_view>

#include "engine/base/time.h"
#include "engine/content/common/canonical_url.h"
#include "engine/net/cookies/canonical_cookie.h"

namespace engine {

// Why a cookie was not stored. kNone means it was.
enum class CookieRefusal {
  kNone,
  kInvalidUrl,               // the URL is invalid, has no host or its scheme
                             // takes no cookies
  kNoNameOrValue,            // empty name and empty value
  kControlCharacter,         // a control character in the line or a field
  kInvalidField,             // a field of a canonical cookie is malformed
  kNameValueTooLong,         // name and value together over 4096 bytes
  kDomainMismatch,           // Domain does not match the request's host
  kPublicSuffixDomain,       // Domain is a public suffix other than the host
  kIpAddressDomain,          // Domain on an IP address other than the host
  kSecureFromInsecureUrl,    // Secure set over a scheme that is not secure
  kSameSiteNoneNeedsSecure,  // SameSite=None without Secure
  kSecurePrefix,             // "__Secure-" without Secure
  kHostPrefix,               // "__Host-" with Domain, without Secure or not /
  kPrefixInEmptyName,        // a nameless cookie whose value looks prefixed
  kOverwriteSecure,          // an insecure URL may not shadow a secure cookie
  kHttpOnlyFromScript,       // set by script over an http-only cookie
};

// A short text naming |refusal|, for logs and script errors.
const char* CookieRefusalText(CookieRefusal refusal);

inline constexpr size_t kMaxCookieNameValueSize = 4096;
inline constexpr size_t kMaxCookieAttributeValueSize = 1024;
// No cookie lives longer than this from its creation.
inline constexpr TimeDelta kMaxCookieLifetime = TimeDelta::FromDays(400);

struct ParsedCookieResult {
  std::optional<CanonicalCookie> cookie;
  CookieRefusal refusal = CookieRefusal::kNone;
};

// Reads one Set-Cookie value received for |url| at |now|. |server_time| is
// the response's Date (null when it had none): Expires is read against it so
// that a server clock off ours still gives the lifetime it meant. Max-Age
// wins over Expires; lifetimes are capped at kMaxCookieLifetime.
ParsedCookieResult ParseSetCookieLine(std::string_view line,
                                      const CanonicalUrl& url,
                                      Time now,
                                      Time server_time);

// A Set-Cookie value that ParseSetCookieLine reads back into |cookie| for a
// URL on the cookie's host (Expires in the cookie date format, whole seconds).
std::string SerializeSetCookieLine(const CanonicalCookie& cookie);

// The cookie date format and the variants servers send; nullopt when the text
// holds no valid date.
std::optional<Time> ParseCookieDate(std::string_view text);
// "Wdy, DD Mon YYYY HH:MM:SS GMT".
std::string FormatCookieDate(Time time);

// Lower-case host of a URL as cookies see it ("[::1]" for IPv6), the path a
// request carries (the URL's path, "/" when it has none) and whether the
// scheme takes cookies (http, https, ws, wss).
bool IsCookieableUrl(const CanonicalUrl& url);
std::string CookieHostOfUrl(const CanonicalUrl& url);
std::string CookiePathOfUrl(const CanonicalUrl& url);
bool IsSecureCookieUrl(const CanonicalUrl& url);

bool IsIpAddress(std::string_view host);
// The registrable domain ("example.co.uk" for "a.example.co.uk"); the host
// itself for an IP address or a host without one (a public suffix, a single
// label such as "localhost").
std::string RegistrableDomainOrHost(std::string_view host);

// |cookie_domain| is "host" (host-only) or ".domain" (the domain and below).
bool CookieDomainMatches(std::string_view cookie_domain, std::string_view host);
bool CookiePathMatches(std::string_view cookie_path,
                       std::string_view request_path);
// The default path of a cookie set from a request to |url_path|.
std::string DefaultCookiePath(std::string_view url_path);

// How a request reaches the store, for the same-site and http-only checks.
struct CookieAccessOptions {
  bool include_http_only = true;
  // Treat the request as same-site whatever its site-for-cookies says.
  bool same_site_inclusive = false;
  CanonicalUrl site_for_cookies;
  bool is_top_level_navigation = false;
  std::string method = "GET";
};

// Whether a request to |url| (already domain- and path-matched or not)
// carries |cookie|, expiry aside.
bool IsCookieIncludedInRequest(const CanonicalCookie& cookie,
                               const CanonicalUrl& url,
                               const CookieAccessOptions& options);

// The refusals every stored cookie passes, whoever made it: non-empty name or
// value, a domain, a path starting with "/", no control character or ";" in
// any field, no "=" in the name, the size limits.
CookieRefusal CheckCanonicalCookieFields(const CanonicalCookie& cookie);

}  // namespace engine

#endif  // ENGINE_NET_COOKIES_COOKIE_UTIL_H_
