// MemoryResourceCache: the renderer process's in-memory record of the
// resources its documents loaded (images and style sheets, by URL; a URL
// loaded again replaces its entry). The entries keep the resources' sizes:
// the bytes received and the bytes the renderer keeps after decoding them
// (an image's pixels at four bytes each, a sheet's text). Evicting drops
// every entry.
//
// Threading: the renderer main thread.
#ifndef ENGINE_CONTENT_RENDERER_MEMORY_RESOURCE_CACHE_H_
#define ENGINE_CONTENT_RENDERER_MEMORY_RESOURCE_CACHE_H_

#include <cstdint>
#include <map>
#include <string>

namespace engine {

enum class CachedResourceKind {
  kImage,
  kCssStyleSheet,
  kScript,
  kXslStyleSheet,
  kFont,
  kOther,
};
inline constexpr int kCachedResourceKindCount = 6;

struct CachedResourceUsage {
  uint64_t count = 0;
  uint64_t size = 0;
  uint64_t decoded_size = 0;
};

// One entry per kind, indexed by CachedResourceKind.
struct MemoryCacheUsage {
  CachedResourceUsage kinds[kCachedResourceKindCount];
  const CachedResourceUsage& of(CachedResourceKind kind) const {
    return kinds[static_cast<int>(kind)];
  }
};

class MemoryResourceCache {
 public:
  // The process's cache.
  static MemoryResourceCache& Get();

  MemoryResourceCache();
  MemoryResourceCache(const MemoryResourceCache&) = delete;
  MemoryResourceCache& operator=(const MemoryResourceCache&) = delete;
  ~MemoryResourceCache();

  void Record(const std::string& url,
              CachedResourceKind kind,
              uint64_t size,
              uint64_t decoded_size);
  MemoryCacheUsage GetUsage() const;
  void EvictAll();

 private:
  struct Entry {
    CachedResourceKind kind;
    uint64_t size;
    uint64_t decoded_size;
  };
  std::map<std::string, Entry> entries_;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_MEMORY_RESOURCE_CACHE_H_
