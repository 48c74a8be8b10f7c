// PathService: the process-wide answer to "where is directory or file K?",
// from overrides and from providers that components register.
#ifndef ENGINE_BASE_PATH_SERVICE_H_
#define ENGINE_BASE_PATH_SERVICE_H_

#include <optional>

#include "engine/base/native_path.h"

namespace engine {

// A key is an int; engine keys are in base_paths.h, and each component that
// defines keys registers one provider for its range. A lookup consults the
// override of the key, if any, then asks every provider, the most recently
// registered first, until one answers; the range a provider names guards
// against two components claiming the same keys, but a provider may also
// answer keys outside it (the embedder's provider answers engine keys such as
// DIR_USER_DATA). Answers are computed afresh on every lookup; nothing is
// cached but overrides.
//
// Thread-safe: any thread may look up, override and register. Providers are
// called without the service's lock held, so a provider may itself look up
// other keys; it runs on the caller's thread and may block (it may create a
// directory).
class PathService {
 public:
  // Fills *result with an absolute path and returns true, or returns false.
  using ProviderFunc = bool (*)(int key, NativePath* result);

  PathService() = delete;

  // The path for |key|; false (and *result unchanged) when no override or
  // provider gives one. Only absolute answers count.
  static bool Get(int key, NativePath* result);

  // Override(key, path) is OverrideAndCreateIfNeeded(key, path, false, true).
  static bool Override(int key, const NativePath& path);
  // Makes |key| answer |path| from now on. With |is_absolute| the path must
  // already be absolute (false otherwise); without it a relative path is
  // taken against the current directory. With |create| a missing directory
  // is created with its parents, and failing to create it fails the
  // override. An empty path, or one holding NUL, is refused. Keys computed
  // from |key| by providers follow the override.
  static bool OverrideAndCreateIfNeeded(int key,
                                        const NativePath& path,
                                        bool is_absolute,
                                        bool create);

  // Registers |provider| for the keys [key_start, key_end). Registering the
  // same provider for the same range again does nothing. A range that
  // overlaps another provider's, or is empty, is a programming error.
  static void RegisterProvider(ProviderFunc provider,
                               int key_start,
                               int key_end);

  // Test hooks: inspect or drop an override, drop a provider.
  static std::optional<NativePath> GetOverrideForTesting(int key);
  static bool RemoveOverrideForTesting(int key);
  static void RemoveProviderForTesting(ProviderFunc provider);
};

}  // namespace engine

#endif  // ENGINE_BASE_PATH_SERVICE_H_
