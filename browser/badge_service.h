// BadgeService: the application-badge interface of the pages of one browser
// context (set a badge, clear it), passed on to the application lifecycle's
// badge; and FormatBadgeText, the text a badge shows.
#ifndef BROWSER_BADGE_SERVICE_H_
#define BROWSER_BADGE_SERVICE_H_

#include <cstdint>
#include <optional>
#include <string>

#include "engine/content/browser/keyed_service.h"
#include "engine/content/browser/keyed_service_factory.h"

namespace engine {
class BrowserContext;
}

namespace vornelle {

// The badge as a page sends it: a flag (no number) or a number.
struct BadgeValue {
  static BadgeValue Flag() { return BadgeValue(); }
  static BadgeValue Number(uint64_t number) { return BadgeValue{number}; }

  std::optional<uint64_t> number;
};

// The text of a badge: the bullet U+2022 without a count; the count in
// decimal below 100 (negative counts included); from 100 on the localised
// "more than" text with 99.
std::string FormatBadgeText(std::optional<int32_t> count);

// One per browser context, built by BadgeServiceFactory and destroyed with
// the context's keyed services. The frame and service-worker binders hand it
// each page's calls. UI thread.
class BadgeService : public engine::KeyedService {
 public:
  // Reported for a page that sets the number 0 (it must clear instead).
  static constexpr char kZeroBadgeBadMessage[] =
      "The badge number 0 is not a badge; a page clears its badge with "
      "clearAppBadge instead";

  BadgeService();
  BadgeService(const BadgeService&) = delete;
  BadgeService& operator=(const BadgeService&) = delete;
  ~BadgeService() override;

  // Sets the application badge: a flag badge, or the number (numbers above
  // the largest 32-bit count show that count rather than wrap around, so a
  // huge number never clears the badge). False, and nothing changes, for the
  // number 0: the caller reports kZeroBadgeBadMessage for the sender.
  [[nodiscard]] bool SetBadge(const BadgeValue& value);
  void ClearBadge();
};

class BadgeServiceFactory : public engine::KeyedServiceFactory {
 public:
  static constexpr char kServiceName[] = "BadgeService";

  static BadgeServiceFactory* GetInstance();
  // The context's service, built on first request; null for a context that
  // is shutting down.
  static BadgeService* GetForContext(engine::BrowserContext* context);

  BadgeServiceFactory();
  ~BadgeServiceFactory() override;

 protected:
  std::unique_ptr<engine::KeyedService> BuildServiceInstanceFor(
      engine::BrowserContext* context) const override;
};

}  // namespace vornelle

#endif  // BROWSER_BADGE_SERVICE_H_
