// Object URLs as top-level documents, in real renderers: a page's main frame
// (location, links naming the frame itself, window.open of a window with its
// opener) shows the HTML document of an object URL of its origin, at that
// URL and with that origin; a reload reads it again while its maker still
// holds it and fails with ERR_FILE_NOT_FOUND once not, as do loads the main
// process starts; the URLs a page may not show are refused with a console
// error and nothing navigated; a forged record ends its renderer.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/run_loop.h"
#include "engine/content/browser/frame_script.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/browser/web_contents_embedder_hooks.h"
#include "engine/content/test/browser_test_environment.h"
#include "engine/net/test/loopback_server.h"
#include "engine/process/termination_status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using test::LoopbackRoute;
using test::WebContentsRecorder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr int kFileNotFound = -6;

// A page whose script defines `made(tag)` (an object URL of an HTML document
// that logs "shown <tag> <scheme> <origin> <history length>"), runs `steps`
// and logs "done".
LoopbackRoute ScriptPage(const std::string& steps) {
  LoopbackRoute route;
  route.headers = {{"Content-Type", "text/html; charset=utf-8"}};
  route.body =
      "<!doctype html><body><script>(async () => {"
      "const log = (text) => console.log(String(text));"
      "window.made = (tag) => URL.createObjectURL(new Blob(["
      "    '<title>' + tag + '</title><script>console.log(\"shown ' + tag +"
      "    ' \" + location.protocol + \" \" + location.origin + \" \" +"
      "    history.length)<\\/script>'], {type: 'text/html'}));"
      "try {" +
      steps +
      "} catch (e) { log('threw ' + e.name + ': ' + e.message); }"
      "log('done'); })();</script>";
  return route;
}

// Keeps the windows pages open, each with a recorder.
class KeepingHooks : public WebContentsEmbedderHooks {
 public:
  std::vector<std::unique_ptr<WebContents>> windows;
  std::vector<std::unique_ptr<WebContentsRecorder>> recorders;

  ~KeepingHooks() override {
    recorders.clear();
    windows.clear();
  }

 private:
  NewWindowDecision DecideNewWindow(WebContents*,
                                    const NewWindowRequest&) override {
    return NewWindowDecision::kAllow;
  }
  void AddNewContents(WebContents*,
                      std::unique_ptr<WebContents> contents,
                      const NewWindowRequest&) override {
    contents->SetEmbedderHooks(this);
    recorders.push_back(std::make_unique<WebContentsRecorder>(contents.get()));
    windows.push_back(std::move(contents));
  }
};

class ObjectUrlDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.Start()); }

  WebContents* Open() {
    WebContents::CreateParams params;
    params.network_loader_factory = environment_.GetNetworkLoaderFactory();
    contents_.push_back(WebContents::Create(params));
    contents_.back()->SetEmbedderHooks(&hooks_);
    recorders_.push_back(
        std::make_unique<WebContentsRecorder>(contents_.back().get()));
    return contents_.back().get();
  }
  WebContentsRecorder* recorder() { return recorders_.back().get(); }

  // Serves `steps` as a page and loads it in a new contents.
  WebContents* Run(const std::string& steps) {
    const std::string path = "/page" + std::to_string(++pages_);
    server_.AddRoute(path, ScriptPage(steps));
    WebContents* contents = Open();
    EXPECT_TRUE(contents->LoadUrl(CanonicalUrl(server_.UrlFor(path))));
    return contents;
  }

  void Execute(WebContents* contents, const std::string& source) {
    FrameScriptParams params;
    params.source = source;
    params.want_result = false;
    contents->ExecuteScript(std::move(params),
                            BindOnce([](FrameScriptResult) {}));
  }

  static std::string OriginOf(WebContents* contents) {
    return static_cast<RenderFrameHostImpl*>(contents->GetPrimaryMainFrame())
        ->GetLastCommittedOrigin();
  }

  // The server's origin, as pages serialise it.
  std::string Origin() {
    std::string url = server_.UrlFor("/");
    return url.substr(0, url.size() - 1);
  }

  test::BrowserTestEnvironment environment_;
  test::LoopbackServer server_;
  KeepingHooks hooks_;
  int pages_ = 0;
  std::vector<std::unique_ptr<WebContents>> contents_;
  std::vector<std::unique_ptr<WebContentsRecorder>> recorders_;
};

// Each road a page's own frame takes to an object URL of its origin commits
// its document at the blob: URL, with the page's origin, as a new entry (or
// in the current one's place for replace).
TEST_F(ObjectUrlDocumentTest, ThePagesOwnFrameShowsItsObjectUrls) {
  struct Case {
    const char* name;
    const char* steps;
    int history_length;
  };
  const Case cases[] = {
      {"href", "location.href = made('href');", 2},
      {"assign", "location.assign(made('assign'));", 2},
      {"replace", "location.replace(made('replace'));", 1},
      {"link",
       "const a = document.createElement('a');"
       "a.setAttribute('href', made('link'));"
       "document.body.appendChild(a); a.click();",
       2},
      {"top",
       "const a = document.createElement('a');"
       "a.setAttribute('href', made('top')); a.setAttribute('target', '_top');"
       "document.body.appendChild(a); a.click();",
       2},
      {"self", "window.open(made('self'), '_self');", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WebContents* contents = Run(c.steps);
    const std::string shown = std::string("console 1 shown ") + c.name;
    ASSERT_TRUE(recorder()->WaitForLine(shown))
        << ::testing::PrintToString(recorder()->log());
    EXPECT_TRUE(recorder()->Has(shown + " blob: " + Origin() + " " +
                                std::to_string(c.history_length)));
    ASSERT_TRUE(recorder()->WaitForLoadStop());
    const std::string url = contents->GetLastCommittedUrl().spec();
    EXPECT_EQ(url.rfind("blob:" + Origin() + "/", 0), 0u) << url;
    EXPECT_EQ(OriginOf(contents), Origin());
    EXPECT_EQ(contents->GetTitle(), c.name);
  }
  // The document is of its origin's site: a load the main process starts
  // for a page of that site stays in the renderer.
  server_.AddRoute("/plain", ScriptPage(""));
  RenderProcessHost* process = contents_.back()->GetRenderProcessHost();
  recorder()->Clear();
  ASSERT_TRUE(
      contents_.back()->LoadUrl(CanonicalUrl(server_.UrlFor("/plain"))));
  ASSERT_TRUE(recorder()->WaitForLine("console 1 done"));
  EXPECT_EQ(contents_.back()->GetRenderProcessHost(), process);
}

// What a page may not show is refused where it asks, with the console's
// error, and no navigation starts.
TEST_F(ObjectUrlDocumentTest, RefusedObjectUrlsNavigateNothing) {
  struct Case {
    const char* name;
    const char* steps;
    const char* error;
  };
  const Case cases[] = {
      {"another origin", "location.href = 'blob:http://elsewhere.test/0000';",
       "no object URL of this document's origin"},
      {"another origin in a window",
       "window.open('blob:http://elsewhere.test/0000');",
       "no object URL of this document's origin"},
      {"plain text",
       "location.href = URL.createObjectURL("
       "    new Blob(['<p>hi'], {type: 'text/plain'}));",
       "HTML documents only"},
      {"no type", "location.href = URL.createObjectURL(new Blob(['<p>hi']));",
       "HTML documents only"},
      {"too long",
       "location.href = URL.createObjectURL(new Blob("
       "    ['<p>' + 'x'.repeat(4 * 1024 * 1024)], {type: 'text/html'}));",
       "longer than 4194304 bytes"},
      {"without an opener", "window.open(made('x'), '_blank', 'noopener');",
       "in a window without an opener"},
      // An opaque origin's URLs are shown by no other context (nor by its
      // own: two opaque origins are never the same).
      {"opaque origin",
       "const frame = document.createElement('iframe');"
       "const got = new Promise((r) => addEventListener('message',"
       "    (event) => r(event.data)));"
       "frame.src = 'data:text/html,<script>parent.postMessage(URL.'"
       "    + 'createObjectURL(new Blob([\"<p>x\"], {type: \"text/html\"})),'"
       "    + '\"*\")</' + 'script>';"
       "document.body.appendChild(frame);"
       "const url = await got;"
       "log('made ' + url.slice(0, 10));"
       "location.href = url;",
       "no object URL of this document's origin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WebContents* contents = Run(c.steps);
    std::vector<std::string> texts = recorder()->WaitForConsoleTextsBefore(
        "done");
    ASSERT_FALSE(texts.empty());
    EXPECT_THAT(texts.back(), HasSubstr(c.error));
    EXPECT_THAT(texts.back(), HasSubstr("Not allowed to "));
    for (const std::string& line : recorder()->log())
      EXPECT_EQ(line.find("start blob:"), std::string::npos) << line;
    EXPECT_EQ(contents->GetLastCommittedUrl().SchemeIs("blob"), false);
    EXPECT_TRUE(hooks_.windows.empty());
  }
}

// The main process holds no object URL's bytes: its own load of one, a
// page's navigation to its revoked URL, and a reload once the URL's maker
// is gone (the page that made it navigated to it) each commit the error
// document of ERR_FILE_NOT_FOUND.
TEST_F(ObjectUrlDocumentTest, DocumentsNoRendererHoldsFailAsNotFound) {
  WebContents* loaded = Open();
  const std::string unknown = "blob:" + Origin() + "/0000-1111";
  ASSERT_TRUE(loaded->LoadUrl(CanonicalUrl(unknown)));
  ASSERT_TRUE(recorder()->WaitForLine("fail-load "));
  EXPECT_TRUE(recorder()->Has("fail-load " + unknown + " " +
                              std::to_string(kFileNotFound)));

  Run("const url = made('revoked'); URL.revokeObjectURL(url);"
      "location.href = url;");
  ASSERT_TRUE(recorder()->WaitForLine("fail-load blob:"));
  EXPECT_TRUE(recorder()->Has("finish blob:"));
  EXPECT_THAT(recorder()->log(),
              ::testing::Contains(HasSubstr(
                  "committed=1 error=" + std::to_string(kFileNotFound))));

  for (bool from_page : {true, false}) {
    SCOPED_TRACE(from_page ? "location.reload()" : "the main process's");
    WebContents* contents = Run("location.href = made('gone');");
    ASSERT_TRUE(recorder()->WaitForLine("console 1 shown gone"));
    ASSERT_TRUE(recorder()->WaitForLoadStop());
    const std::string url = contents->GetLastCommittedUrl().spec();
    recorder()->Clear();
    if (from_page)
      Execute(contents, "location.reload()");
    else
      ASSERT_TRUE(contents->Reload());
    ASSERT_TRUE(recorder()->WaitForLine("fail-load "));
    EXPECT_TRUE(recorder()->Has("fail-load " + url + " " +
                                std::to_string(kFileNotFound)));
    EXPECT_FALSE(recorder()->Has("console 1 shown"));
  }
}

// A window opened with its opener shows the opener's object URL; reloads
// (the page's and the main process's) read it again while the opener holds
// it, and fail as not found once the opener revoked it.
TEST_F(ObjectUrlDocumentTest, AWindowWithItsOpenerReloadsWhileTheUrlLives) {
  WebContents* opener =
      Run("window.kept = made('opened'); window.open(kept, 'win');");
  ASSERT_TRUE(recorder()->WaitForLine("console 1 done"));
  // The window was added while the page's open() was answered.
  ASSERT_EQ(hooks_.windows.size(), 1u);
  WebContents* window = hooks_.windows[0].get();
  WebContentsRecorder& seen = *hooks_.recorders[0];
  ASSERT_TRUE(seen.WaitForLine("console 1 shown opened"));
  EXPECT_TRUE(seen.Has("console 1 shown opened blob: " + Origin() + " 1"));
  ASSERT_TRUE(seen.WaitForLoadStop());
  const std::string url = window->GetLastCommittedUrl().spec();
  EXPECT_EQ(url.rfind("blob:" + Origin() + "/", 0), 0u) << url;
  EXPECT_EQ(OriginOf(window), Origin());
  EXPECT_EQ(window->GetRenderProcessHost(), opener->GetRenderProcessHost());

  for (bool from_page : {true, false}) {
    SCOPED_TRACE(from_page ? "location.reload()" : "the main process's");
    seen.Clear();
    if (from_page)
      Execute(window, "location.reload()");
    else
      ASSERT_TRUE(window->Reload());
    ASSERT_TRUE(seen.WaitForLine("console 1 shown opened"));
    ASSERT_TRUE(seen.WaitForLoadStop());
    EXPECT_FALSE(seen.Has("fail-load "));
    EXPECT_EQ(window->GetLastCommittedUrl().spec(), url);
  }

  Execute(opener, "URL.revokeObjectURL(kept); console.log('revoked');");
  ASSERT_TRUE(recorder()->WaitForLine("console 1 revoked"));
  seen.Clear();
  ASSERT_TRUE(window->Reload());
  ASSERT_TRUE(seen.WaitForLine("fail-load "));
  EXPECT_TRUE(seen.Has("fail-load " + url + " " +
                       std::to_string(kFileNotFound)));
}

// An <iframe> of an object URL reloads in place: its document read again
// while its parent holds the URL, the error document of ERR_FILE_NOT_FOUND
// once the parent revoked it; the parent stays.
TEST_F(ObjectUrlDocumentTest, AnObjectUrlFrameReloadsInPlace) {
  Run("window.kept = made('child');"
      "const frame = document.createElement('iframe');"
      "frame.src = kept; document.body.appendChild(frame);");
  ASSERT_TRUE(recorder()->WaitForLine("console 1 shown child"));
  ASSERT_TRUE(recorder()->WaitForLoadStop());
  const std::string parent = contents_.back()->GetLastCommittedUrl().spec();
  recorder()->Clear();
  Execute(contents_.back().get(),
          "document.querySelector('iframe').contentWindow.location.reload()");
  ASSERT_TRUE(recorder()->WaitForLine("console 1 shown child"));
  EXPECT_TRUE(recorder()->Has("console 1 shown child blob: " + Origin()));

  recorder()->Clear();
  Execute(contents_.back().get(),
          "URL.revokeObjectURL(kept);"
          "document.querySelector('iframe').contentWindow.location.reload()");
  ASSERT_TRUE(recorder()->WaitForLine("finish blob:"));
  EXPECT_THAT(recorder()->log(),
              ::testing::Contains(
                  ::testing::AllOf(::testing::StartsWith("finish blob:"),
                                   HasSubstr("committed=1 error=" +
                                             std::to_string(kFileNotFound)))))
      << ::testing::PrintToString(recorder()->log());
  EXPECT_FALSE(recorder()->Has("start " + parent));
  EXPECT_EQ(contents_.back()->GetLastCommittedUrl().spec(), parent);
}

// A main frame's navigation carrying a document for an object URL of an
// origin the frame does not have (another, or an opaque one) ends its
// renderer.
TEST_F(ObjectUrlDocumentTest, ForgedDocumentOfAnotherOriginEndsTheRenderer) {
  server_.AddRoute("/forge", ScriptPage(""));
  for (const char* forged :
       {"blob-frame-of-another-origin", "blob-document-of-an-opaque-origin"}) {
    SCOPED_TRACE(forged);
    ASSERT_TRUE(Open()->LoadUrl(CanonicalUrl(
        server_.UrlFor("/forge#forge-" + std::string(forged)))));
    ASSERT_TRUE(recorder()->WaitForLine("gone "));
    EXPECT_TRUE(recorder()->Has(
        "gone " + std::to_string(int(TerminationStatus::kKilledByHost))));
    EXPECT_FALSE(recorder()->Has("start blob:"));
  }
}

}  // namespace
}  // namespace engine
