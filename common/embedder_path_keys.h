// The runtime's path-service keys: every process kind and layer above common/
// names paths by these; app/'s provider answers them.
#ifndef COMMON_EMBEDDER_PATH_KEYS_H_
#define COMMON_EMBEDDER_PATH_KEYS_H_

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

}  // namespace vornelle

#endif  // COMMON_EMBEDDER_PATH_KEYS_H_
