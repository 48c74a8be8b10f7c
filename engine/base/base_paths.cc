// The engine's path provider for Linux: the executable from /proc/self/exe,
// per-user directories from the XDG variables and the home directory.
#include "engine/base/base_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/base/environment.h"
#include "engine/base/path_service.h"

namespace engine {

namespace {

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
    if (static_cast<size_t>(length) < buffer.size()) {
      *result = NativePath(std::string_view(buffer.data(), length));
      return result->IsAbsolute();
    }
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
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry;
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      !found || !found->pw_dir || found->pw_dir[0] != '/') {
    return false;
  }
  *result = NativePath(std::string_view(found->pw_dir));
  return true;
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
      path = path.DirName();
      break;
    case FILE_CHILD_EXE:
      if (!GetExecutablePath(&path)) {
        return false;
      }
      break;
    case DIR_APP_DATA:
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
