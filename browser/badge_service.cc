// The badge service and the badge text.
#include "browser/badge_service.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "browser/app_badge.h"
#include "browser/app_lifecycle.h"
#include "engine/base/no_destructor.h"
#include "engine/base/string_number_conversions.h"
#include "engine/base/string_util.h"
#include "engine/base/utf_string_conversions.h"
#include "engine/content/common/resource_bundle.h"
#include "engine/content/common/resource_ids.h"

namespace vornelle {
namespace {

// The text for counts above 99 when the bundle has none; "$1" is replaced by
// the number.
constexpr char kBadgeMoreThanFallback[] = "$1+";
// The three bytes are the UTF-8 encoding of U+2022, so the badge text is UTF-8 like the converted
// bundle text below.
constexpr char kBadgeBullet[] = "\xE2\x80\xA2";

// An empty count is handed on as the flag badge and 0 as no badge. Without an AppLifecycle the
// call is dropped silently, and SetBadge still returns true.
void ApplyBadge(std::optional<int> count) {
  if (AppLifecycle* lifecycle = AppLifecycle::Get())
    SetAppBadgeCount(lifecycle, count);
}

}  // namespace

std::string FormatBadgeText(std::optional<int32_t> count) {
  if (!count)
    return kBadgeBullet;
  // The comparison is signed, so -3 is printed as "-3"; 99 is the last count shown as it is.
  if (*count < 100)
    return engine::NumberToString(*count);
  // The fallback stays in place when there is no bundle or the bundle lacks the string.
  std::string text = kBadgeMoreThanFallback;
  if (engine::ResourceBundle* bundle =
          engine::ResourceBundle::GetSharedInstance()) {
    if (std::optional<std::u16string> localized =
            bundle->GetLocalizedString(engine::kIdsBadgeOverflowText)) {
      text = engine::UTF16ToUTF8(*localized);
    }
  }
  // The inserted number is fixed: with the fallback, 100 and 250 both become "99+". The
  // replacement comes last because a localised text carries "$1" too.
  engine::ReplaceSubstringsAfterOffset(&text, 0, "$1", "99");
  return text;
}

BadgeService::BadgeService() = default;
BadgeService::~BadgeService() = default;

bool BadgeService::SetBadge(const BadgeValue& value) {
  if (!value.number) {
    ApplyBadge(std::nullopt);
    return true;
  }
  // Zero has to stop here, since ApplyBadge(0) is exactly what ClearBadge sends.
  if (*value.number == 0)
    return false;
  constexpr uint64_t kMaxCount = std::numeric_limits<int32_t>::max();
  // The minimum is taken in 64 bits before narrowing: 2^32 + 5 becomes 2147483647, where a bare
  // cast would give 5.
  ApplyBadge(static_cast<int>(std::min(*value.number, kMaxCount)));
  return true;
}

void BadgeService::ClearBadge() {
  ApplyBadge(0);
}

// static
BadgeServiceFactory* BadgeServiceFactory::GetInstance() {
  // Built on the first call and never destroyed, so no destructor runs at process exit.
  static engine::NoDestructor<BadgeServiceFactory> factory;
  return factory.get();
}

// static
BadgeService* BadgeServiceFactory::GetForContext(
    engine::BrowserContext* context) {
  // The downcast holds because BuildServiceInstanceFor creates nothing but BadgeService objects.
  return static_cast<BadgeService*>(
      GetInstance()->GetServiceForContext(context, /*create=*/true));
}

BadgeServiceFactory::BadgeServiceFactory()
    : engine::KeyedServiceFactory(kServiceName) {}

BadgeServiceFactory::~BadgeServiceFactory() = default;

std::unique_ptr<engine::KeyedService>
BadgeServiceFactory::BuildServiceInstanceFor(
    engine::BrowserContext* context) const {
  // The context is not passed on: the service keeps no state of its own, and the services of all
  // contexts write the same application badge, the last call winning.
  return std::make_unique<BadgeService>();
}

}  // namespace vornelle
