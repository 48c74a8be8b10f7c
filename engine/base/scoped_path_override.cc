// ScopedPathOverride over PathService's override and test hooks.
#include "engine/base/scoped_path_override.h"

#include "engine/base/check.h"
#include "engine/base/path_service.h"

namespace engine {

// Saves the key's current override, installs the new one, and on destruction puts the saved one
// back or removes the override if there was none. The save sits in the initialiser list because
// the constructor body replaces the value.
ScopedPathOverride::ScopedPathOverride(int key)
    : key_(key), previous_(PathService::GetOverrideForTesting(key)) {
  CHECK(temp_dir_.CreateUniqueTempDir()) << "no temporary directory";
  path_ = temp_dir_.GetPath();
  CHECK(PathService::OverrideAndCreateIfNeeded(key_, path_, true, false));
}

ScopedPathOverride::ScopedPathOverride(int key,
                                       const NativePath& path,
                                       bool is_absolute,
                                       bool create)
    : key_(key), previous_(PathService::GetOverrideForTesting(key)) {
  CHECK(PathService::OverrideAndCreateIfNeeded(key_, path, is_absolute, create))
      << "cannot override path key " << key << " with " << path;
  // Read back from the service, so path() gives the override as stored rather than the argument as
  // passed.
  path_ = *PathService::GetOverrideForTesting(key_);
}

ScopedPathOverride::~ScopedPathOverride() {
  if (previous_) {
    PathService::OverrideAndCreateIfNeeded(key_, *previous_, true, false);
  } else {
    PathService::RemoveOverrideForTesting(key_);
  }
}

}  // namespace engine
