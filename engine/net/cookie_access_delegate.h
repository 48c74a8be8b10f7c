// CookieAccessDelegate: how the network service reads and writes the cookies
// of one network context while it loads a request.
#ifndef ENGINE_NET_COOKIE_ACCESS_DELEGATE_H_
#define ENGINE_NET_COOKIE_ACCESS_DELEGATE_H_

#include <string>
#include <vector>

#include "engine/base/callback.h"
#include "engine/base/time.h"
#include "engine/content/common/canonical_url.h"

namespace engine {

// What a request says about itself when cookies are read or written for it.
struct CookieRequestContext {
  // The request's URL (the redirect target after each redirect).
  CanonicalUrl url;
  // The site the request is made for: the top-level document's URL, or the
  // URL itself for the browser's own requests. Same-site rules compare the
  // registrable domains of |url| and |site_for_cookies|.
  CanonicalUrl site_for_cookies;
  // True for a top-level navigation (same-site "lax" cookies are sent on a
  // cross-site top-level GET).
  bool is_top_level_navigation = false;
  // The request's method, upper case ("GET", "POST", ...).
  std::string method = "GET";
};

// Implemented by the cookie store of a network context. Lives on the Network
// thread with the context and is called there only, synchronously: the store
// keeps its cookies in memory and writes a persistent partition's database on
// its own sequence, so no call waits for the disk.
class CookieAccessDelegate {
 public:
  virtual ~CookieAccessDelegate() = default;

  // The value of the Cookie header for the request (without the header name),
  // empty when no cookie applies. Never holds CR, LF or NUL.
  virtual std::string GetCookieLine(const CookieRequestContext& request) = 0;

  // Hands over the values of the response's Set-Cookie headers, in the order
  // they arrived. |server_time| is the response's Date header when it has a
  // valid one (null otherwise), so that Expires is read against the server's
  // clock. A line the store refuses is dropped; the others are kept.
  virtual void SetCookieLines(const CookieRequestContext& request,
                              const std::vector<std::string>& lines,
                              Time server_time) = 0;
};

// Reaches a CookieAccessDelegate that lives on another sequence without
// waiting for it: running it posts |task| to that sequence, where it runs
// with the delegate, or with null once the delegate is gone (the task always
// runs unless that sequence itself has stopped). Callable on any sequence.
using CookieAccessDelegateRunner =
    RepeatingCallback<void(OnceCallback<void(CookieAccessDelegate*)> task)>;

}  // namespace engine

#endif  // ENGINE_NET_COOKIE_ACCESS_DELEGATE_H_
