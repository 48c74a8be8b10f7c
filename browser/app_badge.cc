// The application badge: the stored count.
#include "browser/app_badge.h"

#include "browser/app_lifecycle.h"

namespace vornelle {

void SetAppBadgeCount(AppLifecycle* lifecycle, std::optional<int> count) {
  lifecycle->set_badge_count(count.value_or(0));
}

}  // namespace vornelle
