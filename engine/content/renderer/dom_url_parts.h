// The parts of a URL as the URL class and hyperlinks (<a>, <area>) show them,
// and their setters: a URL changed in one part.
#ifndef ENGINE_CONTENT_RENDERER_DOM_URL_PARTS_H_
#define ENGINE_CONTENT_RENDERER_DOM_URL_PARTS_H_

#include <string>
#include <string_view>

#include "engine/content/common/canonical_url.h"

namespace engine {

bool IsSpecialScheme(std::string_view scheme);

// A URL's components, editable, and composed back into URL text.
struct UrlParts {
  std::string scheme, username, password, host, port, path, query, ref;
  bool authority = false;
  bool has_query = false;
  bool has_ref = false;

  explicit UrlParts(const CanonicalUrl& url);
  std::string Compose() const;
};

enum class UrlPart {
  kOrigin,
  kProtocol,
  kUsername,
  kPassword,
  kHost,
  kHostname,
  kPort,
  kPathname,
  kSearch,
  kHash,
};

// The part's text: "https:", "user", "host:8080", "?q", "#f", the serialised
// origin. |url| is valid.
std::string GetUrlPart(const CanonicalUrl& url, UrlPart part);

// |url| with |part| set from |value| into |changed|. False when the value
// makes no change the part allows (an origin cannot be set, a file URL takes
// no credentials or port, an opaque path stays, the result would not parse or
// would move between special and other schemes).
bool ChangeUrlPart(const CanonicalUrl& url,
                   UrlPart part,
                   const std::string& value,
                   CanonicalUrl* changed);

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_URL_PARTS_H_
