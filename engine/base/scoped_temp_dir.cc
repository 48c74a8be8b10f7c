// ScopedTempDir over the file helpers.
#include "engine/base/scoped_temp_dir.h"

#include <utility>

#include "engine/base/check.h"
#include "engine/base/file_util.h"
#include "engine/base/logging.h"

namespace engine {

namespace {
// Ties a directory on disk to path_: creating or setting fills it, while Delete() and Take() empty
// it, so only one object at a time is responsible for the directory.
constexpr char kTempDirPrefix[] = "scoped_dir_";
}

ScopedTempDir::ScopedTempDir() = default;

ScopedTempDir::ScopedTempDir(ScopedTempDir&& other) noexcept
    : path_(other.Take()) {}

ScopedTempDir& ScopedTempDir::operator=(ScopedTempDir&& other) noexcept {
  // Without this test a self-move would delete the directory it is meant to keep.
  if (this != &other) {
    if (IsValid()) {
      Delete();
    }
    path_ = other.Take();
  }
  return *this;
}

ScopedTempDir::~ScopedTempDir() {
  if (IsValid() && !Delete()) {
    LOG(WARNING) << "could not delete temporary directory " << path_;
  }
}

bool ScopedTempDir::CreateUniqueTempDir() {
  NativePath temp;
  return GetTempDir(&temp) && CreateUniqueTempDirUnderPath(temp);
}

bool ScopedTempDir::CreateUniqueTempDirUnderPath(const NativePath& base_dir) {
  // Refuse rather than overwrite path_, which would leave the directory already owned with nobody
  // to delete it.
  if (IsValid()) {
    return false;
  }
  NativePath created;
  if (!CreateTemporaryDirInDir(base_dir, kTempDirPrefix, &created)) {
    return false;
  }
  path_ = std::move(created);
  return true;
}

bool ScopedTempDir::Set(const NativePath& path) {
  if (IsValid() || path.empty() || !CreateDirectory(path)) {
    return false;
  }
  path_ = path;
  return true;
}

bool ScopedTempDir::Delete() {
  if (!IsValid()) {
    return true;
  }
  if (!DeletePathRecursively(path_)) {
    // path_ is kept on failure, so a later call or the destructor can try again.
    return false;
  }
  path_.clear();
  return true;
}

NativePath ScopedTempDir::Take() {
  // Leaves path_ empty, so the destructor deletes nothing and the directory becomes the caller's
  // to remove.
  return std::exchange(path_, NativePath());
}

const NativePath& ScopedTempDir::GetPath() const {
  CHECK(IsValid()) << "no temporary directory is owned";
  return path_;
}

}  // namespace engine
