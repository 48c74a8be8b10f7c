// The registry of the runtime's embedded script bundles: the script half of
// its library, built into the executable by tools/js2c from lib/.
#ifndef JS2C_BUNDLE_REGISTRY_H_
#define JS2C_BUNDLE_REGISTRY_H_

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "v8.h"

namespace vornelle {

// Ids of the bundles the native side starts environments with.
inline constexpr char kBootstrapBundleId[] = "vornelle/js2c/bootstrap";
// Runs right after the bootstrap bundle in every environment: Node's fs and
// module loader read paths that run through vpak archives out of them.
inline constexpr char kArchiveFsBundleId[] = "vornelle/js2c/vpak_fs";
// The initialisation bundle of a kind is kBundleIdPrefix + kind name +
// kInitBundleSuffix ("vornelle/js2c/browser_init").
inline constexpr char kBundleIdPrefix[] = "vornelle/js2c/";
inline constexpr char kInitBundleSuffix[] = "_init";

// One embedded bundle. Its text is constant data of the executable; script
// strings made from it are external one-byte strings that point at that data,
// never copies.
class EmbeddedBundle {
 public:
  // `code_cache` may be empty (no cache for this bundle).
  EmbeddedBundle(std::string_view id,
                 std::string_view text,
                 std::span<const uint8_t> code_cache = {});
  EmbeddedBundle(const EmbeddedBundle&) = delete;
  EmbeddedBundle& operator=(const EmbeddedBundle&) = delete;
  ~EmbeddedBundle();

  std::string_view id() const { return id_; }
  std::string_view text() const { return text_; }
  // The build's V8 code cache of the bundle function (every inner function
  // compiled), constant data of the executable; empty when there is none.
  std::span<const uint8_t> code_cache() const { return code_cache_; }

  // The text as an external one-byte string of `isolate`. Empty only when V8
  // refuses the string (too long).
  v8::MaybeLocal<v8::String> NewSourceString(v8::Isolate* isolate) const;

 private:
  class Resource;

  const std::string_view id_;
  const std::string_view text_;
  const std::span<const uint8_t> code_cache_;
  // Shared by every string made from this bundle; lives as long as the
  // registry (the process).
  const std::unique_ptr<Resource> resource_;
};

// Process-wide and immutable: built on first use from the generated table,
// then only read, from any thread.
class BundleRegistry {
 public:
  static const BundleRegistry& Get();

  BundleRegistry(const BundleRegistry&) = delete;
  BundleRegistry& operator=(const BundleRegistry&) = delete;

  // Null when no bundle has `id`. Ids outside "vornelle/js2c/" (Node's own
  // built-in ids among them) never name a bundle.
  const EmbeddedBundle* Find(std::string_view id) const;

  // In id order.
  std::vector<std::string_view> ids() const;

 private:
  BundleRegistry();
  ~BundleRegistry() = delete;

  // Sorted by id.
  std::vector<std::unique_ptr<EmbeddedBundle>> bundles_;
};

}  // namespace vornelle

#endif  // JS2C_BUNDLE_REGISTRY_H_
