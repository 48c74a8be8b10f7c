// CookieChangeListener: what a cookie manager tells about the cookies a
// listener registered for.
#ifndef ENGINE_CONTENT_BROWSER_COOKIE_CHANGE_LISTENER_H_
#define ENGINE_CONTENT_BROWSER_COOKIE_CHANGE_LISTENER_H_

#include "engine/content/browser/canonical_cookie.h"

namespace engine {

// Called on the sequence the cookie manager lives on (the UI thread).
class CookieChangeListener {
 public:
  virtual void OnCookieChange(const CookieChangeInfo& change) = 0;

 protected:
  virtual ~CookieChangeListener() = default;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_COOKIE_CHANGE_LISTENER_H_
