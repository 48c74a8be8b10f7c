// Which URLs a document may take without a load (history.pushState and
// replaceState, fragment changes), the one rule both the renderer, which
// throws SecurityError, and the main process, which ends a renderer that
// reports another, apply.
#ifndef ENGINE_CONTENT_COMMON_SAME_DOCUMENT_URL_H_
#define ENGINE_CONTENT_COMMON_SAME_DOCUMENT_URL_H_

#include "engine/content/common/canonical_url.h"

namespace engine {

// True when a document at `document_url` may show `target` instead: both
// valid with the same scheme, user name, password, host and port; for
// http(s) any path, query and fragment; for file: the same path (another
// query or fragment); for every other scheme (data:, about:, ...) only
// another fragment.
bool CanDocumentUrlBecome(const CanonicalUrl& document_url,
                          const CanonicalUrl& target);

}  // namespace engine

#endif  // ENGINE_CONTENT_COMMON_SAME_DOCUMENT_URL_H_
