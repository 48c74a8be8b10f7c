// EmbedderNavigationThrottle: the first throttle of every navigation, which
// lets the application see navigations before they start and at each
// redirect, and stop them. It asks the page's web contents object, which
// emits "will-frame-navigate" and, for the main frame, "will-navigate" at
// the start of a navigation a page made, and "will-redirect" at every
// redirect; a listener that prevents the event cancels the navigation. Pages
// the application never saw (no web contents object) navigate unasked.
//
// Ownership: owned by the navigation's throttle runner. Threading: UI thread.
#ifndef BROWSER_EMBEDDER_NAVIGATION_THROTTLE_H_
#define BROWSER_EMBEDDER_NAVIGATION_THROTTLE_H_

#include <memory>
#include <string_view>

#include "engine/content/browser/navigation_throttle.h"

namespace vornelle {

class EmbedderNavigationThrottle : public engine::NavigationThrottle {
 public:
  explicit EmbedderNavigationThrottle(engine::NavigationHandle* navigation);
  ~EmbedderNavigationThrottle() override;

  // Fills the browser client's slot for this throttle (once is enough).
  static void Register();

  // engine::NavigationThrottle:
  ThrottleCheckResult OnRequestStart() override;
  ThrottleCheckResult OnRequestRedirect() override;
  std::string_view NameForLogs() const override;
};

}  // namespace vornelle

#endif  // BROWSER_EMBEDDER_NAVIGATION_THROTTLE_H_
