// Path keys of the engine and the provider that answers them on Linux.
#ifndef ENGINE_BASE_BASE_PATHS_H_
#define ENGINE_BASE_BASE_PATHS_H_

#include "engine/base/native_path.h"

namespace engine {

// The numbers are fixed: the runtime and its tests refer to them by value.
enum BasePathKey {
  // First key of the engine's range (never answered).
  PATH_START = 0,

  // The directory holding the running executable.
  DIR_EXE = 1,
  // The user's home directory: $HOME when it is an absolute path, otherwise
  // the password database's entry for this user.
  DIR_HOME = 2,
  // The directory for temporary files: $TMPDIR when it is an absolute path
  // naming a directory, otherwise /tmp (GetTempDir).
  DIR_TEMP = 3,
  // The directory of the resources that ship with the executable (its own
  // directory on Linux).
  DIR_ASSETS = 4,
  // The root under which applications keep per-user data:
  // $XDG_CONFIG_HOME when it is an absolute path, otherwise ~/.config.
  DIR_APP_DATA = 111,
  // The user's folders that the desktop names in its user-dirs file
  // ($XDG_CONFIG_HOME/user-dirs.dirs, else ~/.config/user-dirs.dirs: the
  // XDG_DESKTOP_DIR, XDG_DOCUMENTS_DIR, XDG_MUSIC_DIR, XDG_PICTURES_DIR and
  // XDG_VIDEOS_DIR lines), otherwise ~/Desktop, ~/Documents, ~/Music,
  // ~/Pictures and ~/Videos. See xdg_user_dirs.h for the accepted form.
  DIR_USER_DESKTOP = 112,
  DIR_USER_DOCUMENTS = 113,
  DIR_USER_MUSIC = 114,
  DIR_USER_PICTURES = 115,
  DIR_USER_VIDEOS = 116,
  // Where log files go: the user-data directory (fails while nothing answers
  // DIR_USER_DATA).
  DIR_LOGS = 1000,
  // The application's user-data directory. The engine does not know the
  // application's name, so the embedder's provider answers this key.
  DIR_USER_DATA = 1001,
  // The user's download directory: $XDG_DOWNLOAD_DIR when it is an absolute
  // path, otherwise ~/Downloads. Not created.
  DIR_DEFAULT_DOWNLOADS = 1014,
  // The executable that child processes run: this executable, resolved
  // through /proc/self/exe.
  FILE_CHILD_EXE = 4000,

  // One past the engine's range; other components' keys start here or above.
  PATH_END = 5000,
};

// Answers the keys above that the engine can compute. PathService consults it
// without registration; registering it again is harmless. It never creates a
// directory: every key answers where the folder is or would be.
bool BasePathProvider(int key, NativePath* result);

}  // namespace engine

#endif  // ENGINE_BASE_BASE_PATHS_H_
