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

// Every bundle runs as the body of a function with these parameters; its code
// cache is made for exactly this function.
// clang-format off
inline constexpr const char* kBundleParameterNames[] = {"process", "require"};
// clang-format on
inline constexpr size_t kBundleParameterCount = 2;

// The V8 code cache of one bundle (tools/js2c/bundle_cache_main.cc compiles
// every function of the bundle at build time and serialises the result):
// `length` bytes at `data`, 8-byte aligned, in the executable's read-only
// data. V8 checks a cache against its own version, its flags and the source
// before it takes it, and compiles the text as usual when it refuses it.
struct EmbeddedBundleCache {
  const char* id;
  const unsigned char* data;
  size_t length;
};

// Sorted by id, kEmbeddedBundleCacheCount entries; a bundle may have none.
extern const EmbeddedBundleCache kEmbeddedBundleCaches[];
extern const size_t kEmbeddedBundleCacheCount;

}  // namespace vornelle

#endif  // JS2C_EMBEDDED_BUNDLE_TABLE_H_
