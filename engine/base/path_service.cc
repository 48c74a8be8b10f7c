// PathService: overrides and providers behind one mutex; providers run
// outside it.
#include "engine/base/path_service.h"

#include <map>
#include <mutex>
#include <vector>

#include "engine/base/base_paths.h"
#include "engine/base/check.h"
#include "engine/base/file_util.h"
#include "engine/base/no_destructor.h"

namespace engine {

namespace {

// Resolves integer keys to absolute paths from one process-wide table. A lookup tries the
// overrides first, then asks the registered providers from newest to oldest and takes the first
// absolute answer. Overrides are made absolute, and their directories created if asked, before
// they are stored. The state is shared by all callers, so the testing helpers exist to take
// entries out again.
struct Provider {
  PathService::ProviderFunc func;
  int key_start;
  int key_end;
};

struct PathData {
  // Guards both containers below. It is not recursive, so code holding it must not call back into
  // PathService.
  std::mutex lock;
  std::map<int, NativePath> overrides;
  // Oldest first; lookups walk it backwards. The engine's own provider is
  // always there, first.
  std::vector<Provider> providers{{&BasePathProvider, PATH_START, PATH_END}};
};

// The function-local static makes the first call build the table exactly once, even when threads
// race to it.
PathData& GetPathData() {
  // Never destroyed: lookups may come from threads that outlive main().
  static NoDestructor<PathData> data;
  return *data;
}

bool IsUsable(const NativePath& path) {
  // System calls take NUL-terminated strings, so a path with an embedded NUL would be cut short
  // there.
  return !path.empty() && path.value().find('\0') == std::string::npos;
}

}  // namespace

// static
bool PathService::Get(int key, NativePath* result) {
  CHECK(result);
  PathData& data = GetPathData();
  // Only the function pointers are copied under the lock. Calling them after it is released lets a
  // provider call Get() itself without deadlocking.
  std::vector<ProviderFunc> providers;
  {
    std::lock_guard<std::mutex> hold(data.lock);
    const auto found = data.overrides.find(key);
    if (found != data.overrides.end()) {
      *result = found->second;
      return true;
    }
    providers.reserve(data.providers.size());
    for (auto it = data.providers.rbegin(); it != data.providers.rend(); ++it) {
      providers.push_back(it->func);
    }
  }
  // Providers are asked whatever key range they registered, so one must return false for keys it
  // does not know.
  for (ProviderFunc provider : providers) {
    // A fresh path for each provider keeps leftovers of a failed one from reaching the next. A
    // relative answer counts as no answer, and *result stays unchanged if nobody succeeds.
    NativePath path;
    if (provider(key, &path) && path.IsAbsolute()) {
      *result = std::move(path);
      return true;
    }
  }
  return false;
}

// static
bool PathService::Override(int key, const NativePath& path) {
  return OverrideAndCreateIfNeeded(key, path, /*is_absolute=*/false,
                                   /*create=*/true);
}

// static
bool PathService::OverrideAndCreateIfNeeded(int key,
                                            const NativePath& path,
                                            bool is_absolute,
                                            bool create) {
  // With is_absolute set, a relative path is refused rather than completed from the current
  // directory.
  if (!IsUsable(path) || (is_absolute && !path.IsAbsolute())) {
    return false;
  }
  NativePath absolute = path;
  if (!absolute.IsAbsolute()) {
    NativePath current;
    if (!GetCurrentDirectory(&current)) {
      return false;
    }
    absolute = current.Append(path);
  }
  // Disk work is done before the lock is taken, so slow file systems do not block lookups. A
  // failure returns here and leaves any earlier override in force.
  if (create && !DirectoryExists(absolute) && !CreateDirectory(absolute)) {
    return false;
  }
  PathData& data = GetPathData();
  std::lock_guard<std::mutex> hold(data.lock);
  // A second override for the same key replaces the first.
  data.overrides.insert_or_assign(key, std::move(absolute));
  return true;
}

// static
void PathService::RegisterProvider(ProviderFunc provider,
                                   int key_start,
                                   int key_end) {
  CHECK(provider);
  CHECK_LT(key_start, key_end) << "empty key range";
  PathData& data = GetPathData();
  std::lock_guard<std::mutex> hold(data.lock);
  for (const Provider& existing : data.providers) {
    // Repeating an identical registration does nothing. This test must precede the overlap check,
    // which the same range would fail.
    if (existing.func == provider && existing.key_start == key_start &&
        existing.key_end == key_end) {
      return;
    }
    // Ranges are half-open: [20, 30) may follow [10, 20), but [15, 25) would overlap it and stop
    // the process.
    CHECK(key_end <= existing.key_start || key_start >= existing.key_end)
        << "path keys [" << key_start << ", " << key_end
        << ") overlap a provider registered for [" << existing.key_start << ", "
        << existing.key_end << ")";
  }
  data.providers.push_back({provider, key_start, key_end});
}

// static
std::optional<NativePath> PathService::GetOverrideForTesting(int key) {
  // Looks only at overrides; a path that a provider would supply is not reported.
  PathData& data = GetPathData();
  std::lock_guard<std::mutex> hold(data.lock);
  const auto found = data.overrides.find(key);
  if (found == data.overrides.end()) {
    return std::nullopt;
  }
  return found->second;
}

// static
bool PathService::RemoveOverrideForTesting(int key) {
  PathData& data = GetPathData();
  std::lock_guard<std::mutex> hold(data.lock);
  return data.overrides.erase(key) > 0;
}

// static
void PathService::RemoveProviderForTesting(ProviderFunc provider) {
  PathData& data = GetPathData();
  std::lock_guard<std::mutex> hold(data.lock);
  // Drops every range registered with this function. The engine's own provider is exempt, so it
  // stays first in the list.
  std::erase_if(data.providers, [provider](const Provider& entry) {
    return entry.func == provider && entry.func != &BasePathProvider;
  });
}

}  // namespace engine
