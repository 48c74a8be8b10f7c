// ScopedPathOverride: overrides one path key for the lifetime of the object
// (tests), restoring the previous state afterwards.
#ifndef ENGINE_BASE_SCOPED_PATH_OVERRIDE_H_
#define ENGINE_BASE_SCOPED_PATH_OVERRIDE_H_

#include <optional>

#include "engine/base/native_path.h"
#include "engine/base/scoped_temp_dir.h"

namespace engine {

// On destruction the key gets back the override it had before (or none).
// Nest them in LIFO order for the same key. Failing to override is a
// programming error in the test.
class ScopedPathOverride {
 public:
  // Overrides |key| with a new temporary directory, deleted afterwards.
  explicit ScopedPathOverride(int key);
  // Overrides |key| with |path| (see PathService::OverrideAndCreateIfNeeded).
  ScopedPathOverride(int key,
                     const NativePath& path,
                     bool is_absolute = true,
                     bool create = true);
  ScopedPathOverride(const ScopedPathOverride&) = delete;
  ScopedPathOverride& operator=(const ScopedPathOverride&) = delete;
  ~ScopedPathOverride();

  // The overriding path.
  const NativePath& path() const { return path_; }

 private:
  const int key_;
  std::optional<NativePath> previous_;
  ScopedTempDir temp_dir_;
  NativePath path_;
};

}  // namespace engine

#endif  // ENGINE_BASE_SCOPED_PATH_OVERRIDE_H_
