// The archive cache, the directory-test cache, the path split and archive-aware
// file reads.
#include "common/archive/archive_cache.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <vector>

#include "common/archive/archive.h"

namespace vornelle {

namespace {

// Both caches are made on first use and never destroyed (they serve until
// process exit).
struct ArchiveCache {
  std::mutex lock;
  std::map<std::string, std::shared_ptr<Archive>> archives;
};

ArchiveCache& GetArchiveCache() {
  static ArchiveCache* cache = new ArchiveCache();
  return *cache;
}

struct DirectoryTestCache {
  std::mutex lock;
  std::map<std::string, bool> is_directory;
};

bool IsDirectoryCached(const std::string& path) {
  static DirectoryTestCache* cache = new DirectoryTestCache();
  std::lock_guard<std::mutex> guard(cache->lock);
  auto it = cache->is_directory.find(path);
  if (it != cache->is_directory.end())
    return it->second;
  struct stat info;
  const bool is_directory =
      stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  cache->is_directory.emplace(path, is_directory);
  return is_directory;
}

bool HasArchiveExtension(std::string_view name) {
  if (name == "." || name == "..")
    return false;
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos ||
      name.size() - dot != kArchiveExtension.size())
    return false;
  for (size_t i = 0; i < kArchiveExtension.size(); ++i) {
    char c = name[dot + i];
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
    if (c != kArchiveExtension[i])
      return false;
  }
  return true;
}

bool ReadWholeFile(const std::string& path, std::string* out) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  out->clear();
  char buffer[64 * 1024];
  bool ok = true;
  while (true) {
    const ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      ok = false;
    if (n <= 0)
      break;
    out->append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return ok;
}

}  // namespace

std::shared_ptr<Archive> GetOrCreateArchive(const std::string& path) {
  ArchiveCache& cache = GetArchiveCache();
  std::lock_guard<std::mutex> guard(cache.lock);
  auto it = cache.archives.find(path);
  if (it != cache.archives.end())
    return it->second;
  auto archive = std::make_shared<Archive>(path);
  if (!archive->Init())
    return nullptr;
  cache.archives.emplace(path, archive);
  return archive;
}

bool GetArchivePathOf(std::string_view path,
                      std::string* archive_path,
                      std::string* inner_path,
                      bool allow_archive_itself) {
  // The components of |path| (empty ones dropped), and for each the path that
  // ends with it.
  std::vector<std::string_view> components;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos)
      end = path.size();
    if (end > start)
      components.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  const bool absolute = !path.empty() && path.front() == '/';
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
    if (inner.empty() && !allow_archive_itself)
      return false;
    *archive_path = std::move(candidate);
    *inner_path = std::move(inner);
    return true;
  }
  return false;
}

bool ReadFileMaybeInArchive(std::string_view path, std::string* out) {
  std::string archive_path;
  std::string inner_path;
  if (!GetArchivePathOf(path, &archive_path, &inner_path, false))
    return ReadWholeFile(std::string(path), out);
  std::shared_ptr<Archive> archive = GetOrCreateArchive(archive_path);
  if (!archive)
    return false;
  ArchiveFileInfo info;
  if (!archive->GetFileInfo(inner_path, &info))
    return false;
  if (info.unpacked) {
    std::string real_path;
    if (!archive->CopyFileOut(inner_path, &real_path))
      return false;
    return ReadWholeFile(real_path, out);
  }
  return archive->ReadFile(info, out);
}

}  // namespace vornelle
