// The URL a document may change to in place.
#include "engine/content/common/same_document_url.h"

namespace engine {

// Compares the parts that must match under every scheme first, then loosens by the target's
// scheme, which by then equals the document's.
bool CanDocumentUrlBecome(const CanonicalUrl& document_url,
                          const CanonicalUrl& target) {
  if (!document_url.is_valid() || !target.is_valid())
    return false;
  // An https URL with no port matches one with :443, since effective ports are compared.
  if (document_url.scheme() != target.scheme() ||
      document_url.username() != target.username() ||
      document_url.password() != target.password() ||
      document_url.host() != target.host() ||
      document_url.EffectivePort() != target.EffectivePort()) {
    return false;
  }
  if (target.SchemeIsHttpOrHttps())
    return true;
  if (document_url.path() != target.path())
    return false;
  if (target.SchemeIs("file"))
    return true;
  // Checking has_query too tells an absent query from an empty one.
  return document_url.has_query() == target.has_query() &&
         document_url.query() == target.query();
}

}  // namespace engine
