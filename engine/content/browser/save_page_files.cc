/*
 * Turns resource URLs into file names for a saved page, builds the links to those files, and packs
 * parts into one MHTML text. Naming works on the last path component: decode, filter, split off
 * the extension, then number the result until it is new to the caller's set, which carries the
 * state from one call to the next. The MHTML writer encodes the bodies before it writes any
 * header, because the boundary has to be tested against the encoded text.
 */
#include "engine/content/browser/save_page_files.h"

#include <cstdint>
#include <span>

#include "engine/base/base64.h"
#include "engine/base/string_util.h"

namespace engine {

namespace {

// ".markdown" just fits, at 9 bytes. A longer tail stays in the stem, and the extension then comes
// from the MIME type.
constexpr size_t kMaxExtensionBytes = 9;  // with its dot

bool IsSafeNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
}

// Parameters and case are dropped before the lookup: "Text/CSS; charset=utf-8" gives ".css". An
// unlisted type gives an empty string, so the file gets no extension.
std::string ExtensionForMimeType(std::string_view mime_type) {
  std::string type = ToLowerASCII(
      TrimWhitespaceASCII(mime_type.substr(0, mime_type.find(';')), TRIM_ALL));
  struct Known {
    std::string_view type;
    std::string_view extension;
  };
  static constexpr Known kKnown[] = {
      {"text/css", ".css"},
      {"text/javascript", ".js"},
      {"application/javascript", ".js"},
      {"image/png", ".png"},
      {"image/jpeg", ".jpg"},
      {"image/gif", ".gif"},
      {"image/webp", ".webp"},
      {"image/svg+xml", ".svg"},
      {"image/x-icon", ".ico"},
      {"image/vnd.microsoft.icon", ".ico"},
      {"text/html", ".html"},
      {"text/plain", ".txt"},
  };
  for (const Known& known : kKnown) {
    if (type == known.type)
      return std::string(known.extension);
  }
  return std::string();
}

bool IsWindowsDeviceName(std::string_view stem) {
  // Windows reserves these names even with something after a dot, so "con.tar" is tested as "CON".
  const std::string upper = ToUpperASCII(stem.substr(0, stem.find('.')));
  static constexpr std::string_view kNames[] = {"CON", "PRN", "AUX", "NUL"};
  for (std::string_view name : kNames) {
    if (upper == name)
      return true;
  }
  return upper.size() == 4 &&
         (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0) &&
         upper[3] >= '1' && upper[3] <= '9';
}

// The header value `text`, or `fallback` when a byte of it cannot stand in
// a header line.
std::string HeaderSafe(const std::string& text, std::string_view fallback) {
  if (text.empty())
    return std::string(fallback);
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Rejecting CR and LF keeps a value from ending its line and starting another header.
    // Non-ASCII bytes lead to the fallback too.
    if (byte < 0x20 || byte > 0x7E)
      return std::string(fallback);
  }
  return text;
}

// Expects a type without parameters; WriteMhtml cuts at the ';' first.
bool IsTextType(std::string_view type) {
  const std::string lower = ToLowerASCII(type);
  return lower.starts_with("text/") || lower == "application/javascript" ||
         lower == "application/json" || lower == "image/svg+xml";
}

std::string EncodeBase64Lines(std::string_view bytes) {
  const std::string flat = Base64Encode(std::span<const uint8_t>(
      reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  std::string out;
  // append() stops at the end of `flat`, so the last line may be shorter. 100 input bytes give 136
  // characters: a line of 76 and one of 60.
  for (size_t i = 0; i < flat.size(); i += 76) {
    out.append(flat, i, 76);
    out += "\r\n";
  }
  return out;
}

}  // namespace

std::string SaveResourceFileName(const CanonicalUrl& url,
                                 std::string_view mime_type,
                                 std::set<std::string>* taken) {
  std::string_view path = url.path();
  const size_t slash = path.rfind('/');
  if (slash != std::string_view::npos)
    path = path.substr(slash + 1);
  std::string name;
  // Decoding comes before filtering, so an escaped separator is caught as well: "a%2Fb.png"
  // becomes "a_b.png".
  for (char c : PercentDecode(path))
    name.push_back(IsSafeNameByte(c) ? c : '_');
  // A name of dots alone is erased whole and ends up as "resource" below, as does the empty
  // component of a path ending in '/'.
  const size_t first = name.find_first_not_of('.');
  name.erase(0, first == std::string::npos ? name.size() : first);
  std::string extension;
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0 &&
      name.size() - dot <= kMaxExtensionBytes && dot + 1 < name.size()) {
    extension = name.substr(dot);
    name.resize(dot);
  } else {
    extension = ExtensionForMimeType(mime_type);
  }
  // Dots left at the end of the stem would double up with the extension: "a..png" splits into "a."
  // and ".png", and is saved as "a.png".
  while (!name.empty() && name.back() == '.')
    name.pop_back();
  if (name.empty())
    name = "resource";
  if (IsWindowsDeviceName(name))
    name.insert(0, "_");
  // The first try has no number, so a second "style.css" becomes "style_2.css".
  for (int number = 1;; ++number) {
    const std::string suffix =
        number == 1 ? std::string() : "_" + std::to_string(number);
    std::string stem = name;
    // The extension is at most 9 bytes, so the unsigned subtraction leaves 55 or more for stem and
    // number. With ".css" and "_2" the stem may have 58.
    const size_t room =
        kMaxSavedFileNameBytes - extension.size() - suffix.size();
    if (stem.size() > room)
      stem.resize(room);
    std::string candidate = stem + suffix + extension;
    // insert() tests and reserves the name in one step. The set holds lowercase forms, while the
    // returned name keeps its case.
    if (taken->insert(ToLowerASCII(candidate)).second)
      return candidate;
  }
}

std::string SavedResourceLink(const NativePath& resources_dir,
                              const std::string& file_name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string link;
  const NativePath base_name = resources_dir.BaseName();
  for (char c : base_name.value()) {
    const auto byte = static_cast<unsigned char>(c);
    if (IsSafeNameByte(c) || c == '~') {
      link.push_back(c);
    } else {
      link.push_back('%');
      link.push_back(kHex[byte >> 4]);
      link.push_back(kHex[byte & 15]);
    }
  }
  // `file_name` is appended unescaped; names from SaveResourceFileName hold no byte that needs
  // escaping in a path.
  return link + "/" + file_name;
}

std::string EncodeQuotedPrintable(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  size_t line = 0;
  // Takes a literal byte or a whole "=XX" escape as one token, so a soft break never splits an
  // escape. At column 73 an escape would reach 76, so it moves to the next line.
  auto emit = [&](std::string_view token) {
    // Room for the soft break's "=" within 76 columns.
    if (line + token.size() > 75) {
      out += "=\r\n";
      line = 0;
    }
    out += token;
    line += token.size();
  };
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    const auto byte = static_cast<unsigned char>(c);
    // A CR without a following LF is not a line break here; it falls through and is written as
    // "=0D".
    if (c == '\n' ||
        (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) {
      if (c == '\r')
        ++i;
      out += "\r\n";
      line = 0;
      continue;
    }
    // A space or tab at the end of a line is escaped, as "=20" or "=09", since mail transports may
    // strip trailing whitespace.
    const bool at_line_end =
        i + 1 == bytes.size() || bytes[i + 1] == '\n' || bytes[i + 1] == '\r';
    const bool literal = (byte >= 33 && byte <= 126 && c != '=') ||
                         ((c == ' ' || c == '\t') && !at_line_end);
    if (literal) {
      emit(std::string_view(&c, 1));
    } else {
      const char encoded[3] = {'=', kHex[byte >> 4], kHex[byte & 15]};
      emit(std::string_view(encoded, 3));
    }
  }
  return out;
}

std::string WriteMhtml(const std::vector<MhtmlPart>& parts,
                       std::string boundary_seed) {
  std::vector<std::string> encoded;
  std::vector<bool> text;
  for (const MhtmlPart& part : parts) {
    const std::string type =
        HeaderSafe(part.content_type, "application/octet-stream");
    text.push_back(IsTextType(type.substr(0, type.find(';'))));
    encoded.push_back(text.back() ? EncodeQuotedPrintable(part.body)
                                  : EncodeBase64Lines(part.body));
  }
  std::string boundary = boundary_seed.empty() ? "boundary" : boundary_seed;
  // Each clash makes the boundary longer, so the loop ends at the latest when it outgrows the
  // bodies. If "x" occurs in a body, "x-0" is tried next.
  for (bool clash = true; clash;) {
    clash = false;
    for (const std::string& body : encoded) {
      if (body.find(boundary) != std::string::npos) {
        boundary += "-0";
        clash = true;
        break;
      }
    }
  }
  std::string out = "From: <Saved by Vornelle>\r\n";
  if (!parts.empty()) {
    out += "Snapshot-Content-Location: " +
           HeaderSafe(parts[0].location, "about:blank") + "\r\n";
  }
  out += "MIME-Version: 1.0\r\n";
  out +=
      "Content-Type: multipart/related;\r\n\ttype=\"text/html\";\r\n"
      "\tboundary=\"" +
      boundary + "\"\r\n\r\n";
  for (size_t i = 0; i < parts.size(); ++i) {
    out += "--" + boundary + "\r\n";
    out += "Content-Type: " +
           HeaderSafe(parts[i].content_type, "application/octet-stream") +
           "\r\n";
    // `text` and `encoded` run parallel to `parts`; the flag that picked the encoder also picks
    // the label, so the two must stay in step.
    out += text[i] ? "Content-Transfer-Encoding: quoted-printable\r\n"
                   : "Content-Transfer-Encoding: base64\r\n";
    out += "Content-Location: " + HeaderSafe(parts[i].location, "about:blank") +
           "\r\n\r\n";
    out += encoded[i];
    if (!encoded[i].empty() && !encoded[i].ends_with("\r\n"))
      out += "\r\n";
    // In MIME the CRLF before a delimiter line belongs to the delimiter, not to the body.
    out += "\r\n";
  }
  out += "--" + boundary + "--\r\n";
  return out;
}

}  // namespace engine
