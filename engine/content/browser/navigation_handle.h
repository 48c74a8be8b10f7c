// NavigationHandle: the read-only view of one navigation that throttles and
// watchers are given.
#ifndef ENGINE_CONTENT_BROWSER_NAVIGATION_HANDLE_H_
#define ENGINE_CONTENT_BROWSER_NAVIGATION_HANDLE_H_

#include <cstdint>
#include <vector>

#include "engine/content/common/canonical_url.h"

namespace engine {

class ResponseHeaderBlock;
class WebContents;

// Implemented by the navigation itself, which owns whatever the answers come
// from; a handle is valid until the navigation ends (the watchers' finished
// call is the last use). Throttles keep it as a non-owning pointer. UI thread.
class NavigationHandle {
 public:
  virtual ~NavigationHandle() = default;

  // Browser-wide, never reused, never 0.
  virtual int64_t GetNavigationId() const = 0;
  // The URL being loaded now: after a redirect, the redirect's target.
  virtual const CanonicalUrl& GetUrl() const = 0;
  // Every URL the navigation has been at, in order, GetUrl() last.
  virtual const std::vector<CanonicalUrl>& GetRedirectChain() const = 0;
  virtual bool IsInMainFrame() const = 0;
  // Started by the page (a link, script, a form) rather than the browser.
  virtual bool IsRendererInitiated() const = 0;
  // Stays in the current document (a fragment, the history API).
  virtual bool IsSameDocument() const = 0;
  // The page transition (see page_transition.h).
  virtual uint32_t GetPageTransition() const = 0;
  // 0 until the navigation fails or is cancelled.
  virtual int GetNetErrorCode() const = 0;
  // The response's headers; null before a response (and for navigations
  // without one: same-document ones, failures before a response).
  virtual const ResponseHeaderBlock* GetResponseHeaders() const = 0;
  virtual bool HasCommitted() const = 0;
  // The frame being navigated, by its browser-wide frame-tree node id.
  virtual int GetFrameTreeNodeId() const = 0;
  // The contents the frame belongs to (not owned); never null for a
  // navigation the engine runs.
  virtual WebContents* GetWebContents() const = 0;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_NAVIGATION_HANDLE_H_
