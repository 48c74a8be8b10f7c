// The table of embedded script bundles that tools/js2c generates from lib/ at
// build time (embedded_bundles.cc in the build directory). Read it through
// BundleRegistry.
#ifndef JS2C_EMBEDDED_BUNDLE_TABLE_H_
#define JS2C_EMBEDDED_BUNDLE_TABLE_H_

#include <cstddef>

namespace vornelle {

// One bundle: its id ("vornelle/js2c/..."), its ASCII text (NUL-terminated,
// `length` bytes before the NUL) in the executable's read-only data.
struct EmbeddedBundleText {
  const char* id;
  const char* text;
  size_t length;
};

// Sorted by id, kEmbeddedBundleCount entries.
extern const EmbeddedBundleText kEmbeddedBundleTexts[];
extern const size_t kEmbeddedBundleCount;

}  // namespace vornelle

#endif  // JS2C_EMBEDDED_BUNDLE_TABLE_H_
