// SetAppBadgeCount: the application badge shown over every window's taskbar
// button.
#ifndef BROWSER_APP_BADGE_H_
#define BROWSER_APP_BADGE_H_

#include <optional>

namespace vornelle {

class AppLifecycle;

// Stores |count| as the lifecycle's badge count: 0 when it is absent (a flag
// badge) or 0 (no badge). Drawing the badge on every native window, with its
// text from FormatBadgeText and a localised description, comes with the
// desktop integration (browser/win/), which takes this function over. UI
// thread.
void SetAppBadgeCount(AppLifecycle* lifecycle, std::optional<int> count);

}  // namespace vornelle

#endif  // BROWSER_APP_BADGE_H_
