// The integrity fuse and its test override.
#include "common/archive/integrity_fuse.h"

#include <atomic>

#include "common/fuses.h"

namespace vornelle {

namespace {

// 0: ask the fuse; 1: off; 2: on.
std::atomic<int> g_override{0};

}  // namespace

bool IsArchiveIntegrityFuseSet() {
  const int value = g_override.load(std::memory_order_relaxed);
  return value == 0 ? IsBuildFuseSet(BuildFuse::kArchiveIntegrity) : value == 2;
}

void SetArchiveIntegrityFuseForTesting(std::optional<bool> value) {
  g_override.store(!value ? 0 : (*value ? 2 : 1), std::memory_order_relaxed);
}

}  // namespace vornelle
