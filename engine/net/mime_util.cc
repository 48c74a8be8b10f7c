// The engine's MIME table and the system's.
#include "engine/net/mime_util.h"

#include <utility>

#include "engine/base/file_util.h"
#include "engine/base/native_path.h"
#include "engine/base/no_destructor.h"
#include "engine/base/string_util.h"

namespace engine {
namespace {

// Maps file extensions to MIME types and back, asking a built-in table first and the parsed
// /etc/mime.types second. Both lookups bring their input to lower case before comparing, because
// the built-in rows and the parsed keys are lower case. NormalizeMimeType is the shared gate for
// type strings: the file parser and the reverse lookup both treat its empty result as a refusal.
// The system map is built once, on the first lookup that needs it, and is only read afterwards.
struct MimeMapping {
  const char* mime_type;
  // Comma-separated; the first is the preferred one.
  const char* extensions;
};

// The types pages and downloads rely on, platform-independent so the same
// file gets the same type everywhere. Checked before the system's table.
// clang-format off
constexpr MimeMapping kMimeTable[] = {
    {"text/html", "html,htm,shtml,shtm"},
    {"text/css", "css"},
    {"text/javascript", "js,mjs"},
    {"application/json", "json"},
    {"text/xml", "xml"},
    {"application/xhtml+xml", "xhtml,xht,xhtm"},
    {"image/svg+xml", "svg,svgz"},
    {"text/plain", "txt,text"},
    {"text/csv", "csv"},
    {"text/markdown", "md,markdown"},
    {"text/vtt", "vtt"},
    {"image/png", "png"},
    {"image/jpeg", "jpg,jpeg,jpe,jfif,pjpeg,pjp"},
    {"image/gif", "gif"},
    {"image/bmp", "bmp"},
    {"image/webp", "webp"},
    {"image/avif", "avif"},
    {"image/x-icon", "ico"},
    {"image/tiff", "tiff,tif"},
    {"application/pdf", "pdf"},
    {"application/postscript", "ps,eps,ai"},
    {"application/zip", "zip"},
    {"application/gzip", "gz,tgz"},
    {"application/x-tar", "tar"},
    {"application/wasm", "wasm"},
    {"application/rtf", "rtf"},
    {"application/octet-stream", "bin,exe,com"},
    {"multipart/related", "mhtml,mht"},
    {"video/mp4", "mp4,m4v"},
    {"video/webm", "webm"},
    {"video/ogg", "ogv,ogm"},
    {"audio/ogg", "ogg,oga,opus"},
    {"audio/mpeg", "mp3"},
    {"audio/wav", "wav"},
    {"audio/flac", "flac"},
    {"audio/mp4", "m4a"},
    {"font/woff", "woff"},
    {"font/woff2", "woff2"},
    {"font/ttf", "ttf"},
    {"font/otf", "otf"},
};
// clang-format on

std::optional<std::string> FindInTable(std::string_view extension) {
  // Expects a lower-case extension and compares whole entries: for "htm" the entry "html" is
  // unequal and the loop steps past its comma to "htm". Rows are tried in order, so an extension
  // listed twice would take the first row's type.
  for (const MimeMapping& mapping : kMimeTable) {
    std::string_view list = mapping.extensions;
    while (!list.empty()) {
      size_t comma = list.find(',');
      if (list.substr(0, comma) == extension)
        return std::string(mapping.mime_type);
      if (comma == std::string_view::npos)
        break;
      list.remove_prefix(comma + 1);
    }
  }
  return std::nullopt;
}

// /etc/mime.types, read on first use and never changed after: it is the same
// file for the whole process, so one immutable copy serves every thread.
const std::map<std::string, std::string>& SystemMimeTypes() {
  // The initializer of a function-local static runs once, even if several threads arrive together;
  // the others wait for it.
  static const NoDestructor<std::map<std::string, std::string>> types([] {
    std::string text;
    // An unreadable file counts as an empty one, so the map is empty and lookups just miss.
    if (!ReadFileToString(NativePath("/etc/mime.types"), &text))
      text.clear();
    return ParseMimeTypesFile(text);
  }());
  return *types;
}

bool IsTokenText(std::string_view text) {
  if (text.empty())
    return false;
  for (char c : text) {
    if (!IsAsciiAlphaNumeric(c) &&
        std::string_view("!#$&-^_.+").find(c) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string NormalizeMimeType(std::string_view content_type) {
  // Without a ';' find gives npos and substr keeps the whole value.
  std::string_view type = content_type.substr(0, content_type.find(';'));
  type = TrimWhitespaceASCII(type, TRIM_ALL);
  size_t slash = type.find('/');
  // Splits at the first slash only; a second one stays in the subtype and fails IsTokenText, so
  // "a/b/c" is refused.
  if (slash == std::string_view::npos || !IsTokenText(type.substr(0, slash)) ||
      !IsTokenText(type.substr(slash + 1))) {
    return std::string();
  }
  return ToLowerASCII(type);
}

std::map<std::string, std::string> ParseMimeTypesFile(std::string_view text) {
  std::map<std::string, std::string> types;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline is still parsed; emptying the text then ends the loop.
    text = end == std::string_view::npos ? std::string_view()
                                         : text.substr(end + 1);
    // Has to come before the words are split: '#' is a valid token character, so a comment would
    // otherwise be read as extensions.
    line = line.substr(0, line.find('#'));
    std::string mime_type;
    while (!line.empty()) {
      // CR counts as a separator, which keeps it out of the last extension of a CRLF line.
      size_t start = line.find_first_not_of(" \t\r");
      if (start == std::string_view::npos)
        break;
      line.remove_prefix(start);
      size_t word_end = line.find_first_of(" \t\r");
      std::string_view word = line.substr(0, word_end);
      line = word_end == std::string_view::npos ? std::string_view()
                                                : line.substr(word_end);
      if (mime_type.empty()) {
        mime_type = NormalizeMimeType(word);
        // Leaves the line, extensions included. The ';' test is needed because NormalizeMimeType
        // would quietly drop the parameters and accept the word.
        if (mime_type.empty() || word.find(';') != std::string_view::npos)
          break;
        continue;
      }
      // emplace keeps an existing entry, so the first line naming an extension wins.
      types.emplace(ToLowerASCII(word), mime_type);
    }
  }
  return types;
}

std::optional<std::string> GetMimeTypeFromExtension(
    std::string_view extension) {
  // Only one leading dot goes: ".tar.gz" is looked up as "tar.gz".
  if (!extension.empty() && extension[0] == '.')
    extension.remove_prefix(1);
  if (extension.empty())
    return std::nullopt;
  std::string lower = ToLowerASCII(extension);
  if (std::optional<std::string> type = FindInTable(lower))
    return type;
  const auto& system = SystemMimeTypes();
  auto it = system.find(lower);
  if (it == system.end())
    return std::nullopt;
  return it->second;
}

std::optional<std::string> GetPreferredExtensionForMimeType(
    std::string_view mime_type) {
  std::string type = NormalizeMimeType(mime_type);
  if (type.empty())
    return std::nullopt;
  for (const MimeMapping& mapping : kMimeTable) {
    if (type == mapping.mime_type) {
      std::string_view list = mapping.extensions;
      // With a single extension find gives npos and the whole list is returned.
      return std::string(list.substr(0, list.find(',')));
    }
  }
  // A linear search by value. The map is ordered by extension, so of several for one type the
  // alphabetically first is returned, not the first in the file.
  for (const auto& [extension, system_type] : SystemMimeTypes()) {
    if (system_type == type)
      return extension;
  }
  return std::nullopt;
}

}  // namespace engine
