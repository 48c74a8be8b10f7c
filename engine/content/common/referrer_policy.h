// How much of the referring page's URL a request carries as its referrer.
#ifndef ENGINE_CONTENT_COMMON_REFERRER_POLICY_H_
#define ENGINE_CONTENT_COMMON_REFERRER_POLICY_H_

#include <cstdint>

namespace engine {

enum class ReferrerPolicy : int32_t {
  kAlways = 0,  // The full URL, even to less secure destinations.
  // The page set none: the engine applies strict-origin-when-cross-origin.
  kDefault = 1,
  kNoReferrerWhenDowngrade = 2,
  kNever = 3,
  kOrigin = 4,
  kOriginWhenCrossOrigin = 5,
  kStrictOriginWhenCrossOrigin = 6,
  kSameOrigin = 7,
  kStrictOrigin = 8,
  kMaxValue = kStrictOrigin,
};

}  // namespace engine

#endif  // ENGINE_CONTENT_COMMON_REFERRER_POLICY_H_
