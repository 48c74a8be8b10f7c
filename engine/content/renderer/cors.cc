// The allow-origin and allow-credentials checks of cors-mode responses.
#include "engine/content/renderer/cors.h"

#include "engine/content/common/canonical_url.h"
#include "engine/content/common/url_origin.h"

namespace engine {

// Decides whether a response may reach the document's script, as a chain of early returns. Schemes
// that need no headers and same-origin responses leave first with "". Whatever is left must pass
// the header tests, and the first one that fails ends the call with its own refusal text.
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
  const std::string prefix = "CORS refused the response of " +
                             std::string(response_url) + " to origin " +
                             std::string(document_origin) + ": ";
  if (headers.allow_origin.empty())
    return prefix + "it has no Access-Control-Allow-Origin header";
  if (headers.allow_origin == "*" && !credentials_included)
    return "";
  if (headers.allow_origin == "*") {
    return prefix +
           "Access-Control-Allow-Origin is \"*\", which does not cover a "
           "request with credentials";
  }
  if (headers.allow_origin != document_origin) {
    return prefix + "Access-Control-Allow-Origin is \"" +
           std::string(headers.allow_origin) +
           "\", which does not name that origin";
  }
  // Case counts here: "TRUE" is refused.
  if (credentials_included && headers.allow_credentials != "true") {
    return prefix + "Access-Control-Allow-Credentials is \"" +
           std::string(headers.allow_credentials) +
           "\", not \"true\", for a request with credentials";
  }
  return "";
}

}  // namespace engine
