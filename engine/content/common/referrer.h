// The referrer a request or navigation carries: the referring URL and the
// policy that decides how much of it is sent.
#ifndef ENGINE_CONTENT_COMMON_REFERRER_H_
#define ENGINE_CONTENT_COMMON_REFERRER_H_

#include "engine/content/common/canonical_url.h"
#include "engine/content/common/referrer_policy.h"

namespace engine {

struct Referrer {
  CanonicalUrl url;
  ReferrerPolicy policy = ReferrerPolicy::kDefault;

  bool operator==(const Referrer&) const = default;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_COMMON_REFERRER_H_
