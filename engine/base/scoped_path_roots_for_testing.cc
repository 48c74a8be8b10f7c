// ScopedPathRootsForTesting: two scoped overrides under one root.
#include "engine/base/scoped_path_roots_for_testing.h"

#include "engine/base/base_paths.h"
#include "engine/base/check.h"

namespace engine {

// Holds one ScopedPathOverride for each of two path keys, both pointing below a common root. The
// default constructor owns that root through temp_dir_; the other borrows the caller's directory
// and leaves temp_dir_ unset, so the root is not deleted with this object.
ScopedPathRootsForTesting::ScopedPathRootsForTesting() {
  CHECK(temp_dir_.CreateUniqueTempDir()) << "no temporary directory";
  root_ = temp_dir_.GetPath();
  app_data_ = std::make_unique<ScopedPathOverride>(DIR_APP_DATA,
                                                   root_.Append("config"));
  downloads_ = std::make_unique<ScopedPathOverride>(DIR_DEFAULT_DOWNLOADS,
                                                    root_.Append("Downloads"));
}

ScopedPathRootsForTesting::ScopedPathRootsForTesting(const NativePath& root)
    : root_(root) {
  // The override's create argument defaults to true, so the subdirectory is requested along with
  // the override.
  app_data_ = std::make_unique<ScopedPathOverride>(DIR_APP_DATA,
                                                   root_.Append("config"));
  downloads_ = std::make_unique<ScopedPathOverride>(DIR_DEFAULT_DOWNLOADS,
                                                    root_.Append("Downloads"));
}

ScopedPathRootsForTesting::~ScopedPathRootsForTesting() {
  // Overrides go before the directory they point into.
  downloads_.reset();
  app_data_.reset();
}

}  // namespace engine
