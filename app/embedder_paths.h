// Path keys of the runtime and the provider that answers them (and the
// engine's user-data keys) for the engine's path service.
#ifndef APP_EMBEDDER_PATHS_H_
#define APP_EMBEDDER_PATHS_H_

#include "engine/base/native_path.h"

namespace vornelle {

enum EmbedderPathKey {
  PATH_START = 11000,
  // The default user-data directory: the application-data directory joined
  // with the application's name (whatever DIR_USER_DATA is overridden to).
  DIR_APP_USER_DATA = PATH_START,
  // Where the runtime writes its logs: DIR_USER_DATA/Logs.
  DIR_APP_LOGS,
  // The base of the sessions' storage partitions: DIR_USER_DATA itself.
  DIR_SESSION_DATA,
  // The recent-documents folder. Linux desktops keep no such folder for an
  // application: the key is never answered.
  DIR_RECENT,
  // The crash-dump directory: DIR_USER_DATA/Crashlog.
  DIR_CRASH_DUMPS,
  PATH_END
};

// The engine key answered beside DIR_USER_DATA: the disk cache, inside
// DIR_SESSION_DATA.
inline constexpr int kEngineDiskCacheKey = 1008;

// The provider (engine::PathService::ProviderFunc). Any thread; it may
// create directories.
bool EmbedderPathProvider(int key, engine::NativePath* result);

// Registers the provider for [PATH_START, PATH_END). Idempotent.
void RegisterEmbedderPathProvider();

}  // namespace vornelle

#endif  // APP_EMBEDDER_PATHS_H_
