// What pages declare and wait for, in real renderers against loopback
// servers: icon candidates and theme colours reported as parsed and as
// script changes them (and forged reports ending only their renderer), the
// load event waiting for slow images, sheets and objects, the plug-in
// placeholders, link and style sheets with their rules, and object URLs in
// images and frames.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/browser/frame_script.h"
#include "engine/content/browser/render_frame_host.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/test/browser_test_environment.h"
#include "engine/image/bitmap.h"
#include "engine/image/png_codec.h"
#include "engine/net/test/loopback_server.h"
#include "engine/process/termination_status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using test::BodyRoute;
using test::LoopbackRoute;
using test::WebContentsRecorder;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

LoopbackRoute Body(std::string content_type, std::string body) {
  return BodyRoute(std::move(content_type), std::move(body));
}

LoopbackRoute Slow(LoopbackRoute route) {
  route.slow_piece_bytes = 16;
  route.slow_pause_ms = 40;
  return route;
}

std::string Png(int width, int height) {
  Bitmap bitmap = *Bitmap::Allocate(
      ImageInfo(width, height, kNativePixelFormat, AlphaType::kPremultiplied));
  std::optional<std::vector<uint8_t>> bytes = PngCodec::Encode(bitmap);
  return std::string(bytes->begin(), bytes->end());
}

LoopbackRoute Html(const std::string& body) {
  return Body("text/html; charset=utf-8", "<!doctype html>" + body);
}

// A page whose script runs `steps` (async) and logs "done" after them;
// `log(text)` reports to the test.
LoopbackRoute ScriptPage(const std::string& body, const std::string& steps) {
  return Html(body +
              "<script>(async () => {"
              "const log = (text) => console.log(String(text));"
              "try {" +
              steps +
              "} catch (e) { log('threw ' + e.name + ': ' + e.message); }"
              "log('done'); })();</script>");
}

class WebContentsPageResourcesTest : public ::testing::Test {
 protected:
  WebContents* Open() {
    WebContents::CreateParams params;
    params.network_loader_factory = environment_.GetNetworkLoaderFactory();
    contents_.push_back(WebContents::Create(params));
    recorders_.push_back(
        std::make_unique<WebContentsRecorder>(contents_.back().get()));
    return contents_.back().get();
  }
  WebContentsRecorder* recorder() { return recorders_.back().get(); }

  std::vector<std::string> RunPage(const std::string& url) {
    EXPECT_TRUE(Open()->LoadUrl(CanonicalUrl(url)));
    return recorder()->WaitForConsoleTextsBefore("done");
  }

  // Runs `source` in the last page and waits until the page metadata log
  // holds `count` lines.
  void RunAndWaitForMetadata(const std::string& source, size_t count) {
    FrameScriptParams params;
    params.source = source;
    params.want_result = false;
    contents_.back()->ExecuteScript(std::move(params),
                                    BindOnce([](FrameScriptResult) {}));
    EXPECT_TRUE(recorder()->WaitUntil([&] {
      return recorder()->page_metadata_log().size() >= count;
    })) << ::testing::PrintToString(recorder()->page_metadata_log());
  }

  test::BrowserTestEnvironment environment_;
  std::vector<std::unique_ptr<WebContents>> contents_;
  std::vector<std::unique_ptr<WebContentsRecorder>> recorders_;
};

// The parsed document's candidates in tree order (touch icons too, a
// duplicate kept, a javascript: one left out, sheets not candidates) and its
// first valid theme colour; then one report per kind for a burst of script
// changes, none for a change that declares the same, the colour's removal
// as none, a new base URL re-resolving every candidate, and a new document.
TEST_F(WebContentsPageResourcesTest, IconsAndThemeColourFollowTheDocument) {
  test::LoopbackServer server;
  server.AddRoute("/s.css", Body("text/css", "p {}"));
  server.AddRoute(
      "/dir/page",
      Html("<head><link rel=icon href=/b.png sizes='16x16 any' type=image/png>"
           "<link rel='shortcut icon' href=a.ico>"
           "<link rel=apple-touch-icon href=/t.png>"
           "<link rel=ICON href=/b.png>"
           "<link rel=icon href='javascript:void 0'>"
           "<link rel=stylesheet href=/s.css>"
           "<meta name=theme-color content='not a colour'>"
           "<meta id=theme name=' Theme-Color ' content='#336699'></head>"
           "<script>console.log('ready')</script>"));
  server.AddRoute("/plain", Html("<p>no icons"));
  ASSERT_TRUE(server.Start());
  WebContents* contents = Open();
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(server.UrlFor("/dir/page"))));
  ASSERT_TRUE(recorder()->WaitUntil(
      [&] { return recorder()->page_metadata_log().size() >= 2; }));
  const std::string b = server.UrlFor("/b.png");
  const std::string t = server.UrlFor("/t.png");
  const std::string c = server.UrlFor("/c.png");
  EXPECT_THAT(recorder()->page_metadata_log(),
              ElementsAre("icons 1:" + b + " 1:" + server.UrlFor("/dir/a.ico") +
                              " 2:" + t + " 1:" + b,
                          "theme #ff336699"));
  ASSERT_EQ(contents->GetFaviconCandidates().size(), 4u);
  EXPECT_EQ(contents->GetFaviconCandidates()[0].mime_type, "image/png");
  ASSERT_EQ(contents->GetFaviconCandidates()[0].sizes.size(), 2u);
  EXPECT_EQ(contents->GetFaviconCandidates()[0].sizes[0].width, 16);
  EXPECT_EQ(contents->GetFaviconCandidates()[0].sizes[1].width, 0);

  RunAndWaitForMetadata(
      "document.getElementById('theme').setAttribute('content', "
      "'rgb(1, 2, 3)');"
      "document.querySelector('link[rel=\"shortcut icon\"]').remove();"
      "const l = document.createElement('link');"
      "l.rel = 'icon'; l.href = '/c.png'; document.head.append(l);"
      "l.setAttribute('sizes', '32x32');",
      4);
  // The same colour written otherwise and a title declare nothing new; the
  // colour's removal does.
  RunAndWaitForMetadata(
      "document.getElementById('theme').setAttribute('content', '#010203');"
      "document.querySelector('link').setAttribute('title', 'x');",
      4);
  RunAndWaitForMetadata("document.getElementById('theme').remove();", 5);
  RunAndWaitForMetadata(
      "const base = document.createElement('base');"
      "base.setAttribute('href', 'http://elsewhere.test/');"
      "document.head.prepend(base);",
      6);
  EXPECT_THAT(
      recorder()->page_metadata_log(),
      ElementsAre(::testing::_, ::testing::_,
                  "icons 1:" + b + " 2:" + t + " 1:" + b + " 1:" + c,
                  "theme #ff010203", "theme none",
                  "icons 1:http://elsewhere.test/b.png "
                  "2:http://elsewhere.test/t.png 1:http://elsewhere.test/b.png "
                  "1:http://elsewhere.test/c.png"));
  EXPECT_EQ(contents->GetThemeColor(), std::nullopt);

  recorder()->Clear();
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(server.UrlFor("/plain"))));
  ASSERT_TRUE(recorder()->WaitUntil(
      [&] { return !recorder()->page_metadata_log().empty(); }));
  EXPECT_THAT(recorder()->page_metadata_log(), ElementsAre("icons"));
  EXPECT_TRUE(contents->GetFaviconCandidates().empty());
}

// Icon and colour reports past the renderer's own limits, or of a document
// it never committed, end that renderer and no other.
TEST_F(WebContentsPageResourcesTest, ForgedReportsEndOnlyThatRenderer) {
  test::LoopbackServer server;
  server.AddRoute("/page", Html("<script>console.log('ready')</script>"));
  ASSERT_TRUE(server.Start());
  WebContents* bystander = Open();
  WebContentsRecorder* bystander_recorder = recorder();
  ASSERT_TRUE(bystander->LoadUrl(CanonicalUrl(server.UrlFor("/page"))));
  ASSERT_TRUE(bystander_recorder->WaitForLine("console 1 ready"));
  const int bystander_process =
      bystander->GetPrimaryMainFrame()->GetProcessId();

  for (const char* forgery :
       {"icons-too-many", "icon-javascript-url", "icon-invalid-url",
        "icon-without-type", "icons-of-another-navigation",
        "theme-colour-malformed", "theme-colour-of-another-navigation"}) {
    SCOPED_TRACE(forgery);
    WebContents* forger = Open();
    ASSERT_TRUE(forger->LoadUrl(
        CanonicalUrl(server.UrlFor("/page") + "#forge-" + forgery)));
    ASSERT_TRUE(recorder()->WaitForLine("gone "));
    EXPECT_TRUE(recorder()->Has(
        "gone " + std::to_string(int(TerminationStatus::kKilledByHost))));
    EXPECT_NE(forger->GetPrimaryMainFrame()->GetProcessId(), bystander_process);
  }

  bystander_recorder->Clear();
  FrameScriptParams params;
  params.source = "console.log('still here')";
  params.want_result = false;
  bystander->ExecuteScript(std::move(params),
                           BindOnce([](FrameScriptResult) {}));
  EXPECT_TRUE(bystander_recorder->WaitForLine("console 1 still here"));
  EXPECT_FALSE(bystander_recorder->Has("gone "));
}

// The load event comes after the images, sheets and objects that were
// pending when parsing ended have settled, loaded or failed; the main
// process hears the load after it.
TEST_F(WebContentsPageResourcesTest, LoadWaitsForPendingResources) {
  test::LoopbackServer server;
  server.AddRoute("/slow.png", Slow(Body("image/png", Png(6, 4))));
  server.AddRoute("/slow.css",
                  Slow(Body("text/css", "p { color: red } q { color: blue }")));
  server.AddRoute(
      "/page",
      Html("<img id=slow src=/slow.png><img id=missing src=/missing.png>"
           "<link id=sheet rel=stylesheet href=/slow.css>"
           "<object id=o data=/film.swf></object>"
           "<script>"
           "const seen = [];"
           "for (const id of ['slow', 'missing', 'sheet', 'o'])"
           "  for (const type of ['load', 'error'])"
           "    document.getElementById(id).addEventListener(type,"
           "        () => seen.push(id + ' ' + type));"
           "addEventListener('load', () => {"
           "  const img = document.getElementById('slow');"
           "  console.log(seen.sort().join(',') + ' | ' + img.complete + ' ' +"
           "      img.naturalWidth + ' ' +"
           "      document.getElementById('sheet').sheet.cssRules.length);"
           "  console.log('done');"
           "});</script>"));
  ASSERT_TRUE(server.Start());

  EXPECT_THAT(RunPage(server.UrlFor("/page")),
              ElementsAre("missing error,o error,sheet load,slow load | "
                          "true 6 2"));
  ASSERT_TRUE(recorder()->WaitForLoadStop());
  const std::vector<std::string>& log = recorder()->log();
  auto done = std::find(log.begin(), log.end(), "console 1 done");
  auto load = std::find_if(log.begin(), log.end(), [](const std::string& l) {
    return l.rfind("load ", 0) == 0;
  });
  EXPECT_LT(done, load);
}

// <object> and <embed> are plain elements with their attributes reflected;
// an object shows its fallback children and fails as a load when it names
// something, an embed fires nothing; link and style sheets carry their rules
// (kept the same until their text changes) and document.styleSheets lists
// the same objects.
TEST_F(WebContentsPageResourcesTest, PlaceholdersAndStyleSheets) {
  test::LoopbackServer server;
  server.AddRoute(
      "/r.css",
      Body("text/css",
           "@charset \"utf-8\"; @import url(x.css); /* c } */\n"
           "p { content: \"}\" } @media screen { p {} q { a: b } }"
           " @unknown foo; @font-face { font-family: x } h1, h2 { color: red"));
  server.AddRoute(
      "/page",
      ScriptPage(
          "<object id=o data=film.swf type=application/x-shockwave-flash "
          "width=10 height=20 name=n><p id=fallback>fallback</p></object>"
          "<embed id=e src=/clip.swf type=application/x-foo width=5 height=6 "
          "name=m><link id=l rel=stylesheet href=/r.css media=screen as=style "
          "crossorigin><style id=s>a {} @media print { b { c: d } }</style>",
          "const o = document.getElementById('o');"
          "const e = document.getElementById('e');"
          "const l = document.getElementById('l');"
          "const s = document.getElementById('s');"
          "const events = [];"
          "for (const [name, el] of [['object', o], ['embed', e]])"
          "  for (const type of ['load', 'error'])"
          "    el.addEventListener(type, () => events.push(name + ' ' + type));"
          "await new Promise((r) => addEventListener('load', r));"
          "const path = (u) => new URL(u).pathname;"
          "log([path(o.data), o.type, o.width, o.height, o.name,"
          "     path(e.src), e.type, e.width, e.height, e.name].join(' '));"
          "log('fallback ' + (document.querySelector('#fallback').parentNode"
          "    === o) + ' ' + o.textContent);"
          "log('events ' + events.join(','));"
          "log([path(l.href), l.rel, l.media, l.as, l.crossOrigin].join(' '));"
          "l.crossOrigin = 'USE-CREDENTIALS';"
          "log(l.crossOrigin + ' ' + l.getAttribute('crossorigin'));"
          "l.crossOrigin = null;"
          "log(l.crossOrigin + ' ' + l.hasAttribute('crossorigin'));"
          "const rules = (sheet) => JSON.stringify([...sheet.cssRules].map("
          "    (r) => [r.type, r.cssText]));"
          "log('link ' + rules(l.sheet));"
          "log('same ' + (l.sheet === l.sheet) + ' ' + (l.sheet.rules ==="
          "    l.sheet.cssRules) + ' ' + (l.sheet.cssRules[0].parentStyleSheet"
          "    === l.sheet) + ' ' + (l.sheet.ownerNode === l) + ' ' +"
          "    path(l.sheet.href));"
          "const before = s.sheet;"
          "log('style ' + rules(before) + ' ' + before.href + ' ' +"
          "    (before === s.sheet));"
          "s.textContent = 'i { }';"
          "log('changed ' + rules(s.sheet) + ' ' + (before === s.sheet));"
          "log('listed ' + (document.styleSheets[0] === l.sheet) + ' ' +"
          "    (document.styleSheets[1] === s.sheet));"
          "s.remove();"
          "log('detached ' + s.sheet + ' ' + document.styleSheets.length);"
          "log('others ' + document.body.sheet + ' ' + document.body.href +"
          "    ' ' + document.body.width);"
          // A made object fails once it names something in the document.
          "const made = document.createElement('object');"
          "const failed = new Promise((r) =>"
          "    made.addEventListener('error', () => r('error')));"
          "document.body.append(made);"
          "made.data = '/other.swf';"
          "log('made ' + await failed);"
          "const fresh = document.createElement('link');"
          "log('fresh ' + fresh.sheet + ' ' + fresh.href + ' ' +"
          "    fresh.crossOrigin);"));
  ASSERT_TRUE(server.Start());

  EXPECT_THAT(
      RunPage(server.UrlFor("/page")),
      ElementsAreArray(
          {"/film.swf application/x-shockwave-flash 10 20 n /clip.swf "
           "application/x-foo 5 6 m",
           "fallback true fallback", "events object error",
           "/r.css stylesheet screen style anonymous",
           "use-credentials USE-CREDENTIALS", "null false",
           "link [[3,\"@import url(x.css);\"],[1,\"p { content: \\\"}\\\" }\"],"
           "[4,\"@media screen { p {} q { a: b } }\"],"
           "[5,\"@font-face { font-family: x }\"],"
           "[1,\"h1, h2 { color: red\"]]",
           "same true true true true /r.css",
           "style [[1,\"a {}\"],[4,\"@media print { b { c: d } }\"]] null true",
           "changed [[1,\"i { }\"]] false", "listed true true",
           "detached null 1", "others undefined undefined undefined",
           "made error", "fresh null  null"}));
}

// An image of an object URL of the page reads the blob's bytes; a frame of
// one shows its HTML document as one of the page's origin; a frame of a
// blob that is no HTML document stays empty, with an error on the console.
TEST_F(WebContentsPageResourcesTest, ObjectUrlsInImagesAndFrames) {
  test::LoopbackServer server;
  server.AddRoute("/a.png", Body("image/png", Png(7, 3)));
  server.AddRoute(
      "/page",
      ScriptPage(
          "<iframe id=f></iframe><iframe id=text></iframe><script>"
          "const loaded = new Promise((r) => addEventListener('load', r));"
          "const made = new Promise((r) => addEventListener('message',"
          "    (event) => { if (event.data === 'made') r(); }));"
          "const page = URL.createObjectURL(new Blob("
          "    ['<title>made</title><p>hi</p><script>parent.postMessage(\\'made\\', "
          "\\'*\\')<\\/script>'], {type: 'text/html; charset=utf-8'}));"
          "document.getElementById('f').src = page;"
          "document.getElementById('text').src = URL.createObjectURL("
          "    new Blob(['<p>plain'], {type: 'text/plain'}));</script>",
          "const blob = await (await fetch('/a.png')).blob();"
          "const url = URL.createObjectURL(blob);"
          "const img = document.createElement('img');"
          "const ended = new Promise((r) => {"
          "  img.onload = () => r('load'); img.onerror = () => r('error'); });"
          "img.src = url;"
          "log('img ' + await ended + ' ' + img.naturalWidth + 'x' +"
          "    img.naturalHeight);"
          "const revoked = document.createElement('img');"
          "const gone = new Promise((r) => {"
          "  revoked.onload = () => r('load');"
          "  revoked.onerror = () => r('error'); });"
          "URL.revokeObjectURL(url);"
          "revoked.src = url;"
          "log('revoked ' + await gone);"
          "await loaded;"
          // The frame's first navigation (about:blank) may commit before
          // its second starts, and the window's load then waits for it
          // alone: the document says when it is there.
          "await made;"
          "const frame = document.getElementById('f');"
          "log('frame ' + (frame.contentWindow.location.href === page) + ' ' +"
          "    frame.contentDocument.title + ' ' +"
          "    frame.contentDocument.querySelector('p').textContent);"
          "const text = document.getElementById('text');"
          "log('text ' + text.contentWindow.location.href);"));
  ASSERT_TRUE(server.Start());

  std::vector<std::string> texts = RunPage(server.UrlFor("/page"));
  ASSERT_EQ(texts.size(), 5u) << ::testing::PrintToString(texts);
  EXPECT_EQ(
      texts[0].rfind(
          "Not allowed to load the object URL blob:" + server.UrlFor("/"), 0),
      0u);
  EXPECT_NE(texts[0].find("HTML documents only"), std::string::npos);
  EXPECT_THAT(std::vector<std::string>(texts.begin() + 1, texts.end()),
              ElementsAre("img load 7x3", "revoked error", "frame true made hi",
                          "text about:blank"));
}

// A sub-frame's navigation carrying a document for an object URL of
// another origin than its parent's ends the renderer.
TEST_F(WebContentsPageResourcesTest, ForgedObjectUrlDocumentEndsTheRenderer) {
  test::LoopbackServer server;
  server.AddRoute("/child", Html("<p>child"));
  server.AddRoute(
      "/page", Html("<iframe src='/child#forge-blob-frame-of-another-origin'>"
                    "</iframe>"));
  ASSERT_TRUE(server.Start());
  ASSERT_TRUE(Open()->LoadUrl(CanonicalUrl(server.UrlFor("/page"))));
  ASSERT_TRUE(recorder()->WaitForLine("gone "));
  EXPECT_TRUE(recorder()->Has(
      "gone " + std::to_string(int(TerminationStatus::kKilledByHost))));
}

}  // namespace
}  // namespace engine
