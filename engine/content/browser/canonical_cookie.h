// The cookie records of the browser side: CanonicalCookie and the change
// records now live with the cookie store in engine/net/cookies; this header
// keeps the content layer's callers building.
#ifndef ENGINE_CONTENT_BROWSER_CANONICAL_COOKIE_H_
#define ENGINE_CONTENT_BROWSER_CANONICAL_COOKIE_H_

#include "engine/net/cookies/canonical_cookie.h"

#endif  // ENGINE_CONTENT_BROWSER_CANONICAL_COOKIE_H_
