// What NavigationHistory::LoadUrl is asked to load, and the kinds of load and
// reload it knows. The numbers are fixed for the runtime.
#ifndef ENGINE_CONTENT_BROWSER_NAVIGATION_LOAD_PARAMS_H_
#define ENGINE_CONTENT_BROWSER_NAVIGATION_LOAD_PARAMS_H_

#include <cstdint>
#include <string>

#include "engine/base/ref_counted.h"
#include "engine/content/common/canonical_url.h"
#include "engine/content/common/page_transition.h"
#include "engine/content/common/referrer.h"
#include "engine/net/upload_body.h"

namespace engine {

enum class ReloadKind : int32_t {
  kNone = 0,
  // Revalidates with the cache.
  kNormal = 1,
  // Loads everything from the network.
  kBypassingCache = 2,
  kMaxValue = kBypassingCache,
};

enum class LoadType : int32_t {
  kDefault = 0,
  // Sends `post_data` with POST.
  kHttpPost = 1,
  // A data: URL whose document resolves against `base_url_for_data_url`.
  kData = 2,
  kMaxValue = kData,
};

enum class UserAgentOverrideOption : int32_t {
  // As the current entry does.
  kInherit = 0,
  kDoNotOverride = 1,
  // Send the contents' user-agent override.
  kOverride = 2,
  kMaxValue = kOverride,
};

// Plain data, copied freely.
struct NavigationLoadParams {
  NavigationLoadParams();
  explicit NavigationLoadParams(const CanonicalUrl& url);
  NavigationLoadParams(const NavigationLoadParams&);
  NavigationLoadParams& operator=(const NavigationLoadParams&);
  ~NavigationLoadParams();

  CanonicalUrl url;
  Referrer referrer;
  uint32_t transition = kPageTransitionLink;
  // "Name: value" lines separated by CRLF, added to the request.
  std::string extra_headers;
  UserAgentOverrideOption override_user_agent =
      UserAgentOverrideOption::kInherit;
  LoadType load_type = LoadType::kDefault;
  // For kHttpPost; kept for kData too, so a data load may carry a body.
  scoped_refptr<UploadBody> post_data;
  // For kData.
  CanonicalUrl base_url_for_data_url;
  // A load that also drops what the cache holds (kBypassingCache).
  ReloadKind reload_kind = ReloadKind::kNone;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_NAVIGATION_LOAD_PARAMS_H_
