// The freedesktop trash: items go to files/NAME in a trash directory with
// info/NAME.trashinfo recording where they came from and when. rename() keeps
// the move atomic, so an item is only ever trashed on its own device: the
// home trash when it shares the item's device, otherwise the trash at the top
// of the item's mount ($topdir/.Trash/$uid, or $topdir/.Trash-$uid).
#include "engine/os/os_trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>

#include "engine/base/bind.h"
#include "engine/base/location.h"
#include "engine/base/task_traits.h"
#include "engine/base/thread_pool.h"

namespace engine {

namespace {

// Attempts at a free name ("a.txt", "a.txt.2", ...) before giving up.
constexpr int kMaxNameAttempts = 10000;

std::string ErrnoText(int error) {
  char buffer[256];
  // The GNU form returns the text, which may or may not be |buffer|.
  return strerror_r(error, buffer, sizeof(buffer));
}

bool Fail(std::string* error, std::string text) {
  *error = std::move(text);
  return false;
}

std::string ParentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == 0 || slash == std::string::npos)
    return "/";
  return path.substr(0, slash);
}

// The absolute path of the item |path| names: its directory resolved with
// realpath(), its last component kept, so a symbolic link is trashed itself
// rather than its target. False with errno set when the directory is missing.
bool ResolveItemPath(std::string path, std::string* out) {
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  size_t slash = path.find_last_of('/');
  std::string parent = slash == std::string::npos ? "."
                       : slash == 0               ? "/"
                                                  : path.substr(0, slash);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  bool resolve_whole = base.empty() || base == "." || base == "..";
  char* resolved =
      realpath(resolve_whole ? path.c_str() : parent.c_str(), nullptr);
  if (!resolved)
    return false;
  std::string directory(resolved);
  free(resolved);
  if (resolve_whole)
    *out = directory;
  else
    *out = (directory == "/" ? std::string() : directory) + "/" + base;
  return true;
}

// A directory of ours: created with 0700 when missing; an existing one must
// be a real directory (not a link).
bool EnsurePrivateDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0700) == 0)
    return true;
  if (errno != EEXIST)
    return false;
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool EnsureDirectoryTree(const std::string& path) {
  if (path.empty() || path == "/")
    return true;
  struct stat info;
  if (lstat(path.c_str(), &info) == 0)
    return S_ISDIR(info.st_mode);
  return EnsureDirectoryTree(ParentOf(path)) && EnsurePrivateDirectory(path);
}

// The directory at the top of |path|'s mount: the last ancestor on its
// device.
std::string MountTop(const std::string& path, dev_t device) {
  std::string top = path;
  while (top != "/") {
    std::string parent = ParentOf(top);
    struct stat info;
    if (stat(parent.c_str(), &info) != 0 || info.st_dev != device)
      break;
    top = parent;
  }
  return top;
}

// The trash at the top of a mount, created when needed; empty when the mount
// offers none we may use.
std::string MountTrash(const std::string& top) {
  std::string base = top == "/" ? std::string() : top;
  std::string uid = std::to_string(getuid());
  // An administrator's shared trash must be a sticky directory, not a link.
  std::string shared = base + "/.Trash";
  struct stat info;
  if (lstat(shared.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
      (info.st_mode & S_ISVTX) && EnsurePrivateDirectory(shared + "/" + uid)) {
    return shared + "/" + uid;
  }
  std::string own = base + "/.Trash-" + uid;
  if (!EnsurePrivateDirectory(own) || lstat(own.c_str(), &info) != 0 ||
      info.st_uid != getuid()) {
    return std::string();
  }
  return own;
}

// Percent-encodes everything but unreserved characters and slashes.
std::string EscapePath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  for (unsigned char c : path) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                 (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
                 c == '~' || c == '/';
    if (plain) {
      escaped += static_cast<char>(c);
    } else {
      escaped += '%';
      escaped += kHex[c >> 4];
      escaped += kHex[c & 0xF];
    }
  }
  return escaped;
}

std::string LocalTimeNow() {
  time_t now = time(nullptr);
  struct tm local;
  char text[32] = "";
  if (localtime_r(&now, &local))
    strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t written = write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return false;
    text.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

}  // namespace

NativePath GetHomeTrashDirectory() {
  const char* data_home = getenv("XDG_DATA_HOME");
  if (data_home && data_home[0] == '/')
    return NativePath(std::string(data_home) + "/Trash");
  const char* home = getenv("HOME");
  if (home && home[0] == '/')
    return NativePath(std::string(home) + "/.local/share/Trash");
  return NativePath();
}

bool MoveItemToRecycleBin(const NativePath& path, std::string* error) {
  return MoveItemToTrash(path, GetHomeTrashDirectory(), error);
}

bool MoveItemToTrash(const NativePath& path,
                     const NativePath& home_trash,
                     std::string* error) {
  if (path.empty())
    return Fail(error, "Invalid path");
  std::string item;
  if (!ResolveItemPath(path.value(), &item))
    return Fail(error, ErrnoText(errno));
  if (item == "/")
    return Fail(error, "The root directory cannot be moved to the trash");
  struct stat item_info;
  if (lstat(item.c_str(), &item_info) != 0)
    return Fail(error, ErrnoText(errno));

  // The home trash when it lives on the item's device.
  std::string trash;
  std::string recorded_path = item;
  struct stat trash_info;
  if (!home_trash.empty() && EnsureDirectoryTree(home_trash.value()) &&
      stat(home_trash.value().c_str(), &trash_info) == 0 &&
      trash_info.st_dev == item_info.st_dev) {
    trash = home_trash.value();
  } else {
    std::string top = MountTop(item, item_info.st_dev);
    trash = MountTrash(top);
    if (trash.empty())
      return Fail(error, "No trash is available on the item's device");
    // Paths in a mount's trash are relative to the mount.
    if (top != "/")
      recorded_path = item.substr(top.size() + 1);
  }
  if (item == trash || item.starts_with(trash + "/"))
    return Fail(error, "The item is in the trash already");
  std::string files = trash + "/files";
  std::string info = trash + "/info";
  if (!EnsurePrivateDirectory(files) || !EnsurePrivateDirectory(info))
    return Fail(error,
                "Cannot create the trash directories: " + ErrnoText(errno));

  // Claim a name by creating its information file exclusively: two movers
  // racing for a name never share it.
  std::string base_name = item.substr(item.find_last_of('/') + 1);
  std::string name;
  std::string info_path;
  int fd = -1;
  for (int attempt = 1; attempt <= kMaxNameAttempts && fd < 0; ++attempt) {
    name = attempt == 1 ? base_name : base_name + "." + std::to_string(attempt);
    info_path = info + "/" + name + ".trashinfo";
    struct stat existing;
    if (lstat((files + "/" + name).c_str(), &existing) == 0)
      continue;
    fd = open(info_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST)
      return Fail(error,
                  "Cannot write the trash information: " + ErrnoText(errno));
  }
  if (fd < 0)
    return Fail(error, "No free name in the trash");
  std::string contents = "[Trash Info]\nPath=" + EscapePath(recorded_path) +
                         "\nDeletionDate=" + LocalTimeNow() + "\n";
  bool written = WriteAll(fd, contents);
  int write_error = errno;
  if (close(fd) != 0 && written) {
    written = false;
    write_error = errno;
  }
  if (!written) {
    unlink(info_path.c_str());
    return Fail(
        error, "Cannot write the trash information: " + ErrnoText(write_error));
  }
  if (rename(item.c_str(), (files + "/" + name).c_str()) != 0) {
    int rename_error = errno;
    unlink(info_path.c_str());
    return Fail(error, ErrnoText(rename_error));
  }
  return true;
}

namespace {

struct MoveResult {
  bool success = false;
  std::string error;
};

MoveResult MoveOnPool(const NativePath& path) {
  MoveResult result;
  result.success = MoveItemToRecycleBin(path, &result.error);
  return result;
}

void ReplyWithResult(OnceCallback<void(bool, const std::string&)> callback,
                     const MoveResult& result) {
  std::move(callback).Run(result.success, result.error);
}

}  // namespace

void MoveItemToRecycleBinAsync(
    const NativePath& path,
    OnceCallback<void(bool, const std::string&)> callback) {
  // Blocks shutdown: a move the user asked for is finished, not dropped
  // halfway between the information file and the rename.
  engine::ThreadPool::PostTaskAndReplyWithResult(
      FROM_HERE,
      {engine::MayBlock(), engine::TaskShutdownBehavior::kBlockShutdown},
      engine::BindOnce(&MoveOnPool, path),
      engine::BindOnce(&ReplyWithResult, std::move(callback)));
}

}  // namespace engine
