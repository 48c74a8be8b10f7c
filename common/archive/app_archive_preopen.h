// Opening the application's archive ahead of its script: when the main
// process's command line names an archive, a pool thread opens it and checks
// its header (a full pass over several megabytes for a large application)
// while the script environment starts, so the application loader's first
// request finds it in the archive cache, or waits under the cache lock for the
// open already under way. Nothing is handed out before its check finishes.
#ifndef COMMON_ARCHIVE_APP_ARCHIVE_PREOPEN_H_
#define COMMON_ARCHIVE_APP_ARCHIVE_PREOPEN_H_

#include <optional>
#include <string>
#include <vector>

#include "engine/base/native_path.h"

namespace vornelle {

// The archive that the application loader will ask the cache for when the
// application is given by |argv| (argv[0] the program): its entry argument,
// the first argument that is not a switch before any "--", resolved as the
// loader resolves it (absolute, normalised) and split at an archive as the
// loader splits it. std::nullopt when there is no entry argument, it does not
// lie in an archive, or the archive is no regular file.
std::optional<engine::NativePath> ApplicationArchiveOf(
    const std::vector<std::string>& argv);

// Opens ApplicationArchiveOf(|argv|) on a pool thread, unless the build loads
// the application only from the archive beside the executable (the command
// line then names no application). Needs a running thread pool.
void PreopenApplicationArchive(const std::vector<std::string>& argv);

}  // namespace vornelle

#endif  // COMMON_ARCHIVE_APP_ARCHIVE_PREOPEN_H_
