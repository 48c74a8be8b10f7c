// Packing a directory into a vpak archive.
#include "tools/vpak/archive_packer.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>

#include "common/archive/archive.h"
#include "common/archive/archive_framing.h"
#include "common/archive/archive_header.h"
#include "common/archive/integrity_payload.h"
#include "engine/base/file_util.h"

namespace vornelle::tools {

namespace fs = std::filesystem;

namespace {

// One entry of the tree being packed; children are kept sorted by name, the
// order the reader expects.
struct PackEntry {
  // Directory is the default because the root and every subdirectory start as a plain PackEntry
  // and only gain children; an empty directory is thus an entry with no children.
  enum class Kind { kDirectory, kFile, kLink } kind = Kind::kDirectory;
  std::map<std::string, PackEntry> children;
  fs::path source;
  // Path of the final target from the archive root, not from the link's own directory; empty when
  // the link leads to the root itself.
  std::string link_target;
  bool executable = false;
  bool unpacked = false;
};

bool ReadSource(const fs::path& path, std::string* out, std::string* error) {
  if (!engine::ReadFileToString(engine::NativePath(path.string()), out)) {
    *error = "cannot read " + path.string();
    return false;
  }
  return true;
}

// With no flags, fnmatch lets '*' cross '/', so "*.node" matches both "addon.node" and
// "build/addon.node". It returns 0 on a match.
bool MatchesAny(const std::string& relative,
                const std::vector<std::string>& patterns) {
  for (const std::string& pattern : patterns) {
    if (fnmatch(pattern.c_str(), relative.c_str(), 0) == 0)
      return true;
  }
  return false;
}

// Fills |entry| with the children of |directory|, recursing into subdirectories. |root| must be
// canonical, since link targets are canonicalized before being compared with it. No output is
// written at this stage, so a refused entry fails the pack before the archive or any unpacked copy
// is touched.
bool Collect(const fs::path& root,
             const fs::path& directory,
             const std::string& relative_prefix,
             const fs::path& skip,
             const PackOptions& options,
             PackEntry* entry,
             std::string* error) {
  std::error_code ec;
  for (const fs::directory_entry& item :
       fs::directory_iterator(directory, ec)) {
    const std::string name = item.path().filename().string();
    const std::string relative =
        relative_prefix.empty() ? name : relative_prefix + "/" + name;
    // symlink_status describes the link itself. Following it here would store links as copies of
    // their targets, and a link to a parent directory would make the recursion endless.
    const fs::file_status status = item.symlink_status(ec);
    if (ec) {
      *error = "cannot stat " + item.path().string();
      return false;
    }
    PackEntry child;
    if (fs::is_symlink(status)) {
      // canonical resolves a whole chain of links, so the stored target is the entry at its end.
      // It fails for a dangling link or a loop.
      const fs::path target = fs::canonical(item.path(), ec);
      if (ec) {
        *error = "link " + relative + " leads nowhere";
        return false;
      }
      // With root /s, a target of /s/lib/a.js gives "lib/a.js", while /etc/passwd gives
      // "../etc/passwd" and is refused. Comparing the first path component rather than a text
      // prefix still admits an entry named "..data".
      const fs::path inside = target.lexically_relative(root);
      if (inside.empty() || *inside.begin() == "..") {
        *error = "link " + relative + " leads outside the directory";
        return false;
      }
      child.kind = PackEntry::Kind::kLink;
      child.link_target = inside == "." ? "" : inside.generic_string();
    } else if (fs::is_directory(status)) {
      if (!Collect(root, item.path(), relative, skip, options, &child, error))
        return false;
    } else if (fs::is_regular_file(status)) {
      if (fs::equivalent(item.path(), skip, ec))
        continue;  // the archive being written
      child.kind = PackEntry::Kind::kFile;
      child.source = item.path();
      child.executable =
          (status.permissions() & fs::perms::owner_exec) != fs::perms::none;
      child.unpacked = MatchesAny(relative, options.unpack_patterns);
    } else {
      *error = relative + " is neither a file, a directory nor a link";
      return false;
    }
    entry->children.emplace(name, std::move(child));
  }
  if (ec) {
    *error = "cannot list " + directory.string();
    return false;
  }
  return true;
}

// Appends every part to |out| (the JSON below is built piece by piece).
void Append(std::string* out, std::initializer_list<std::string_view> parts) {
  // The views may point into temporaries such as a JsonQuote result; those live until the calling
  // statement ends, so the parts are copied here and not kept.
  for (std::string_view part : parts)
    out->append(part);
}

// Builds the integrity object of one file. |block_size| must not be zero, or the loop below would
// never advance; PackDirectory checks that. The digests are hex text and need no JSON escaping.
std::string IntegrityJson(std::string_view bytes, uint32_t block_size) {
  std::string json;
  Append(&json,
         {"{\"", kIntegrityAlgorithmKey, "\":\"", kIntegritySha256Name, "\",\"",
          kIntegrityHashKey, "\":\"", Sha256HexDigest(bytes), "\",\"",
          kIntegrityBlockSizeKey, "\":", std::to_string(block_size), ",\"",
          kIntegrityBlockHashesKey, "\":["});
  // An empty file has one block: the digest of nothing.
  size_t start = 0;
  // With 20 bytes and a block size of 8, start takes the values 0, 8 and 16, giving blocks of 8, 8
  // and 4 bytes. With 24 bytes the loop ends at start 24, so an exact multiple gets no extra empty
  // block.
  do {
    if (start > 0)
      json.push_back(',');
    Append(&json,
           {"\"", Sha256HexDigest(bytes.substr(start, block_size)), "\""});
    start += block_size;
  } while (start < bytes.size());
  json += "]}";
  return json;
}

// Appends the node of |entry| to |json|, its packed bytes to |data| and copies
// unpacked files under |unpacked_directory|.
bool WriteNode(const PackEntry& entry,
               const std::string& relative,
               const PackOptions& options,
               const fs::path& unpacked_directory,
               std::string* json,
               std::string* data,
               std::string* error) {
  // Links and directories return from inside the switch; only files go on to the code after it.
  switch (entry.kind) {
    case PackEntry::Kind::kLink:
      Append(json,
             {"{\"", kHeaderLinkKey, "\":", JsonQuote(entry.link_target), "}"});
      return true;
    case PackEntry::Kind::kDirectory: {
      Append(json, {"{\"", kHeaderChildrenKey, "\":{"});
      bool first = true;
      // The map iterates in name order, which fixes both the order of the header entries and the
      // order in which file bytes land in |data|.
      for (const auto& [name, child] : entry.children) {
        if (!first)
          json->push_back(',');
        first = false;
        Append(json, {JsonQuote(name), ":"});
        const std::string child_relative =
            relative.empty() ? name : relative + "/" + name;
        if (!WriteNode(child, child_relative, options, unpacked_directory, json,
                       data, error))
          return false;
      }
      *json += "}}";
      return true;
    }
    case PackEntry::Kind::kFile:
      break;
  }
  std::string bytes;
  if (!ReadSource(entry.source, &bytes, error))
    return false;
  // The whole file is already in memory here; the limit keeps the recorded size within a signed
  // 32-bit integer.
  if (bytes.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    *error = relative + " is too large for an archive (at most 2 GiB - 1)";
    return false;
  }
  Append(json, {"{\"", kHeaderSizeKey, "\":", std::to_string(bytes.size())});
  // An unpacked file gets a marker instead of an offset and adds nothing to |data|. Its size and
  // integrity data are still recorded in the header.
  if (entry.unpacked) {
    Append(json, {",\"", kHeaderUnpackedKey, "\":true"});
    const fs::path target = unpacked_directory / relative;
    std::error_code ec;
    // The return value is also false when the directory already exists, so only |ec| tells whether
    // this failed.
    fs::create_directories(target.parent_path(), ec);
    if (ec || !fs::copy_file(entry.source, target,
                             fs::copy_options::overwrite_existing, ec)) {
      *error = "cannot copy " + relative + " to " + target.string();
      return false;
    }
  } else {
    // The offset is taken before the bytes are appended, and counts from the start of the file
    // data rather than of the archive, so it does not depend on the header's length. Files of 10,
    // 20 and 0 bytes followed by another get offsets 0, 10, 30 and 30. It is written as a JSON
    // string, unlike the size.
    Append(json, {",\"", kHeaderOffsetKey, "\":\"",
                  std::to_string(data->size()), "\""});
    data->append(bytes);
  }
  if (entry.executable)
    Append(json, {",\"", kHeaderExecutableKey, "\":true"});
  if (options.integrity) {
    Append(json, {",\"", kHeaderIntegrityKey,
                  "\":", IntegrityJson(bytes, options.block_size)});
  }
  *json += "}";
  return true;
}

}  // namespace

std::string JsonQuote(std::string_view text) {
  std::string out = "\"";
  // Reading the text as unsigned keeps UTF-8 bytes from 0x80 up out of the control character
  // branch; as negative chars they would compare below 0x20.
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          static constexpr char kHex[] = "0123456789abcdef";
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xf]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
  return out;
}

bool WriteArchiveFile(const std::string& archive_path,
                      std::string_view header_text,
                      std::string_view data,
                      std::string* error) {
  // Framing comes before the file is opened, so a header that is too large leaves an existing
  // archive untouched.
  std::optional<std::string> prelude = FrameArchiveHeader(header_text);
  if (!prelude) {
    *error = "header too large";
    return false;
  }
  std::ofstream out(archive_path, std::ios::binary | std::ios::trunc);
  out.write(prelude->data(), static_cast<std::streamsize>(prelude->size()));
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  // Closing flushes the buffer, so the check must follow it to see late write errors. Stream
  // failures stick, so this single check also covers the open and both writes.
  out.close();
  if (!out) {
    *error = "cannot write " + archive_path;
    return false;
  }
  return true;
}

bool PackDirectory(const std::string& source_directory,
                   const std::string& archive_path,
                   const PackOptions& options,
                   std::string* error) {
  // Accepts 1 up to 2^31 - 1, also when integrity is off.
  if (options.block_size == 0 ||
      options.block_size >
          static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
    *error = "block size out of range";
    return false;
  }
  std::error_code ec;
  // Resolving links in the root itself lets Collect compare it with canonical link targets;
  // otherwise valid links could seem to lead outside.
  const fs::path root = fs::canonical(source_directory, ec);
  if (ec || !fs::is_directory(root)) {
    *error = source_directory + " is not a directory";
    return false;
  }
  PackEntry tree;
  if (!Collect(root, root, "", fs::absolute(archive_path), options, &tree,
               error))
    return false;
  // The directory name extends the full archive name: "app.vpak" gets "app.vpak.unpacked".
  const fs::path unpacked_directory =
      archive_path + "." + std::string(kUnpackedDirectoryExtension);
  std::string json;
  std::string data;
  // The root is written with an empty relative path, so paths inside the archive carry no leading
  // '/'. Unpacked copies are made during this step, before the archive file is written.
  if (!WriteNode(tree, "", options, unpacked_directory, &json, &data, error))
    return false;
  return WriteArchiveFile(archive_path, json, data, error);
}

std::optional<std::string> ReadArchiveHeaderText(
    const std::string& archive_path,
    std::string* error) {
  std::ifstream in(archive_path, std::ios::binary);
  std::string size_record(kArchiveSizeRecordLength, '\0');
  if (!in.read(size_record.data(),
               static_cast<std::streamsize>(size_record.size()))) {
    *error = "cannot read " + archive_path;
    return std::nullopt;
  }
  std::optional<uint32_t> length = ParseArchiveSizeRecord(size_record);
  if (!length) {
    *error = archive_path + " is not an archive";
    return std::nullopt;
  }
  in.seekg(0, std::ios::end);
  const auto file_length = static_cast<uint64_t>(in.tellg());
  // The length comes from the file, so it is checked before a buffer of that size is allocated.
  // The subtraction cannot wrap, because the size record has already been read in full.
  if (*length > file_length - kArchiveSizeRecordLength) {
    *error = archive_path + " is truncated";
    return std::nullopt;
  }
  std::string record(*length, '\0');
  in.seekg(kArchiveSizeRecordLength);
  if (!in.read(record.data(), static_cast<std::streamsize>(record.size()))) {
    *error = "cannot read " + archive_path;
    return std::nullopt;
  }
  std::optional<std::string_view> text = ParseArchiveHeaderRecord(record);
  if (!text) {
    *error = archive_path + " has a malformed header record";
    return std::nullopt;
  }
  // The parsed text is a view into |record|, which ends with this function, so a copy is returned.
  return std::string(*text);
}

}  // namespace vornelle::tools
