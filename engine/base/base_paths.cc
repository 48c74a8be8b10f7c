// The engine's path provider for Linux: the executable from /proc/self/exe,
// per-user directories from the XDG variables and the home directory.
#include "engine/base/base_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/base/environment.h"
#include "engine/base/file_util.h"
#include "engine/base/path_service.h"
#include "engine/base/xdg_user_dirs.h"

namespace engine {

namespace {

// Resolves path keys through one entry point, BasePathProvider, with helpers that find the
// executable, the home directory and usable environment values. The switch fills a local path and
// the caller's result is assigned only at the end, so a failed lookup leaves it untouched. For the
// settings and download directories an absolute environment value wins, and a folder below home is
// the fallback. The log directory is asked of PathService under another key.
bool GetExecutablePath(NativePath* result) {
  // readlink does not terminate the text and truncates silently: grow the
  // buffer until the answer fits.
  std::vector<char> buffer(256);
  while (true) {
    const ssize_t length =
        readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) {
      return false;
    }
    // A length equal to the buffer size may mean a cut-off path, so only a shorter one is
    // accepted: 256 bytes in a 256-byte buffer lead to another try with 512.
    if (static_cast<size_t>(length) < buffer.size()) {
      *result = NativePath(std::string_view(buffer.data(), length));
      return result->IsAbsolute();
    }
    // Bounds the doubling: the try with 64 KiB is the last.
    if (buffer.size() >= 64 * 1024) {
      return false;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// An environment variable that holds an absolute path. The XDG rules say a
// relative value is invalid and must be ignored; so is an empty one.
std::optional<NativePath> AbsolutePathFromEnvironment(const char* name) {
  const std::optional<std::string> value = ProcessEnvironment::Get(name);
  // Emptiness is tested before the first character is read. The three unusable cases share one
  // answer, so callers need a single fallback.
  if (!value || value->empty() || (*value)[0] != '/') {
    return std::nullopt;
  }
  return NativePath(*value).StripTrailingSeparators();
}

bool GetHomeDirectory(NativePath* result) {
  if (std::optional<NativePath> home = AbsolutePathFromEnvironment("HOME")) {
    *result = *home;
    return true;
  }
  // No usable $HOME (services, sanitised environments): the password entry.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system states no size, so a fixed one is used.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry;
  passwd* found = nullptr;
  // A user without an entry is not an error for getpwuid_r: it returns 0 and leaves found null.
  // The directory text lies in the buffer, so the path has to be built before the buffer goes
  // away.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      !found || !found->pw_dir || found->pw_dir[0] != '/') {
    return false;
  }
  *result = NativePath(std::string_view(found->pw_dir));
  return true;
}

// Ties a path key to its XDG variable and to the folder name passed along as fallback.
struct UserDirRow {
  int key;
  const char* variable;
  const char* fallback_name;
};

// clang-format off
constexpr UserDirRow kUserDirs[] = {
    {DIR_USER_DESKTOP,   "XDG_DESKTOP_DIR",   "Desktop"},
    {DIR_USER_DOCUMENTS, "XDG_DOCUMENTS_DIR", "Documents"},
    {DIR_USER_MUSIC,     "XDG_MUSIC_DIR",     "Music"},
    {DIR_USER_PICTURES,  "XDG_PICTURES_DIR",  "Pictures"},
    {DIR_USER_VIDEOS,    "XDG_VIDEOS_DIR",    "Videos"},
};
// clang-format on

const UserDirRow* FindUserDir(int key) {
  for (const UserDirRow& row : kUserDirs) {
    if (row.key == key) {
      return &row;
    }
  }
  return nullptr;
}

}  // namespace

bool BasePathProvider(int key, NativePath* result) {
  NativePath path;
  switch (key) {
    case DIR_EXE:
    case DIR_ASSETS:
      if (!GetExecutablePath(&path)) {
        return false;
      }
      // Both keys mean the directory that holds the executable: /opt/app/run gives /opt/app.
      path = path.DirName();
      break;
    case FILE_CHILD_EXE:
      if (!GetExecutablePath(&path)) {
        return false;
      }
      break;
    case DIR_HOME:
      if (!GetHomeDirectory(&path)) {
        return false;
      }
      break;
    case DIR_TEMP:
      if (!GetTempDir(&path)) {
        return false;
      }
      break;
    case DIR_USER_DESKTOP:
    case DIR_USER_DOCUMENTS:
    case DIR_USER_MUSIC:
    case DIR_USER_PICTURES:
    case DIR_USER_VIDEOS: {
      const UserDirRow* row = FindUserDir(key);
      NativePath home;
      // The lookup takes the home directory as an argument, so these keys fail without one,
      // whatever the variable says.
      if (!row || !GetHomeDirectory(&home)) {
        return false;
      }
      path = GetXdgUserDir(row->variable, row->fallback_name, home);
      break;
    }
    case DIR_APP_DATA:
      // Home is looked up only when the variable is unusable, so a valid variable is enough
      // without a home. With home /home/u the fallback is /home/u/.config.
      if (std::optional<NativePath> config =
              AbsolutePathFromEnvironment("XDG_CONFIG_HOME")) {
        path = *config;
      } else if (GetHomeDirectory(&path)) {
        path = path.Append(".config");
      } else {
        return false;
      }
      break;
    case DIR_DEFAULT_DOWNLOADS:
      if (std::optional<NativePath> downloads =
              AbsolutePathFromEnvironment("XDG_DOWNLOAD_DIR")) {
        path = *downloads;
      } else if (GetHomeDirectory(&path)) {
        path = path.Append("Downloads");
      } else {
        return false;
      }
      break;
    case DIR_LOGS:
      // This switch has no case for DIR_USER_DATA, so the request goes through the service; if
      // that has no answer, the log directory has none either.
      if (!PathService::Get(DIR_USER_DATA, &path)) {
        return false;
      }
      break;
    default:
      return false;
  }
  *result = std::move(path);
  return true;
}

}  // namespace engine
