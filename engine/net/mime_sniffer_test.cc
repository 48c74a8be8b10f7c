// Tests of content sniffing and the MIME table.
#include "engine/net/mime_sniffer.h"

#include <string>

#include "engine/net/mime_util.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Checks the sniffer and the MIME table mostly through tables of input and expected result, each
// row run through the public functions. Bytes builds inputs that contain NUL, which a plain
// literal would cut short, so its size argument has to count every byte, NULs included. The
// extension lookups that miss the built-in table also consult the machine's /etc/mime.types, so
// those expectations rely on made-up names that no real table should list.
std::string Bytes(const char* data, size_t size) {
  // Some callers split a literal, as in "\xFF\xFE" "a\0", because a hex escape takes in every hex
  // digit that follows: "\xFEa" would be read as one escape.
  return std::string(data, size);
}

TEST(MimeSnifferTest, UndeclaredTypesBySignature) {
  // The bytes are a std::string so that embedded NULs and the exact length survive.
  struct Case {
    std::string bytes;
    const char* type;
  };
  // clang-format off
  const Case cases[] = {
      {"<!DOCTYPE html><p>", "text/html"},
      {"  \n\t<HTML>", "text/html"},
      {"<head>", "text/html"},
      {"<script src=x>", "text/html"},
      {"<iframe>", "text/html"},
      {"<h1>Title", "text/html"},
      {"<div>", "text/html"},
      {"<font>", "text/html"},
      {"<table>", "text/html"},
      {"<a href=x>", "text/html"},
      {"<style>", "text/html"},
      {"<title>", "text/html"},
      {"<b>bold", "text/html"},
      {"<body>", "text/html"},
      {"<br>", "text/html"},
      {"<p>", "text/html"},
      {"<!-- comment", "text/html"},
      {"<bogus>", "text/plain"},      // not a starting tag
      {"<pre>", "text/plain"},        // "<p" must be followed by space or ">"
      {"<html", "text/plain"},        // the tag never ends
      {"<?xml version=\"1.0\"?>", "text/xml"},
      {"%PDF-1.7", "application/pdf"},
      {"%!PS-Adobe-3.0", "application/postscript"},
      {"\xEF\xBB\xBF<html>", "text/plain"},  // a BOM is not a tag
      {Bytes("\xFF\xFE" "a\0", 4), "text/plain"},
      {"GIF89a....", "image/gif"},
      {"GIF87a", "image/gif"},
      {"\x89PNG\r\n\x1A\n....", "image/png"},
      {"\xFF\xD8\xFF\xE0", "image/jpeg"},
      {"BM....", "image/bmp"},
      {Bytes("RIFF\x10\0\0\0WEBPVP8 ", 16), "image/webp"},
      {Bytes("\0\0\1\0\1\0", 6), "image/x-icon"},
      {Bytes("RIFF\x10\0\0\0WAVEfmt ", 16), "audio/wav"},
      {Bytes("OggS\0\2", 6), "application/ogg"},
      {Bytes("ID3\3\0", 5), "audio/mpeg"},
      {"\xFF\xFB\x90\x64", "audio/mpeg"},
      {Bytes("\0\0\0\x18" "ftypmp42\0\0\0\0isommp42", 24), "video/mp4"},
      {Bytes("\0\0\0\x14" "ftypisom\0\0\0\0mp41", 20), "video/mp4"},
      {Bytes("\0\0\0\x10" "ftypqt  \0\0\0\0", 16), "application/octet-stream"},
      {Bytes("\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x84webm", 16), "video/webm"},
      {Bytes("\x1F\x8B\x08\0", 4), "application/x-gzip"},
      {"PK\x03\x04", "application/zip"},
      {Bytes("Rar!\x1A\x07\0", 7), "application/x-rar-compressed"},
      {"plain words\r\n\tand more", "text/plain"},
      {"", "text/plain"},
      {Bytes("text\0with nul", 13), "application/octet-stream"},
      {"\x01\x02\x03", "application/octet-stream"},
  };
  // clang-format on
  for (const char* declared :
       {"", "unknown/unknown", "application/unknown", "*/*", "not a type"}) {
    // Every row must give the same result for each of these declared types, because they all lead
    // past the two declared-type branches of SniffMimeType. "not a type" gets there by normalizing
    // to an empty string.
    for (const Case& c : cases) {
      // The https URL keeps the extension lookup out of play, so only the bytes decide.
      EXPECT_EQ(SniffMimeType(c.bytes, CanonicalUrl("https://example.com/x"),
                              declared),
                c.type)
          << "declared \"" << declared << "\", bytes " << c.bytes;
    }
  }
}

// Covers the two declared types with restricted sniffing, then types that are returned without
// looking at the bytes. The UTF-16 row holds NULs and stays text only through its byte order mark.
TEST(MimeSnifferTest, DeclaredTypesSniffedOnlyWithinTheirRules) {
  struct Case {
    const char* declared;
    std::string bytes;
    const char* type;
  };
  // clang-format off
  const Case cases[] = {
      // text/plain never becomes a document.
      {"text/plain", "<html><script>", "text/plain"},
      {"text/plain", "<?xml version='1.0'?>", "text/plain"},
      {"text/plain", "%PDF-1.4", "text/plain"},
      {"text/plain; charset=utf-8", "hello", "text/plain"},
      {"text/plain", Bytes("\x89PNG\r\n\x1A\n\0\0", 10), "image/png"},
      {"text/plain", Bytes("bin\0ary", 7), "application/octet-stream"},
      {"text/plain", Bytes("\xFF\xFE" "h\0i\0", 6), "text/plain"},  // UTF-16 text
      // A download stays a download unless it is a media or archive file.
      {"application/octet-stream", "<html>", "application/octet-stream"},
      {"application/octet-stream", "%PDF-1.4", "application/octet-stream"},
      {"application/octet-stream", "GIF89a", "image/gif"},
      {"application/octet-stream", "PK\x03\x04", "application/zip"},
      // Anything else is taken as declared.
      {"application/json", "<html>", "application/json"},
      {"Text/HTML; charset=utf-8", "GIF89a", "text/html"},
      {"image/png", "GIF89a", "image/png"},
      {"text/css", Bytes("\0\0", 2), "text/css"},
  };
  // clang-format on
  for (const Case& c : cases) {
    // The expected type is the normalized one: "Text/HTML; charset=utf-8" comes back as
    // "text/html" although the bytes are a GIF signature.
    EXPECT_EQ(SniffMimeType(c.bytes, CanonicalUrl("https://example.com/"),
                            c.declared),
              c.type)
        << c.declared << " " << c.bytes;
  }
}

TEST(MimeSnifferTest, FileUrlExtensionOverTheTextGuess) {
  // The bytes match no signature, so the lookup of "css" is reached and its answer replaces the
  // plain-text guess.
  EXPECT_EQ(SniffMimeType("body { }", CanonicalUrl("file:///tmp/a.css"), ""),
            "text/css");
  // An extension neither table knows falls through to the guess from the bytes.
  EXPECT_EQ(SniffMimeType("x", CanonicalUrl("file:///tmp/a.unknownext"), ""),
            "text/plain");
  // A web URL's extension proves nothing.
  EXPECT_EQ(SniffMimeType("x", CanonicalUrl("https://example.com/a.css"), ""),
            "text/plain");
  // Signatures still come first.
  EXPECT_EQ(SniffMimeType("GIF89a", CanonicalUrl("file:///tmp/a.txt"), ""),
            "image/gif");
}

TEST(MimeSnifferTest, OnlyTheFirstBytesCount) {
  // The 'a's fill indexes 0 to 1444, which puts the NUL at index 1445, the first byte that is cut
  // off. One 'a' fewer and the NUL would make the result "application/octet-stream".
  std::string late_nul(kMaxBytesToSniff, 'a');
  late_nul += '\0';
  EXPECT_EQ(SniffMimeType(late_nul, CanonicalUrl(), ""), "text/plain");
}

TEST(MimeTableTest, ExtensionsAndTypesBothWays) {
  // The extension column mixes upper case and a leading dot on purpose, since the lookup must
  // accept both.
  struct Case {
    const char* extension;
    const char* type;
  };
  const Case cases[] = {
      {"html", "text/html"},        {"HTM", "text/html"},
      {".js", "text/javascript"},   {"mjs", "text/javascript"},
      {"json", "application/json"}, {"png", "image/png"},
      {"JPEG", "image/jpeg"},       {"svg", "image/svg+xml"},
      {"pdf", "application/pdf"},   {"wasm", "application/wasm"},
      {"mp4", "video/mp4"},         {"woff2", "font/woff2"},
  };
  // Comparing the optional with a string also fails when the lookup returns nullopt.
  for (const Case& c : cases)
    EXPECT_EQ(GetMimeTypeFromExtension(c.extension), c.type) << c.extension;
  // "." is empty once its dot is removed, so both of these return before either table is searched.
  EXPECT_FALSE(GetMimeTypeFromExtension(""));
  EXPECT_FALSE(GetMimeTypeFromExtension("."));
  // Misses the built-in table and so goes on to the system's.
  EXPECT_FALSE(GetMimeTypeFromExtension("no-such-extension-here"));

  // The preferred extension is the first in its row: "html" out of "html,htm,shtml,shtm".
  EXPECT_EQ(GetPreferredExtensionForMimeType("text/html"), "html");
  // Case and parameters are normalized away before the search, leaving "image/jpeg".
  EXPECT_EQ(GetPreferredExtensionForMimeType("IMAGE/JPEG; q=1"), "jpg");
  EXPECT_EQ(GetPreferredExtensionForMimeType("text/javascript"), "js");
  // This one is refused for its form, while the next is well formed and fails only after both
  // tables were searched.
  EXPECT_FALSE(GetPreferredExtensionForMimeType("not a type"));
  EXPECT_FALSE(GetPreferredExtensionForMimeType("x-no/such-type"));
}

TEST(MimeTableTest, ReadsAMimeTypesFile) {
  // The rows cover comments, blank lines, a type without extensions, a first word that is no type,
  // and a CRLF ending. Tabs and runs of spaces both separate words.
  auto types = ParseMimeTypesFile(
      "# comment line\n"
      "application/x-thing\tthg  THG2 # trailing comment\n"
      "\n"
      "   \n"
      "text/x-alone\n"
      "bad-type-without-slash ext\n"
      "image/x-cr\tcrx\r\n");
  // "THG2" is stored in lower case. "text/x-alone" adds no entry for lack of extensions, and the
  // line with the bad type is dropped whole, so "ext" is absent.
  const std::map<std::string, std::string> expected = {
      {"thg", "application/x-thing"},
      {"thg2", "application/x-thing"},
      {"crx", "image/x-cr"},
  };
  EXPECT_EQ(types, expected);
}

TEST(MimeTableTest, NormalizesContentTypes) {
  // The cut at ';' leaves " Text/HTML ", which is then trimmed and lowered.
  EXPECT_EQ(NormalizeMimeType(" Text/HTML ; charset=utf-8"), "text/html");
  EXPECT_EQ(NormalizeMimeType("application/vnd.api+json"),
            "application/vnd.api+json");
  // In order: no slash in the first two, an empty subtype, an empty type, a space inside the type,
  // and a second slash, which lands in the subtype where it is not permitted.
  for (const char* bad : {"", "text", "text/", "/html", "te xt/html", "a/b/c"})
    EXPECT_EQ(NormalizeMimeType(bad), "") << bad;
}

}  // namespace
}  // namespace engine
