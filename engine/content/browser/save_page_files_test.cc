// Tests of what a saved page writes: resource file names made from hostile
// URLs, the links to them, quoted-printable text and the MHTML file.
#include "engine/content/browser/save_page_files.h"

#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace engine {
namespace {

TEST(SavePageFilesTest, ResourceNamesStayPlainNamesInsideTheDirectory) {
  struct Case {
    const char* url;
    const char* mime_type;
    const char* name;
  };
  const Case kCases[] = {
      {"http://a.test/img/photo.png", "image/png", "photo.png"},
      // Separators, parent references and control characters, escaped or
      // not, never survive.
      {"http://a.test/..%2F..%2Fetc%2Fpasswd", "text/plain",
       "_.._etc_passwd.txt"},
      {"http://a.test/x/%2e%2e%5c%2e%2e%5cwin.ini", "", "_.._win.ini"},
      {"http://a.test/%0D%0Aline%00nul%7F", "image/gif", "__line_nul_.gif"},
      {"http://a.test/..", "text/css", "resource.css"},
      {"http://a.test/...hidden", "", "hidden"},
      {"http://a.test/", "text/javascript", "resource.js"},
      {"http://a.test/a%20b%C3%A9.css?x=1#f", "text/css", "a_b__.css"},
      // Device names of Windows get a prefix.
      {"http://a.test/CON", "text/plain", "_CON.txt"},
      {"http://a.test/lpt1.png", "image/png", "_lpt1.png"},
      // An extension comes from the type only when the name has none.
      {"http://a.test/style", "text/css; charset=utf-8", "style.css"},
      {"http://a.test/style.php", "text/css", "style.php"},
  };
  for (const Case& c : kCases) {
    std::set<std::string> taken;
    EXPECT_EQ(SaveResourceFileName(CanonicalUrl(c.url), c.mime_type, &taken),
              c.name)
        << c.url;
  }
}

TEST(SavePageFilesTest, ResourceNamesAreBoundedAndUnique) {
  std::set<std::string> taken;
  // The same name in any case, from different URLs, gets numbers.
  EXPECT_EQ(SaveResourceFileName(CanonicalUrl("http://a.test/a/logo.png"),
                                 "image/png", &taken),
            "logo.png");
  EXPECT_EQ(SaveResourceFileName(CanonicalUrl("http://b.test/LOGO.png"),
                                 "image/png", &taken),
            "LOGO_2.png");
  EXPECT_EQ(SaveResourceFileName(CanonicalUrl("http://c.test/logo.png"),
                                 "image/png", &taken),
            "logo_3.png");
  // A long name is cut keeping its extension, numbers included.
  const std::string long_url =
      "http://a.test/" + std::string(300, 'n') + ".jpeg";
  for (int i = 0; i < 12; ++i) {
    const std::string name =
        SaveResourceFileName(CanonicalUrl(long_url), "image/jpeg", &taken);
    EXPECT_LE(name.size(), kMaxSavedFileNameBytes);
    EXPECT_TRUE(name.ends_with(".jpeg")) << name;
  }
  EXPECT_EQ(taken.size(), 15u);
}

TEST(SavePageFilesTest, LinksEscapeTheDirectoryName) {
  EXPECT_EQ(SavedResourceLink(NativePath("/tmp/my page_files"), "a.png"),
            "my%20page_files/a.png");
  EXPECT_EQ(SavedResourceLink(NativePath("/tmp/x\"y#?_files"), "a.png"),
            "x%22y%23%3F_files/a.png");
}

TEST(SavePageFilesTest, QuotedPrintableKeepsLinesShortAndBytesExact) {
  struct Case {
    std::string input;
    std::string encoded;
  };
  const Case kCases[] = {
      {"plain text", "plain text"},
      {"a=b\r\nc\nd", "a=3Db\r\nc\r\nd"},
      // Space before a break or at the end, a lone CR, bytes over 126.
      {"end \nlast\t", "end=20\r\nlast=09"},
      {"x\ry\xC3\xA9", "x=0Dy=C3=A9"},
      {std::string(80, 'a'),
       std::string(75, 'a') + "=\r\n" + std::string(5, 'a')},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(EncodeQuotedPrintable(c.input), c.encoded) << c.input;
}

TEST(SavePageFilesTest, MhtmlHasOnePartPerResourceAndABoundaryNoPartHolds) {
  const std::vector<MhtmlPart> parts = {
      {"text/html; charset=utf-8", "http://a.test/page", "<p>--sep inside</p>"},
      {"image/png", "http://a.test/a.png", std::string("\x89PNG\0\xff", 6)},
      // A type that could end the header line is not written.
      {"text/css\r\nX-Evil: 1", "http://a.test/s.css", "p{}"},
  };
  const std::string file = WriteMhtml(parts, "sep");
  EXPECT_EQ(file,
            "From: <Saved by Vornelle>\r\n"
            "Snapshot-Content-Location: http://a.test/page\r\n"
            "MIME-Version: 1.0\r\n"
            "Content-Type: multipart/related;\r\n\ttype=\"text/html\";\r\n"
            "\tboundary=\"sep-0\"\r\n\r\n"
            "--sep-0\r\n"
            "Content-Type: text/html; charset=utf-8\r\n"
            "Content-Transfer-Encoding: quoted-printable\r\n"
            "Content-Location: http://a.test/page\r\n\r\n"
            "<p>--sep inside</p>\r\n\r\n"
            "--sep-0\r\n"
            "Content-Type: image/png\r\n"
            "Content-Transfer-Encoding: base64\r\n"
            "Content-Location: http://a.test/a.png\r\n\r\n"
            "iVBORwD/\r\n\r\n"
            "--sep-0\r\n"
            "Content-Type: application/octet-stream\r\n"
            "Content-Transfer-Encoding: base64\r\n"
            "Content-Location: http://a.test/s.css\r\n\r\n"
            "cHt9\r\n\r\n"
            "--sep-0--\r\n");
}

}  // namespace
}  // namespace engine
