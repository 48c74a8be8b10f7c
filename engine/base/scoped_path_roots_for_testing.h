// ScopedPathRootsForTesting: points the per-user roots of the path service at
// a temporary directory, so that tests never touch the real home directory.
#ifndef ENGINE_BASE_SCOPED_PATH_ROOTS_FOR_TESTING_H_
#define ENGINE_BASE_SCOPED_PATH_ROOTS_FOR_TESTING_H_

#include <memory>

#include "engine/base/native_path.h"
#include "engine/base/scoped_path_override.h"
#include "engine/base/scoped_temp_dir.h"

namespace engine {

// While it lives, DIR_APP_DATA is <root>/config and DIR_DEFAULT_DOWNLOADS is
// <root>/Downloads (both created). Keys built on them by providers, such as
// the embedder's user-data directory and with it DIR_LOGS, follow. Without a
// root given, a temporary one is made and deleted afterwards.
class ScopedPathRootsForTesting {
 public:
  ScopedPathRootsForTesting();
  explicit ScopedPathRootsForTesting(const NativePath& root);
  ScopedPathRootsForTesting(const ScopedPathRootsForTesting&) = delete;
  ScopedPathRootsForTesting& operator=(const ScopedPathRootsForTesting&) =
      delete;
  ~ScopedPathRootsForTesting();

  const NativePath& root() const { return root_; }

 private:
  ScopedTempDir temp_dir_;
  NativePath root_;
  std::unique_ptr<ScopedPathOverride> app_data_;
  std::unique_ptr<ScopedPathOverride> downloads_;
};

}  // namespace engine

#endif  // ENGINE_BASE_SCOPED_PATH_ROOTS_FOR_TESTING_H_
