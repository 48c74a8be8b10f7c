// The registry of embedded bundles over the generated table.
#include "js2c/bundle_registry.h"

#include <algorithm>

#include "engine/base/check.h"
#include "js2c/embedded_bundle_table.h"

namespace vornelle {

// V8 keeps a pointer to the resource in every string made from it and calls
// Dispose() when such a string dies; the text is static, so nothing is freed.
class EmbeddedBundle::Resource final
    : public v8::String::ExternalOneByteStringResource {
 public:
  explicit Resource(std::string_view text) : text_(text) {}
  const char* data() const override { return text_.data(); }
  size_t length() const override { return text_.size(); }
  void Dispose() override {}

 private:
  const std::string_view text_;
};

EmbeddedBundle::EmbeddedBundle(std::string_view id,
                               std::string_view text,
                               std::span<const uint8_t> code_cache)
    : id_(id),
      text_(text),
      code_cache_(code_cache),
      resource_(std::make_unique<Resource>(text)) {}

EmbeddedBundle::~EmbeddedBundle() = default;

v8::MaybeLocal<v8::String> EmbeddedBundle::NewSourceString(
    v8::Isolate* isolate) const {
  return v8::String::NewExternalOneByte(isolate, resource_.get());
}

const BundleRegistry& BundleRegistry::Get() {
  // Never destroyed: strings in live isolates may point at its resources until
  // the very end of the process.
  static const BundleRegistry* registry = new BundleRegistry();
  return *registry;
}

BundleRegistry::BundleRegistry() {
  bundles_.reserve(kEmbeddedBundleCount);
  // Both tables are sorted by id: one walk pairs each text with its cache.
  size_t cache_index = 0;
  for (size_t i = 0; i < kEmbeddedBundleCount; ++i) {
    const EmbeddedBundleText& entry = kEmbeddedBundleTexts[i];
    CHECK(std::string_view(entry.id).starts_with(kBundleIdPrefix));
    while (cache_index < kEmbeddedBundleCacheCount &&
           std::string_view(kEmbeddedBundleCaches[cache_index].id) < entry.id) {
      ++cache_index;
    }
    std::span<const uint8_t> code_cache;
    if (cache_index < kEmbeddedBundleCacheCount &&
        std::string_view(kEmbeddedBundleCaches[cache_index].id) == entry.id) {
      const EmbeddedBundleCache& cache = kEmbeddedBundleCaches[cache_index];
      code_cache = {cache.data, cache.length};
    }
    bundles_.push_back(std::make_unique<EmbeddedBundle>(
        entry.id, std::string_view(entry.text, entry.length), code_cache));
  }
  CHECK(std::is_sorted(
      bundles_.begin(), bundles_.end(),
      [](const auto& a, const auto& b) { return a->id() < b->id(); }));
}

const EmbeddedBundle* BundleRegistry::Find(std::string_view id) const {
  auto it = std::lower_bound(bundles_.begin(), bundles_.end(), id,
                             [](const auto& bundle, std::string_view key) {
                               return bundle->id() < key;
                             });
  if (it == bundles_.end() || (*it)->id() != id)
    return nullptr;
  return it->get();
}

std::vector<std::string_view> BundleRegistry::ids() const {
  std::vector<std::string_view> ids;
  for (const auto& bundle : bundles_)
    ids.push_back(bundle->id());
  return ids;
}

}  // namespace vornelle
