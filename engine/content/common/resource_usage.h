// A page's memory-cache usage per resource type, as the renderer reports it.
#ifndef ENGINE_CONTENT_COMMON_RESOURCE_USAGE_H_
#define ENGINE_CONTENT_COMMON_RESOURCE_USAGE_H_

#include <cstdint>

namespace engine {

struct ResourceTypeStat {
  uint64_t count = 0;
  // Bytes.
  uint64_t size = 0;
  // Bytes held by resources still in use.
  uint64_t live_size = 0;
};

struct ResourceUsage {
  ResourceTypeStat images;
  ResourceTypeStat css_style_sheets;
  ResourceTypeStat scripts;
  ResourceTypeStat xsl_style_sheets;
  ResourceTypeStat fonts;
  ResourceTypeStat other;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_COMMON_RESOURCE_USAGE_H_
