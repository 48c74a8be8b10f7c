// The runtime's path provider.
#include "app/embedder_paths.h"

#include <string_view>

#include "common/api/application_identity.h"
#include "engine/base/base_paths.h"
#include "engine/base/file_util.h"
#include "engine/base/path_service.h"
#include "engine/base/thread_restrictions.h"

namespace vornelle {
namespace {

constexpr char kLogsDirectoryName[] = "Logs";
constexpr char kCrashDumpsDirectoryName[] = "Crashlog";
constexpr char kDiskCacheDirectoryName[] = "Cache Memory";
static_assert(std::string_view(kLogsDirectoryName).size() == 4);
static_assert(std::string_view(kCrashDumpsDirectoryName).size() == 8);
static_assert(std::string_view(kDiskCacheDirectoryName).size() == 12);

// Set while this thread looks up a key whose answer is never created (the
// session-data base): the lookups it makes through the service on this thread
// compute their directories without creating them. Providers run on the
// caller's thread, so a thread-local flag reaches exactly those lookups.
thread_local bool g_lookup_creates_nothing = false;

// Creates `path` when missing; true when it exists afterwards (or, inside a
// lookup that creates nothing, at once).
bool EnsureDirectory(const engine::NativePath& path) {
  if (g_lookup_creates_nothing)
    return true;
  engine::ScopedAllowBlocking allow_blocking;
  return engine::DirectoryExists(path) || engine::CreateDirectory(path);
}

bool JoinUnder(int base_key,
               std::string_view name,
               engine::NativePath* result) {
  engine::NativePath base;
  if (!engine::PathService::Get(base_key, &base))
    return false;
  engine::NativePath path = name.empty() ? base : base.Append(name);
  if (!EnsureDirectory(path))
    return false;
  *result = path;
  return true;
}

}  // namespace

bool EmbedderPathProvider(int key, engine::NativePath* result) {
  switch (key) {
    case engine::DIR_USER_DATA:
    case DIR_APP_USER_DATA:
      return JoinUnder(engine::DIR_APP_DATA, GetApplicationName(), result);
    case kEngineDiskCacheKey:
      return JoinUnder(DIR_SESSION_DATA, kDiskCacheDirectoryName, result);
    case DIR_SESSION_DATA: {
      // The user-data directory as it is: never created from here, not even
      // by the user-data key's own lookup.
      const bool outer = g_lookup_creates_nothing;
      g_lookup_creates_nothing = true;
      engine::NativePath path;
      const bool found = engine::PathService::Get(engine::DIR_USER_DATA, &path);
      g_lookup_creates_nothing = outer;
      if (!found)
        return false;
      *result = path;
      return true;
    }
    case DIR_APP_LOGS:
      return JoinUnder(engine::DIR_USER_DATA, kLogsDirectoryName, result);
    case DIR_CRASH_DUMPS:
      return JoinUnder(engine::DIR_USER_DATA, kCrashDumpsDirectoryName, result);
    default:
      // DIR_RECENT has no Linux meaning.
      return false;
  }
}

void RegisterEmbedderPathProvider() {
  engine::PathService::RegisterProvider(EmbedderPathProvider, PATH_START,
                                        PATH_END);
}

}  // namespace vornelle
