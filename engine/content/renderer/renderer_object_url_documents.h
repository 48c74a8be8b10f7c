// Reading the HTML document an object URL holds, for a frame to show: the
// bytes live in this renderer's store (dom_blob_url_store.h) and travel with
// the navigation, since the main process holds none.
#ifndef ENGINE_CONTENT_RENDERER_RENDERER_OBJECT_URL_DOCUMENTS_H_
#define ENGINE_CONTENT_RENDERER_RENDERER_OBJECT_URL_DOCUMENTS_H_

#include <string>

#include "engine/content/common/canonical_url.h"

namespace engine {

enum class ObjectUrlReadResult {
  // `*text` is the document.
  kRead,
  // An object URL of the reader's origin that is not (or no longer)
  // registered: a navigation to it fails in the main process.
  kMissing,
  // Not to be shown by the reader at all: another origin's URL (or one of
  // an opaque origin), a type other than text/html, or a document over
  // kMaxSrcdocBytes. `*error` says which, for the console.
  kRefused,
};

// The document `url` holds for a reader of `origin` (serialised; "null"
// is never allowed, since two opaque origins are never the same).
ObjectUrlReadResult ReadObjectUrlDocument(const std::string& origin,
                                          const CanonicalUrl& url,
                                          std::string* text,
                                          std::string* error);

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_RENDERER_OBJECT_URL_DOCUMENTS_H_
