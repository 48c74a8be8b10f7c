// Sniffing of response types.
#include "engine/net/mime_sniffer.h"

#include <cstdint>

#include "engine/base/string_util.h"
#include "engine/net/mime_util.h"

namespace engine {
namespace {

// Guesses a response's type by comparing its opening bytes with fixed signatures and a few small
// header parsers. SniffMimeType ties these together: it cuts the input, normalizes the declared
// type and returns that unless ShouldSniffMimeType agrees; after that the declared type decides
// which checks run. The image, media and archive sniffers return an empty string for no match,
// which lets the caller chain them. No state is kept, and where bytes fit more than one signature
// the order of the checks decides.
bool StartsWithBytes(std::string_view bytes, std::string_view prefix) {
  // substr clamps the count, so input shorter than the prefix simply compares unequal.
  return bytes.substr(0, prefix.size()) == prefix;
}

uint8_t ByteAt(std::string_view bytes, size_t index) {
  // The index is not checked here; callers test the size first.
  return static_cast<uint8_t>(bytes[index]);
}

bool IsWhitespaceByte(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// The tags that start an HTML document, each followed by a space or ">".
// clang-format off
constexpr std::string_view kHtmlTags[] = {
    "<!doctype html", "<html", "<head", "<script", "<iframe", "<h1", "<div",
    "<font", "<table", "<a", "<style", "<title", "<b", "<body", "<br", "<p",
};
// clang-format on

bool LooksLikeHtml(std::string_view bytes) {
  size_t start = 0;
  while (start < bytes.size() && IsWhitespaceByte(bytes[start]))
    ++start;
  std::string_view rest = bytes.substr(start);
  if (StartsWithBytes(rest, "<!--"))
    return true;
  for (std::string_view tag : kHtmlTags) {
    // The strict size test leaves one byte after the tag to read as next, so a bare "<html" is
    // refused.
    if (rest.size() <= tag.size() ||
        !EqualsCaseInsensitiveASCII(rest.substr(0, tag.size()), tag)) {
      continue;
    }
    char next = rest[tag.size()];
    // A mismatch moves on to the next tag: "<body>" fails "<b" because 'o' follows, then matches
    // "<body".
    if (next == ' ' || next == '>')
      return true;
  }
  return false;
}

bool LooksLikeXml(std::string_view bytes) {
  size_t start = 0;
  while (start < bytes.size() && IsWhitespaceByte(bytes[start]))
    ++start;
  return StartsWithBytes(bytes.substr(start), "<?xml");
}

bool HasTextByteOrderMark(std::string_view bytes) {
  return StartsWithBytes(bytes, "\xFE\xFF") ||
         StartsWithBytes(bytes, "\xFF\xFE") ||
         StartsWithBytes(bytes, "\xEF\xBB\xBF");
}

// An MP4 file starts with an "ftyp" box whose major or a compatible brand
// begins with "mp4".
bool LooksLikeMp4(std::string_view bytes) {
  if (bytes.size() < 12)
    return false;
  // Big-endian, each byte widened before its shift: 00 00 00 18 gives 24.
  uint32_t box_size = (uint32_t{ByteAt(bytes, 0)} << 24) |
                      (uint32_t{ByteAt(bytes, 1)} << 16) |
                      (uint32_t{ByteAt(bytes, 2)} << 8) | ByteAt(bytes, 3);
  // The whole box must lie within the bytes at hand, which keeps the brand reads below in range.
  if (box_size < 12 || box_size % 4 != 0 || bytes.size() < box_size ||
      bytes.substr(4, 4) != "ftyp") {
    return false;
  }
  if (bytes.substr(8, 3) == "mp4")
    return true;
  // Brands take four bytes each, and the compatible ones start at 16, after the major brand and
  // the four bytes behind it. With a box size of 20 only offset 16 is tried.
  for (size_t offset = 16; offset + 3 <= box_size; offset += 4) {
    if (bytes.substr(offset, 3) == "mp4")
      return true;
  }
  return false;
}

// An EBML header whose DocType element (0x42 0x82) says "webm".
bool LooksLikeWebm(std::string_view bytes) {
  if (!StartsWithBytes(bytes, "\x1A\x45\xDF\xA3"))
    return false;
  size_t limit = std::min<size_t>(bytes.size(), 38);
  // For 1A 45 DF A3 9F 42 86 81 01 42 82 84 "webm" the pair is found at i = 9, byte 11 is passed
  // over as the size, and the text is read from 12.
  for (size_t i = 4; i + 1 < limit; ++i) {
    if (ByteAt(bytes, i) != 0x42 || ByteAt(bytes, i + 1) != 0x82)
      continue;
    // A one-byte size (0x80 | n) then the DocType text.
    if (i + 2 < bytes.size() && bytes.substr(i + 3, 4) == "webm")
      return true;
  }
  return false;
}

// An MPEG audio frame header: sync bits, a known version and layer, a bit
// rate and sample rate that are not reserved.
bool LooksLikeMp3Frame(std::string_view bytes) {
  if (bytes.size() < 4 || ByteAt(bytes, 0) != 0xFF ||
      (ByteAt(bytes, 1) & 0xE0) != 0xE0) {
    return false;
  }
  // FF FB 90 64 gives version 3, layer 1, bit rate 9 and sample rate 0, so it passes.
  uint8_t version = (ByteAt(bytes, 1) >> 3) & 0x3;
  uint8_t layer = (ByteAt(bytes, 1) >> 1) & 0x3;
  uint8_t bitrate = ByteAt(bytes, 2) >> 4;
  uint8_t sample_rate = (ByteAt(bytes, 2) >> 2) & 0x3;
  return version != 1 && layer != 0 && bitrate != 0xF && bitrate != 0 &&
         sample_rate != 3;
}

}  // namespace

bool ShouldSniffMimeType(std::string_view declared_type) {
  std::string type = NormalizeMimeType(declared_type);
  // Empty covers a malformed declaration such as "not a type" as well as a missing one.
  return type.empty() || type == "unknown/unknown" ||
         type == "application/unknown" || type == "*/*" ||
         type == "text/plain" || type == "application/octet-stream";
}

std::string SniffImageType(std::string_view bytes) {
  if (StartsWithBytes(bytes, "GIF87a") || StartsWithBytes(bytes, "GIF89a"))
    return "image/gif";
  if (StartsWithBytes(bytes, "\x89PNG\r\n\x1A\n"))
    return "image/png";
  if (StartsWithBytes(bytes, "\xFF\xD8\xFF"))
    return "image/jpeg";
  if (StartsWithBytes(bytes, "BM"))
    return "image/bmp";
  // The size test comes first because substr throws when its start lies past the end. "RIFF" alone
  // decides nothing, since SniffMediaType tests the same prefix for WAVE.
  if (bytes.size() >= 14 && StartsWithBytes(bytes, "RIFF") &&
      bytes.substr(8, 6) == "WEBPVP") {
    return "image/webp";
  }
  // The length is explicit because the literal starts with NUL: built from the pointer alone, the
  // view would be empty and match everything.
  if (StartsWithBytes(bytes, std::string_view("\x00\x00\x01\x00", 4)) ||
      StartsWithBytes(bytes, std::string_view("\x00\x00\x02\x00", 4))) {
    return "image/x-icon";
  }
  return std::string();
}

std::string SniffMediaType(std::string_view bytes) {
  if (bytes.size() >= 12 && StartsWithBytes(bytes, "RIFF") &&
      bytes.substr(8, 4) == "WAVE") {
    return "audio/wav";
  }
  if (StartsWithBytes(bytes, std::string_view("OggS\x00", 5)))
    return "application/ogg";
  if (StartsWithBytes(bytes, "ID3") || LooksLikeMp3Frame(bytes))
    return "audio/mpeg";
  if (StartsWithBytes(bytes, std::string_view("MThd\x00\x00\x00\x06", 8)))
    return "audio/midi";
  if (bytes.size() >= 12 && StartsWithBytes(bytes, "FORM") &&
      bytes.substr(8, 4) == "AIFF") {
    return "audio/aiff";
  }
  if (LooksLikeMp4(bytes))
    return "video/mp4";
  if (LooksLikeWebm(bytes))
    return "video/webm";
  return std::string();
}

std::string SniffArchiveType(std::string_view bytes) {
  if (StartsWithBytes(bytes, "\x1F\x8B\x08"))
    return "application/x-gzip";
  if (StartsWithBytes(bytes, "PK\x03\x04"))
    return "application/zip";
  if (StartsWithBytes(bytes, std::string_view("Rar!\x1A\x07\x00", 7)))
    return "application/x-rar-compressed";
  return std::string();
}

bool LooksLikeBinary(std::string_view bytes) {
  for (char c : bytes) {
    auto byte = static_cast<uint8_t>(c);
    // The control bytes left as text are tab, LF, FF, CR and 0x1B. Bytes from 0x7F up pass too,
    // and empty input is not binary.
    if (byte <= 0x08 || byte == 0x0B || (byte >= 0x0E && byte <= 0x1A) ||
        (byte >= 0x1C && byte <= 0x1F)) {
      return true;
    }
  }
  return false;
}

std::string SniffMimeType(std::string_view bytes,
                          const CanonicalUrl& url,
                          std::string_view declared_type) {
  bytes = bytes.substr(0, kMaxBytesToSniff);
  std::string declared = NormalizeMimeType(declared_type);
  if (!ShouldSniffMimeType(declared_type))
    return declared;

  auto non_scriptable = [bytes]() {
    std::string type = SniffImageType(bytes);
    if (type.empty())
      type = SniffMediaType(bytes);
    if (type.empty())
      type = SniffArchiveType(bytes);
    return type;
  };

  if (declared == "text/plain") {
    // The byte order mark is tested first because UTF-16 text holds NULs and would count as
    // binary. FF FE 68 00 would even pass as an MP3 frame.
    if (HasTextByteOrderMark(bytes) || !LooksLikeBinary(bytes))
      return declared;
    std::string type = non_scriptable();
    return type.empty() ? "application/octet-stream" : type;
  }
  if (declared == "application/octet-stream") {
    std::string type = non_scriptable();
    return type.empty() ? declared : type;
  }

  // No usable type was declared.
  if (LooksLikeHtml(bytes))
    return "text/html";
  if (LooksLikeXml(bytes))
    return "text/xml";
  if (StartsWithBytes(bytes, "%PDF-"))
    return "application/pdf";
  if (StartsWithBytes(bytes, "%!PS-Adobe-"))
    return "application/postscript";
  if (HasTextByteOrderMark(bytes))
    return "text/plain";
  if (std::string type = non_scriptable(); !type.empty())
    return type;
  if (url.is_valid() && url.SchemeIs("file")) {
    std::string_view path = url.path();
    // Without a slash rfind gives npos, and adding 1 wraps to 0, which keeps the whole path.
    // Cutting to the last segment keeps a dot in a directory name from being taken for an
    // extension.
    std::string_view name = path.substr(path.rfind('/') + 1);
    if (size_t dot = name.rfind('.'); dot != std::string_view::npos) {
      if (std::optional<std::string> type =
              GetMimeTypeFromExtension(name.substr(dot + 1))) {
        return *type;
      }
    }
  }
  return LooksLikeBinary(bytes) ? "application/octet-stream" : "text/plain";
}

}  // namespace engine
