// The application's archive, opened on a pool thread as the main process
// starts.
#include "common/archive/app_archive_preopen.h"

#include <sys/stat.h>

#include <memory>
#include <string_view>

#include "common/archive/archive.h"
#include "common/archive/archive_cache.h"
#include "common/fuses.h"
#include "engine/base/bind.h"
#include "engine/base/location.h"
#include "engine/base/task_traits.h"
#include "engine/base/thread_pool.h"
#include "engine/base/thread_restrictions.h"

namespace vornelle {

namespace {

void OpenArchiveOf(const std::vector<std::string>& argv) {
  // The cache keeps it; a failure is logged, and the loader's own request
  // tries again.
  if (std::optional<engine::NativePath> archive = ApplicationArchiveOf(argv))
    GetOrCreateArchive(*archive);
}

}  // namespace

std::optional<engine::NativePath> ApplicationArchiveOf(
    const std::vector<std::string>& argv) {
  const std::string* entry = nullptr;
  for (size_t i = 1; i < argv.size() && !entry; ++i) {
    if (argv[i] == "--")
      return std::nullopt;
    if (!std::string_view(argv[i]).starts_with("-"))
      entry = &argv[i];
  }
  if (!entry || entry->find('\0') != std::string::npos)
    return std::nullopt;
  const std::string absolute = LexicallyNormalAbsolutePath(*entry);
  if (absolute.empty())
    return std::nullopt;
  engine::NativePath archive_path;
  engine::NativePath inner_path;
  engine::ScopedAllowBlocking allow_blocking;
  if (!GetArchivePathOf(engine::NativePath(absolute), &archive_path,
                        &inner_path, /*allow_archive_itself=*/true)) {
    return std::nullopt;
  }
  struct stat info;
  if (stat(archive_path.value().c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return std::nullopt;
  return archive_path;
}

void PreopenApplicationArchive(const std::vector<std::string>& argv) {
  if (IsBuildFuseSet(BuildFuse::kOnlyLoadAppFromVpak))
    return;
  // Finding the archive reads the file system too: all of it on the pool,
  // off the starting thread.
  engine::ThreadPool::PostTask(FROM_HERE, {engine::MayBlock()},
                               engine::BindOnce(&OpenArchiveOf, argv));
}

}  // namespace vornelle
