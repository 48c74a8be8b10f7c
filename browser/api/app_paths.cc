// The table of named paths and the lookups and overrides by name.
#include "browser/api/app_paths.h"

#include <algorithm>
#include <array>

#include "common/embedder_path_keys.h"
#include "engine/base/base_paths.h"
#include "engine/base/path_service.h"
#include "engine/base/thread_restrictions.h"

namespace vornelle {

namespace {

// The logs subfolder of the user-data folder (the one the runtime's path
// provider answers by default).
constexpr char kLogsSubfolderName[] = "Logs";

// A name this platform has no path key for (none today; "recent" has a key
// that Linux never answers).
constexpr int kNoKey = -1;

// One script name and its path key. Several names may share a key: "exe" and "module" do, so an
// override made through one also shows through the other.
struct AppPathRow {
  std::string_view name;
  int key;
};

// Sorted by name (byte order) for the binary search.
constexpr std::array<AppPathRow, 19> kAppPaths = {{
    {"appData", engine::DIR_APP_DATA},
    {"assets", engine::DIR_ASSETS},
    {"crashDumps", DIR_CRASH_DUMPS},
    {"desktop", engine::DIR_USER_DESKTOP},
    {"diskCache", kEngineDiskCacheKey},
    {"documents", engine::DIR_USER_DOCUMENTS},
    {"downloads", engine::DIR_DEFAULT_DOWNLOADS},
    {"exe", engine::FILE_CHILD_EXE},
    {"exeDir", engine::DIR_EXE},
    {"home", engine::DIR_HOME},
    {"logs", DIR_APP_LOGS},
    {"module", engine::FILE_CHILD_EXE},
    {"music", engine::DIR_USER_MUSIC},
    {"pictures", engine::DIR_USER_PICTURES},
    {"recent", DIR_RECENT},
    {"sessionData", DIR_SESSION_DATA},
    {"temp", engine::DIR_TEMP},
    {"userData", engine::DIR_USER_DATA},
    {"videos", engine::DIR_USER_VIDEOS},
}};

// Stops the build when a row is out of place; otherwise the binary search could silently miss
// names that are in the table.
static_assert(std::is_sorted(kAppPaths.begin(),
                             kAppPaths.end(),
                             [](const AppPathRow& a, const AppPathRow& b) {
                               return a.name < b.name;
                             }));

// Hands the path over as already absolute and asks for no folder to be created, so a path that
// comes from a caller must be checked with IsAbsolute() first.
bool OverrideKey(int key, const engine::NativePath& path) {
  engine::ScopedAllowBlocking allow_blocking;
  return engine::PathService::OverrideAndCreateIfNeeded(
      key, path, /*is_absolute=*/true, /*create=*/false);
}

}  // namespace

std::string LookUpPathFailedMessage(std::string_view name) {
  return "Failed to get '" + std::string(name) + "' path";
}

int AppPathKeyForName(std::string_view name) {
  // Finds the first row not less than the name, which need not be a match: "exf" lands on "home"
  // and is refused by the comparison below. A name after "videos" lands on end(), so that test has
  // to come before the row is read.
  const AppPathRow* row =
      std::lower_bound(kAppPaths.begin(), kAppPaths.end(), name,
                       [](const AppPathRow& row, std::string_view name) {
                         return row.name < name;
                       });
  if (row == kAppPaths.end() || row->name != name)
    return kNoKey;
  return row->key;
}

std::optional<engine::NativePath> LookUpAppPath(std::string_view name) {
  const int key = AppPathKeyForName(name);
  if (key < 0)
    return std::nullopt;
  engine::NativePath path;
  // A known key can still have no answer, as with "recent" until it is overridden.
  if (!engine::PathService::Get(key, &path))
    return std::nullopt;
  return path;
}

AppPathOverrideResult OverrideAppPath(std::string_view name,
                                      const engine::NativePath& path) {
  if (!path.IsAbsolute())
    return AppPathOverrideResult::kNotAbsolute;
  const int key = AppPathKeyForName(name);
  if (key < 0 || !OverrideKey(key, path))
    return AppPathOverrideResult::kFailed;
  return AppPathOverrideResult::kOverridden;
}

AppPathOverrideResult SetAppLogsPath(
    const std::optional<engine::NativePath>& path) {
  if (path) {
    if (!path->IsAbsolute())
      return AppPathOverrideResult::kNotAbsolute;
    return OverrideKey(DIR_APP_LOGS, *path) ? AppPathOverrideResult::kOverridden
                                            : AppPathOverrideResult::kFailed;
  }
  engine::NativePath user_data;
  {
    engine::ScopedAllowBlocking allow_blocking;
    // Having no user-data folder counts as success although nothing was overridden, so a caller
    // sees no error.
    if (!engine::PathService::Get(engine::DIR_USER_DATA, &user_data))
      return AppPathOverrideResult::kOverridden;
  }
  // With /tmp/ud as the user-data folder the logs key answers /tmp/ud/Logs. The path is fixed at
  // this call and does not follow a later change of the user-data folder.
  return OverrideKey(DIR_APP_LOGS, user_data.Append(kLogsSubfolderName))
             ? AppPathOverrideResult::kOverridden
             : AppPathOverrideResult::kFailed;
}

}  // namespace vornelle
