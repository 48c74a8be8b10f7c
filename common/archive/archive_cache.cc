// The archive cache, the directory-test cache, the path split and archive-aware
// file reads.
#include "common/archive/archive_cache.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <vector>

#include "common/archive/archive.h"
#include "engine/base/file_util.h"
#include "engine/base/thread_restrictions.h"

namespace vornelle {

namespace {

// Both caches are made on first use and never destroyed (they serve until
// process exit).
struct ArchiveCache {
  std::mutex lock;
  // Holds only archives whose Init succeeded. The map's reference keeps an archive alive when no
  // caller holds it.
  std::map<engine::NativePath, std::shared_ptr<Archive>> archives;
};

ArchiveCache& GetArchiveCache() {
  // The language runs this initialiser once even when threads race here, and the bare pointer
  // means no destructor runs at exit under threads still using the cache.
  static ArchiveCache* cache = new ArchiveCache();
  return *cache;
}

struct DirectoryTestCache {
  std::mutex lock;
  // Both answers are kept for good, so a directory created at a path already tested still counts
  // as no directory.
  std::map<std::string, bool> is_directory;
};

bool IsDirectoryCached(const std::string& path) {
  static DirectoryTestCache* cache = new DirectoryTestCache();
  std::lock_guard<std::mutex> guard(cache->lock);
  auto it = cache->is_directory.find(path);
  if (it != cache->is_directory.end())
    return it->second;
  // Only a miss touches the file system. The lock stays held over the stat, so a path is tested
  // once even under concurrent requests.
  engine::ScopedAllowBlocking allow_blocking;
  struct stat info;
  // stat follows links, so a link to a directory counts as one. A failed stat gives false, which
  // lets a missing path pass as an archive.
  const bool is_directory =
      stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  cache->is_directory.emplace(path, is_directory);
  return is_directory;
}

bool HasArchiveExtension(std::string_view name) {
  if (name == "." || name == "..")
    return false;
  // Only the last dot counts: "app.vpak" has 8 - 3 = 5 characters from it and matches, while
  // "app.vpak.unpacked" has 17 - 8 = 9 and does not.
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos ||
      name.size() - dot != kArchiveExtension.size())
    return false;
  for (size_t i = 0; i < kArchiveExtension.size(); ++i) {
    char c = name[dot + i];
    // Only the name is folded, so kArchiveExtension itself must stay in lower case.
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
    if (c != kArchiveExtension[i])
      return false;
  }
  return true;
}

}  // namespace

std::shared_ptr<Archive> GetOrCreateArchive(const engine::NativePath& path) {
  // One stat per lookup: a cached archive serves only while the file at its
  // path is still the one it opened. A file replaced or rewritten since is
  // opened anew (holders of the old Archive keep reading theirs).
  struct stat now;
  bool exists;
  {
    engine::ScopedAllowBlocking allow_blocking;
    exists = stat(path.value().c_str(), &now) == 0;
  }
  ArchiveCache& cache = GetArchiveCache();
  std::lock_guard<std::mutex> guard(cache.lock);
  auto it = cache.archives.find(path);
  if (it != cache.archives.end()) {
    // The order matters: |now| is filled only when the stat succeeded, so |exists| has to be
    // tested first.
    if (exists && it->second->IsOpenedFile(now))
      return it->second;
    // The stale entry must go even if the reopening fails, and emplace below would not overwrite
    // it. If this was the last reference, the old archive's extracted files are deleted here.
    cache.archives.erase(it);
  }
  auto archive = std::make_shared<Archive>(path);
  // Init runs under the cache lock, before any other thread can see the archive, which keeps it to
  // the single call it allows.
  if (!archive->Init())
    return nullptr;
  cache.archives.emplace(path, archive);
  return archive;
}

bool GetArchivePathOf(const engine::NativePath& native_path,
                      engine::NativePath* archive_path,
                      engine::NativePath* inner_path,
                      bool allow_archive_itself) {
  const std::string_view path = native_path.value();
  // The components of |path| (empty ones dropped), and for each the path that
  // ends with it.
  std::vector<std::string_view> components;
  size_t start = 0;
  // A start equal to the size gives one last pass that adds nothing, so an empty path and a
  // trailing slash both end cleanly.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos)
      end = path.size();
    if (end > start)
      components.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  const bool absolute = !path.empty() && path.front() == '/';
  // Walks from the end. For "/d/app.vpak/dir/a" the match is at i = 1, giving "/d/app.vpak" and
  // "dir/a".
  for (size_t i = components.size(); i-- > 0;) {
    if (!HasArchiveExtension(components[i]))
      continue;
    std::string candidate = absolute ? "/" : "";
    for (size_t j = 0; j <= i; ++j) {
      if (j > 0)
        candidate.push_back('/');
      candidate.append(components[j]);
    }
    if (IsDirectoryCached(candidate))
      continue;
    std::string inner;
    for (size_t j = i + 1; j < components.size(); ++j) {
      if (!inner.empty())
        inner.push_back('/');
      inner.append(components[j]);
    }
    // Earlier components are not tried: "/a.vpak/b.vpak" is refused here when b.vpak is no
    // directory, rather than split at a.vpak. The outputs are left as they were.
    if (inner.empty() && !allow_archive_itself)
      return false;
    *archive_path = engine::NativePath(candidate);
    *inner_path = engine::NativePath(inner);
    return true;
  }
  return false;
}

std::string LexicallyNormalAbsolutePath(const std::string& path) {
  std::string absolute = path;
  if (absolute.empty() || absolute.front() != '/') {
    char working_directory[PATH_MAX];
    if (!getcwd(working_directory, sizeof(working_directory)))
      return std::string();
    // A working directory of "/" makes a double slash here, which the loop below drops as an empty
    // component.
    absolute = std::string(working_directory) + "/" + absolute;
  }
  std::vector<std::string_view> components;
  // The components are views into |absolute|, which must not change until |normal| is built.
  std::string_view rest = absolute;
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    std::string_view component = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view()
                                           : rest.substr(slash + 1);
    if (component.empty() || component == ".")
      continue;
    if (component == "..") {
      if (!components.empty())
        components.pop_back();
      continue;
    }
    components.push_back(component);
  }
  std::string normal;
  for (std::string_view component : components) {
    normal.push_back('/');
    normal.append(component);
  }
  return normal.empty() ? "/" : normal;
}

bool ReadFileMaybeInArchive(const engine::NativePath& path, std::string* out) {
  engine::NativePath archive_path;
  engine::NativePath inner_path;
  engine::ScopedAllowBlocking allow_blocking;
  if (!GetArchivePathOf(path, &archive_path, &inner_path, false))
    return engine::ReadFileToString(path, out);
  // This reference keeps the archive usable through the read even if another thread drops it from
  // the cache. A failed open does not fall back to a plain file read.
  std::shared_ptr<Archive> archive = GetOrCreateArchive(archive_path);
  if (!archive)
    return false;
  ArchiveFileInfo info;
  if (!archive->GetFileInfo(inner_path.value(), &info))
    return false;
  if (info.unpacked) {
    engine::NativePath real_path;
    // For an unpacked entry this yields the path of the existing file and makes no temporary copy.
    // It takes the path as asked and follows links itself.
    if (!archive->CopyFileOut(inner_path.value(), &real_path))
      return false;
    return engine::ReadFileToString(real_path, out);
  }
  return archive->ReadFile(info, out);
}

}  // namespace vornelle
