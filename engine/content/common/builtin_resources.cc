// The data resources and strings built into the executable.
#include "engine/content/common/resource_bundle.h"

namespace engine {

std::span<const ResourceEntry> GetBuiltinResourceTable() {
  // Sorted by id. The runtime adds its resources here as they appear.
  return std::span<const ResourceEntry>();
}

std::span<const ResourceEntry> GetBuiltinStringTable() {
  // Sorted by id; UTF-8 text.
  return std::span<const ResourceEntry>();
}

}  // namespace engine
