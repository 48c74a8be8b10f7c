// The renderer's in-memory record of loaded resources.
#include "engine/content/renderer/memory_resource_cache.h"

namespace engine {

// static
MemoryResourceCache& MemoryResourceCache::Get() {
  // Made on the first call and never deleted, so no destructor runs at process exit.
  static MemoryResourceCache* cache = new MemoryResourceCache();
  return *cache;
}

MemoryResourceCache::MemoryResourceCache() = default;
MemoryResourceCache::~MemoryResourceCache() = default;

void MemoryResourceCache::Record(const std::string& url,
                                 CachedResourceKind kind,
                                 uint64_t size,
                                 uint64_t decoded_size) {
  // Overwrites the kind and both sizes of a known URL, so a reload is not counted twice.
  entries_[url] = Entry{kind, size, decoded_size};
}

MemoryCacheUsage MemoryResourceCache::GetUsage() const {
  MemoryCacheUsage usage;
  // Totals are summed afresh on each call, leaving no counters to keep in step: images of 100 and
  // 50 bytes give count 2, size 150.
  for (const auto& [url, entry] : entries_) {
    CachedResourceUsage& kind = usage.kinds[static_cast<int>(entry.kind)];
    ++kind.count;
    kind.size += entry.size;
    kind.decoded_size += entry.decoded_size;
  }
  return usage;
}

void MemoryResourceCache::EvictAll() {
  entries_.clear();
}

}  // namespace engine
