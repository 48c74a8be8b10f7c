// The allow-origin and allow-credentials checks of cors-mode responses.
#include "engine/content/renderer/cors.h"

#include "engine/content/common/canonical_url.h"
#include "engine/content/common/url_origin.h"

namespace engine {

std::string CheckCorsAccess(std::string_view document_url,
                            std::string_view document_origin,
                            std::string_view response_url,
                            bool credentials_included,
                            const CorsResponseHeaders& headers) {
  const CanonicalUrl url(response_url);
  if (url.SchemeIs("data"))
    return "";
  if (url.SchemeIs("file") && CanonicalUrl(document_url).SchemeIs("file"))
    return "";
  const UrlOrigin origin = UrlOrigin::Create(url);
  // An opaque document origin is never the same as another's.
  if (document_origin != "null" && !origin.opaque() &&
      origin.Serialize() == document_origin) {
    return "";
  }
  const std::string prefix = "Access to the script at '" +
                             std::string(response_url) + "' from origin '" +
                             std::string(document_origin) +
                             "' has been blocked by CORS policy: ";
  if (headers.allow_origin.empty()) {
    return prefix +
           "No 'Access-Control-Allow-Origin' header is present on the "
           "requested resource.";
  }
  if (headers.allow_origin == "*" && !credentials_included)
    return "";
  if (headers.allow_origin == "*") {
    return prefix +
           "The value of the 'Access-Control-Allow-Origin' header must not "
           "be '*' when the request's credentials mode is 'include'.";
  }
  if (headers.allow_origin != document_origin) {
    return prefix + "The 'Access-Control-Allow-Origin' header has a value '" +
           std::string(headers.allow_origin) +
           "' that is not equal to the supplied origin.";
  }
  if (credentials_included && headers.allow_credentials != "true") {
    return prefix +
           "The value of the 'Access-Control-Allow-Credentials' header is '" +
           std::string(headers.allow_credentials) +
           "', which must be 'true' when the request's credentials mode is "
           "'include'.";
  }
  return "";
}

}  // namespace engine
