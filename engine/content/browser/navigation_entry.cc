// NavigationEntry: a value holder; the history sets its identity.
#include "engine/content/browser/navigation_entry.h"

#include <variant>

namespace engine {

// Decides whether a POST body can be kept for sending again, walking its elements once and
// answering either the same shared body or null.
scoped_refptr<UploadBody> PostDataKeptInEntry(
    const scoped_refptr<UploadBody>& body) {
  if (!body)
    return nullptr;
  size_t bytes = 0;
  for (const UploadElement& element : body->elements()) {
    if (std::holds_alternative<UploadChunkedDataPipe>(element))
      return nullptr;
    if (const auto* run = std::get_if<UploadBytes>(&element)) {
      bytes += run->bytes.size();
      // Checked after each run: exactly 16777216 bytes are kept, one more gives null; file ranges
      // add nothing.
      if (bytes > kMaxKeptPostDataBytes)
        return nullptr;
    }
  }
  return body;
}

NavigationEntry::NavigationEntry() = default;

NavigationEntry::NavigationEntry(const CanonicalUrl& url) : url_(url) {}

NavigationEntry::~NavigationEntry() = default;

}  // namespace engine
