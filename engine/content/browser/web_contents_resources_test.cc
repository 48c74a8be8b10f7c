// Images and style sheets in real renderers against loopback servers: <img>
// natural sizes read from the headers of PNG, JPEG, GIF and WebP files,
// complete, load and error events, images of other origins, parsed images,
// a src replaced while its image is loading; <link rel=stylesheet> loads,
// errors, href changes, removal and document.styleSheets.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/browser/web_contents.h"
#include "engine/content/test/browser_test_environment.h"
#include "engine/image/bitmap.h"
#include "engine/image/jpeg_codec.h"
#include "engine/image/png_codec.h"
#include "engine/net/test/loopback_server.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using test::BodyRoute;
using test::LoopbackRoute;
using test::WebContentsRecorder;
using ::testing::ElementsAreArray;

LoopbackRoute Body(std::string content_type, std::string body) {
  return BodyRoute(std::move(content_type), std::move(body));
}

std::string Encoded(const std::optional<std::vector<uint8_t>>& bytes) {
  return std::string(bytes->begin(), bytes->end());
}

Bitmap Blank(int width, int height) {
  return *Bitmap::Allocate(
      ImageInfo(width, height, kNativePixelFormat, AlphaType::kPremultiplied));
}

// The page's script: `load(src)` settles with what an image of `src`
// reported once it loaded or failed; `log` reports to the test.
LoopbackRoute ScriptPage(const std::string& body, const std::string& steps) {
  return Body(
      "text/html; charset=utf-8",
      "<!doctype html>" + body +
          "<script>(async () => {"
          "const log = (text) => console.log(String(text));"
          "const report = (i, e) => e.type + ' ' + i.naturalWidth + 'x' +"
          "    i.naturalHeight + ' ' + i.complete;"
          "const load = (src) => new Promise((resolve) => {"
          "  const i = document.createElement('img');"
          "  i.addEventListener('load', (e) => resolve(report(i, e)));"
          "  i.addEventListener('error', (e) => resolve(report(i, e)));"
          "  i.setAttribute('src', src); });"
          "try {" +
          steps +
          "} catch (e) { log('threw ' + e.name + ': ' + e.message); }"
          "log('done'); })();</script>");
}

class WebContentsResourcesTest : public ::testing::Test {
 protected:
  std::vector<std::string> RunPage(const std::string& url) {
    WebContents::CreateParams params;
    params.network_loader_factory = environment_.GetNetworkLoaderFactory();
    contents_ = WebContents::Create(params);
    recorder_ = std::make_unique<WebContentsRecorder>(contents_.get());
    EXPECT_TRUE(contents_->LoadUrl(CanonicalUrl(url)));
    return recorder_->WaitForConsoleTextsBefore("done");
  }

  test::BrowserTestEnvironment environment_;
  std::unique_ptr<WebContents> contents_;
  std::unique_ptr<WebContentsRecorder> recorder_;
};

// One image a line: each format's size from its header, what is no image
// (text, a 404, an empty or unloadable src) as an error with no size, and
// an image of another origin, whose size is read like any other.
TEST_F(WebContentsResourcesTest, NaturalSizesAndEventsOfEachKindOfSource) {
  test::LoopbackServer other;
  other.AddRoute("/far.png",
                 Body("image/png", Encoded(PngCodec::Encode(Blank(5, 9)))));
  ASSERT_TRUE(other.Start());
  test::LoopbackServer server;
  server.AddRoute("/a.png",
                  Body("image/png", Encoded(PngCodec::Encode(Blank(7, 3)))));
  server.AddRoute(
      "/a.jpg",
      Body("image/jpeg", Encoded(JpegCodec::Encode(Blank(40, 25), 80))));
  server.AddRoute("/a.gif",
                  Body("image/gif", std::string("GIF89a\x0c\x00\x02\x00\x00"
                                                "\x00\x00;",
                                                14)));
  server.AddRoute(
      "/a.webp",
      Body(
          "image/webp",
          std::string(
              "RIFF\x16\0\0\0WEBPVP8X\x0a\0\0\0\0\0\0\0\x1f\0\0\x0f\0\0", 30)));
  server.AddRoute("/a.txt", Body("text/plain", "not an image"));
  // clang-format off
  const struct {
    std::string src;
    std::string expected;
  } kCases[] = {
      {"/a.png", "load 7x3 true"},
      {"/a.jpg", "load 40x25 true"},
      {"/a.gif", "load 12x2 true"},
      {"/a.webp", "load 32x16 true"},
      {"data:image/gif;base64,R0lGODlhAwAEAAAAACw=", "load 3x4 true"},
      {other.UrlFor("/far.png"), "load 5x9 true"},
      {"/a.txt", "error 0x0 true"},
      {"/missing.png", "error 0x0 true"},
      {"", "error 0x0 true"},
      {"http://127.0.0.1:1/refused.png", "error 0x0 true"},
  };
  // clang-format on
  std::string steps;
  std::vector<std::string> expected;
  for (const auto& c : kCases) {
    steps += "log(await load('" + c.src + "'));";
    expected.push_back(c.expected);
  }
  server.AddRoute("/page", ScriptPage("", steps));
  ASSERT_TRUE(server.Start());

  EXPECT_THAT(RunPage(server.UrlFor("/page")), ElementsAreArray(expected));
}

// A parsed image loads as the page is read; an image is incomplete while
// its load runs; a src replaced mid-load reports only the new image; a
// removed src leaves a complete image with no size; other elements have
// none of the members.
TEST_F(WebContentsResourcesTest, ParsedImagesAndChangingSources) {
  test::LoopbackServer server;
  server.AddRoute("/a.png",
                  Body("image/png", Encoded(PngCodec::Encode(Blank(7, 3)))));
  LoopbackRoute slow =
      Body("image/png", Encoded(PngCodec::Encode(Blank(2, 2))));
  slow.slow_piece_bytes = 8;
  slow.slow_pause_ms = 20;
  server.AddRoute("/slow.png", slow);
  server.AddRoute(
      "/page",
      ScriptPage(
          "<img id=parsed src=/a.png>",
          "const parsed = document.getElementById('parsed');"
          "log('parsed complete ' + parsed.complete);"
          "await new Promise((r) => parsed.addEventListener('load', r));"
          "log('parsed ' + parsed.naturalWidth + 'x' + parsed.naturalHeight);"
          "log('fresh ' + document.createElement('img').complete);"
          "const i = document.createElement('img');"
          "const seen = [];"
          "const ended = new Promise((resolve) => {"
          "  for (const type of ['load', 'error'])"
          "    i.addEventListener(type, () => {"
          "      seen.push(type + ' ' + i.naturalWidth); resolve(); });"
          "});"
          "i.setAttribute('src', '/slow.png');"
          "log('loading ' + i.complete);"
          // The property sets the attribute and reads the resolved URL.
          "i.src = '/a.png'; await ended;"
          "log('src ' + new URL(i.src).pathname);"
          // A second slow image ends after the first one would have.
          "log('slow again ' + await load('/slow.png'));"
          "log('replaced ' + seen.join(','));"
          "i.removeAttribute('src');"
          "log('removed ' + i.complete + ' ' + i.naturalWidth);"
          "const div = document.createElement('div');"
          "log('div ' + div.naturalWidth + ' ' + div.complete);"));
  ASSERT_TRUE(server.Start());

  EXPECT_THAT(RunPage(server.UrlFor("/page")),
              ElementsAreArray({"parsed complete false", "parsed 7x3",
                                "fresh true", "loading false", "src /a.png",
                                "slow again load 2x2 true", "replaced load 7",
                                "removed true 0", "div undefined undefined"}));
}

// Parsed and added sheets load (one of another origin too), a 404 is an
// error, a changed href loads the new sheet, a removed link leaves the
// list; <style> elements are listed with a null href; other links (icons)
// load nothing.
TEST_F(WebContentsResourcesTest, StyleSheetLinksLoadAndAreListed) {
  test::LoopbackServer other;
  other.AddRoute("/far.css", Body("text/css", "b {}"));
  ASSERT_TRUE(other.Start());
  test::LoopbackServer server;
  server.AddRoute("/a.css", Body("text/css", "p { color: red }"));
  server.AddRoute("/b.css", Body("text/css", "i {}"));
  server.AddRoute("/i.png",
                  Body("image/png", Encoded(PngCodec::Encode(Blank(1, 1)))));
  server.AddRoute(
      "/page",
      ScriptPage("<style>p {}</style><link id=a rel=stylesheet href=/a.css>"
                 "<link id=missing rel='Stylesheet' href=/missing.css>"
                 "<link rel=icon href=/i.png>",
                 "const ended = (l) => new Promise((resolve) => {"
                 "  l.addEventListener('load', () => resolve('load'));"
                 "  l.addEventListener('error', () => resolve('error')); });"
                 "const a = document.getElementById('a');"
                 "const parsed = [ended(a),"
                 "                ended(document.getElementById('missing'))];"
                 "log('parsed ' + (await Promise.all(parsed)).join(','));"
                 "const names = () => [...document.styleSheets].map((s) =>"
                 "    s.href === null ? s.ownerNode.tagName :"
                 "    new URL(s.href).pathname).join(',');"
                 "log('sheets ' + names());"
                 "const added = document.createElement('link');"
                 "added.setAttribute('rel', 'stylesheet');"
                 "added.setAttribute('href', '" +
                     other.UrlFor("/far.css") +
                     "');"
                     "const addedEnd = ended(added);"
                     "document.head.appendChild(added);"
                     "log('added ' + await addedEnd + ' ' + names());"
                     "const changed = ended(a);"
                     "a.setAttribute('href', '/b.css');"
                     "log('changed ' + await changed + ' ' + names());"
                     "added.remove();"
                     "log('removed ' + names());"));
  ASSERT_TRUE(server.Start());

  EXPECT_THAT(RunPage(server.UrlFor("/page")),
              ElementsAreArray({"parsed load,error", "sheets STYLE,/a.css",
                                "added load STYLE,/a.css,/far.css",
                                "changed load STYLE,/b.css,/far.css",
                                "removed STYLE,/b.css"}));
  bool icon_loaded = false;
  for (const test::LoopbackRequest& request : server.RequestLog())
    icon_loaded = icon_loaded || request.path == "/i.png";
  EXPECT_FALSE(icon_loaded);
}

}  // namespace
}  // namespace engine
