// Opens an arbitrary byte string as a vpak archive, walks every entry and reads
// (and extracts) every file: malformed framing, JSON, links and ranges must all
// end in refusals, never in a crash, a hang or a read outside the buffer.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/archive/archive.h"
#include "common/archive/archive_framing.h"
#include "engine/base/logging.h"

namespace {

constexpr int kMaxDepth = 32;
constexpr int kMaxEntries = 2000;

void Walk(vornelle::Archive& archive,
          const std::string& directory,
          int depth,
          int* budget) {
  std::vector<std::string> names;
  if (depth > kMaxDepth || !archive.ListDirectory(directory, &names))
    return;
  for (const std::string& name : names) {
    if ((*budget)-- <= 0)
      return;
    // Both separators, as callers may write either.
    const std::string path = directory + (depth % 2 ? "\\" : "/") + name;
    vornelle::ArchiveEntryStats stats;
    std::string target;
    archive.ResolveLinkPath(path, &target);
    if (!archive.StatEntry(path, &stats))
      continue;
    if (stats.kind == vornelle::ArchiveEntryKind::kDirectory) {
      Walk(archive, path, depth + 1, budget);
      continue;
    }
    vornelle::ArchiveFileInfo info;
    if (!archive.GetFileInfo(path, &info))
      continue;
    std::string bytes;
    archive.ReadFile(info, &bytes);
    // Extraction writes temporary files; keep it to small files.
    if (info.size <= 4096) {
      engine::NativePath real_path;
      archive.CopyFileOut(path, &real_path);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    engine::SetMinLogLevel(engine::LOG_FATAL);
    return true;
  }();
  (void)quiet;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  vornelle::ParseArchiveSizeRecord(input.substr(0, 8));
  vornelle::ParseArchiveHeaderRecord(input);

  // The archive is read through a path, as the runtime reads it; an in-memory
  // file keeps the disk out of the loop.
  const int fd = memfd_create("vpak-fuzz", MFD_CLOEXEC);
  if (fd < 0)
    return 0;
  size_t written = 0;
  while (written < size) {
    const ssize_t n = write(fd, data + written, size - written);
    if (n <= 0)
      break;
    written += static_cast<size_t>(n);
  }
  {
    vornelle::Archive archive(
        engine::NativePath("/proc/self/fd/" + std::to_string(fd)));
    if (archive.Init()) {
      int budget = kMaxEntries;
      Walk(archive, "", 0, &budget);
      vornelle::ArchiveFileInfo info;
      archive.GetFileInfo("", &info);
    }
  }
  close(fd);
  return 0;
}
