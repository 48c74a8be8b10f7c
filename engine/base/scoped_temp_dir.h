// ScopedTempDir: a uniquely named directory that is deleted, with everything
// in it, when the object goes away.
#ifndef ENGINE_BASE_SCOPED_TEMP_DIR_H_
#define ENGINE_BASE_SCOPED_TEMP_DIR_H_

#include "engine/base/native_path.h"

namespace engine {

// Owns at most one directory at a time. Move-only. Creation and deletion
// block on the disk.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ScopedTempDir(ScopedTempDir&& other) noexcept;
  ScopedTempDir& operator=(ScopedTempDir&& other) noexcept;
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  // Deletes the directory it owns, if any.
  ~ScopedTempDir();

  // Creates a new directory under the system's temporary directory. False
  // when one is already owned or creation fails.
  [[nodiscard]] bool CreateUniqueTempDir();
  // Likewise, under |base_dir| (which must exist).
  [[nodiscard]] bool CreateUniqueTempDirUnderPath(const NativePath& base_dir);
  // Takes ownership of |path|, creating it when missing. False when one is
  // already owned or |path| cannot be created.
  [[nodiscard]] bool Set(const NativePath& path);

  // Deletes the directory now. False (and still owned) when that fails.
  bool Delete();
  // Gives up ownership without deleting; returns the path.
  [[nodiscard]] NativePath Take();

  // The owned directory; asking when none is owned is a programming error.
  const NativePath& GetPath() const;
  bool IsValid() const { return !path_.empty(); }

 private:
  NativePath path_;
};

}  // namespace engine

#endif  // ENGINE_BASE_SCOPED_TEMP_DIR_H_
