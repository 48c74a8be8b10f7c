// Listing and extracting archives through the runtime's reader.
#include "tools/vpak/archive_extractor.h"

#include <filesystem>
#include <fstream>
#include <memory>

#include "common/archive/archive.h"
#include "common/archive/archive_cache.h"
#include "engine/base/file_util.h"

namespace vornelle::tools {

namespace fs = std::filesystem;

namespace {

// Lists or unpacks an archive by walking its directory tree and handing each entry to a visitor.
// Walk calls the visitor for a directory before going into it, so extraction has created the
// parent by the time its children arrive. ListArchive's visitor collects lines, while
// ExtractArchive's writes to disk and turns away names that are not a single path component. The
// first failure ends the walk with false and a message in error.
bool IsSafeName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

std::shared_ptr<Archive> OpenArchive(const std::string& path,
                                     std::string* error) {
  std::shared_ptr<Archive> archive =
      GetOrCreateArchive(engine::NativePath(path));
  if (!archive)
    *error = "cannot open the archive " + path;
  return archive;
}

// Calls |visit| for every entry below |directory| (an inner path), depth first.
template <typename Visit>
bool Walk(const Archive& archive,
          const std::string& directory,
          int depth,
          const Visit& visit,
          std::string* error) {
  // The root has depth 0, so a directory 201 levels down fails the whole walk. The limit bounds
  // the recursion and with it the stack.
  if (depth > 200) {
    *error = "directories nested too deep";
    return false;
  }
  std::vector<std::string> names;
  if (!archive.ListDirectory(directory, &names)) {
    *error =
        "cannot list " + (directory.empty() ? std::string("/") : directory);
    return false;
  }
  for (const std::string& name : names) {
    // Inner paths have no leading slash: "lib" at the root, then "lib/a.js" below it.
    const std::string path = directory.empty() ? name : directory + "/" + name;
    ArchiveEntryStats stats;
    if (!archive.StatEntry(path, &stats)) {
      *error = "cannot read the entry " + path;
      return false;
    }
    // Walk adds no message here, so a visitor that returns false must have set error itself.
    if (!visit(path, name, stats))
      return false;
    // Links are visited but not followed, so a link to a parent directory cannot make the walk
    // loop.
    if (stats.kind == ArchiveEntryKind::kDirectory &&
        !Walk(archive, path, depth + 1, visit, error)) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<std::vector<std::string>> ListArchive(
    const std::string& archive_path,
    std::string* error) {
  std::shared_ptr<Archive> archive = OpenArchive(archive_path, error);
  if (!archive)
    return std::nullopt;
  std::vector<std::string> lines;
  auto visit = [&](const std::string& path, const std::string&,
                   const ArchiveEntryStats& stats) {
    std::string line = path;
    if (stats.kind == ArchiveEntryKind::kLink) {
      std::string target;
      archive->ResolveLinkPath(path, &target);
      line += " -> " + target;
    }
    lines.push_back(std::move(line));
    // The listing visitor accepts every entry, so a failure can come only from Walk's own reads.
    return true;
  };
  if (!Walk(*archive, "", 0, visit, error))
    return std::nullopt;
  return lines;
}

bool ExtractArchive(const std::string& archive_path,
                    const std::string& destination,
                    std::string* error) {
  std::shared_ptr<Archive> archive = OpenArchive(archive_path, error);
  if (!archive)
    return false;
  // The error_code overloads report failures here instead of throwing, and each call sets ec
  // afresh.
  std::error_code ec;
  fs::create_directories(destination, ec);
  if (ec) {
    *error = "cannot create " + destination;
    return false;
  }
  const fs::path root(destination);
  auto visit = [&](const std::string& path, const std::string& name,
                   const ArchiveEntryStats& stats) {
    // Checking the last component is enough, because the directories above it passed the same
    // check before Walk entered them.
    if (!IsSafeName(name)) {
      *error = "refusing the entry name \"" + name + "\" in " + path;
      return false;
    }
    const fs::path target = root / path;
    switch (stats.kind) {
      case ArchiveEntryKind::kDirectory:
        fs::create_directory(target, ec);
        if (ec) {
          *error = "cannot create " + target.string();
          return false;
        }
        return true;
      case ArchiveEntryKind::kLink: {
        std::string link;
        archive->ResolveLinkPath(path, &link);
        // On POSIX a backslash is an ordinary character in a path, so without this the target
        // would not split into parts for the steps below.
        for (char& c : link) {
          if (c == '\\')
            c = '/';
        }
        // Relative to the link's own directory, so the tree can be moved as a
        // whole.
        const fs::path relative =
            fs::path(link).lexically_normal().lexically_relative(
                fs::path(path).parent_path());
        // The stored target is checked, not the relative one, which may rightly hold "..": an
        // entry a/b/link to a/c becomes "../c". The check comes before the link is created.
        for (const fs::path& part : fs::path(link)) {
          if (part == "..") {
            *error = "refusing the link " + path;
            return false;
          }
        }
        // lexically_relative gives an empty path when no relative form exists, and a symlink
        // cannot have an empty target.
        fs::create_symlink(relative.empty() ? fs::path(".") : relative, target,
                           ec);
        if (ec) {
          *error = "cannot create the link " + target.string();
          return false;
        }
        return true;
      }
      case ArchiveEntryKind::kFile:
        break;
    }
    std::string bytes;
    // An unpacked entry is read from a real file whose path CopyFileOut supplies; others are read
    // from the archive by their stats.
    if (stats.unpacked) {
      engine::NativePath real_path;
      if (!archive->CopyFileOut(path, &real_path) ||
          !engine::ReadFileToString(real_path, &bytes)) {
        *error = "cannot read the unpacked file " + path;
        return false;
      }
    } else if (!archive->ReadFile(stats, &bytes)) {
      *error = "cannot read " + path;
      return false;
    }
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a late write error, such as a full disk, shows in the check
    // that follows.
    out.close();
    if (!out) {
      *error = "cannot write " + target.string();
      return false;
    }
    // The add option keeps the permissions the new file already has and only sets the execute
    // bits.
    if (stats.executable) {
      fs::permissions(target,
                      fs::perms::owner_exec | fs::perms::group_exec |
                          fs::perms::others_exec,
                      fs::perm_options::add, ec);
    }
    return true;
  };
  // Entries written before a failure stay in the destination.
  return Walk(*archive, "", 0, visit, error);
}

}  // namespace vornelle::tools
