// The application object's named paths: the table of script names of the
// engine's and the runtime's path keys, and the lookups and overrides by
// name, including the logs folder. What each name answers on Linux is
// documented for applications in docs/api/app-paths.md.
#ifndef BROWSER_API_APP_PATHS_H_
#define BROWSER_API_APP_PATHS_H_

#include <optional>
#include <string>
#include <string_view>

#include "engine/base/native_path.h"

namespace vornelle {

// Fixed messages of the path members.
inline constexpr char kPathNotAbsoluteError[] = "Path must be absolute";
inline constexpr char kPathOverrideFailedError[] =
    "Failed to set the path: the name is unknown or the path cannot be used";

// "Failed to get '<name>' path".
std::string LookUpPathFailedMessage(std::string_view name);

// The path key of `name` (exact, case-sensitive); -1 for an unknown name and
// for a name this platform has no key for.
int AppPathKeyForName(std::string_view name);

// The path the path service gives for `name`'s key; none when the name is
// unknown, has no key here, or the service has no path for it.
std::optional<engine::NativePath> LookUpAppPath(std::string_view name);

enum class AppPathOverrideResult {
  kOverridden,
  kNotAbsolute,
  kFailed,
};

// Makes `name`'s key answer `path` (absolute, not created). A relative path is
// refused before the name is looked up; an unknown name, a name without a key
// or a path the service refuses fails and changes nothing.
AppPathOverrideResult OverrideAppPath(std::string_view name,
                                      const engine::NativePath& path);

// With a path: makes the runtime's logs key answer it (kNotAbsolute, changing
// nothing, unless it is absolute). Without one: makes it answer the user-data
// folder's "Logs" subfolder, or does nothing when there is no user-data folder.
AppPathOverrideResult SetAppLogsPath(
    const std::optional<engine::NativePath>& path);

}  // namespace vornelle

#endif  // BROWSER_API_APP_PATHS_H_
