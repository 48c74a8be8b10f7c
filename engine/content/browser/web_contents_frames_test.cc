// Sub-frames in real renderer processes: an <iframe> makes a child frame in
// its page's renderer, added to the main process's frame tree and navigated
// through the browser path as a frame that is not the main frame; the
// parent's load waits for its children's; removing the element (or the
// document going) takes the frame out of the tree; forged child-frame
// messages end only their renderer, and the tree stays within its limits.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/file_util.h"
#include "engine/base/run_loop.h"
#include "engine/base/scoped_temp_dir.h"
#include "engine/content/browser/content_test_api.h"
#include "engine/content/browser/frame_tree_node.h"
#include "engine/content/browser/navigation_entry.h"
#include "engine/content/browser/navigation_handle.h"
#include "engine/content/browser/navigation_history.h"
#include "engine/content/browser/navigation_request.h"
#include "engine/content/browser/navigation_throttle.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/render_process_host.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/browser/web_contents_watcher.h"
#include "engine/content/common/content_browser_client.h"
#include "engine/content/common/content_client.h"
#include "engine/content/test/browser_test_environment.h"
#include "engine/net/net_errors.h"
#include "engine/net/test/loopback_server.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using ::testing::ElementsAre;

// Logs what watchers hear of every frame, main ("main") or not ("sub"):
// "created <kind>", "deleted sub", "start <kind> <url>", "finish <kind>
// <url> committed=<0|1>", "load <kind> <url>", "console <text>".
class FrameLog : public WebContentsWatcher {
 public:
  explicit FrameLog(WebContents* contents) : contents_(contents) {
    contents_->AddWatcher(this);
  }
  ~FrameLog() override {
    if (contents_)
      contents_->RemoveWatcher(this);
  }
  const std::vector<std::string>& lines() const { return lines_; }
  bool Has(const std::string& line) const {
    return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
  }
  // Index of the first line, or -1.
  int IndexOf(const std::string& line) const {
    auto it = std::find(lines_.begin(), lines_.end(), line);
    return it == lines_.end() ? -1 : int(it - lines_.begin());
  }
  [[nodiscard]] bool WaitUntil(const std::function<bool()>& done) {
    while (!done()) {
      RunLoop loop;
      wake_ = loop.QuitClosure();
      bool woke = test::WaitFor(loop);
      wake_.Reset();
      if (!woke)
        return false;
    }
    return true;
  }
  [[nodiscard]] bool WaitFor(const std::string& line) {
    return WaitUntil([&] { return Has(line); });
  }
  int CountPrefix(const std::string& prefix) const {
    return int(std::count_if(
        lines_.begin(), lines_.end(),
        [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
  }
  [[nodiscard]] bool WaitForPrefix(const std::string& prefix) {
    return WaitUntil([&] { return CountPrefix(prefix) > 0; });
  }
  std::vector<RenderFrameHost*> deleted;

 private:
  static std::string Kind(RenderFrameHost* frame) {
    auto* impl = static_cast<RenderFrameHostImpl*>(frame);
    return impl->frame_tree_node()->IsMainFrame() ? "main" : "sub";
  }
  static std::string Kind(NavigationHandle* navigation) {
    return navigation->IsInMainFrame() ? "main" : "sub";
  }
  void Add(std::string line) {
    lines_.push_back(std::move(line));
    if (wake_)
      wake_.Run();
  }
  void RenderFrameCreated(RenderFrameHost* frame) override {
    Add("created " + Kind(frame));
  }
  void RenderFrameDeleted(RenderFrameHost* frame) override {
    deleted.push_back(frame);
    Add("deleted " + Kind(frame));
  }
  void DidStartNavigation(NavigationHandle* navigation) override {
    Add("start " + Kind(navigation) + " " + navigation->GetUrl().spec());
  }
  void DidFinishNavigation(NavigationHandle* navigation) override {
    Add("finish " + Kind(navigation) + " " + navigation->GetUrl().spec() +
        " committed=" + (navigation->HasCommitted() ? "1" : "0"));
  }
  void DidFinishLoad(RenderFrameHost* frame, const CanonicalUrl& url) override {
    Add("load " + Kind(frame) + " " + url.spec());
  }
  void OnConsoleMessage(RenderFrameHost* frame,
                        ConsoleMessageLevel level,
                        const std::string& text,
                        int line,
                        const std::string& source) override {
    if (level != ConsoleMessageLevel::kVerbose)
      Add("console " + text);
  }
  void PrimaryMainFrameRenderProcessGone(TerminationStatus status) override {
    Add("gone " + std::to_string(int(status)));
  }
  void WebContentsDestroyed() override {
    contents_->RemoveWatcher(this);
    contents_ = nullptr;
  }

  WebContents* contents_;
  std::vector<std::string> lines_;
  RepeatingClosure wake_;
};

test::LoopbackRoute Html(std::string body) {
  return test::LoopbackRoute{
      .headers = {{"Content-Type", "text/html; charset=utf-8"}},
      .body = std::move(body)};
}

// Cancels, at its start, every sub-frame navigation to a URL holding
// "blocked"; the handles it saw are logged as "<main|sub> <url>".
class SubFrameThrottle : public NavigationThrottle {
 public:
  SubFrameThrottle(NavigationHandle* handle, std::vector<std::string>* log)
      : NavigationThrottle(handle), log_(log) {}
  ThrottleCheckResult OnRequestStart() override {
    log_->push_back(
        std::string(navigation_handle()->IsInMainFrame() ? "main " : "sub ") +
        navigation_handle()->GetUrl().spec());
    if (!navigation_handle()->IsInMainFrame() &&
        navigation_handle()->GetUrl().spec().find("blocked") !=
            std::string::npos) {
      return kCancel;
    }
    return kProceed;
  }
  std::string_view NameForLogs() const override { return "sub-frame"; }

 private:
  std::vector<std::string>* const log_;
};

class ThrottlingClient : public ContentBrowserClient {
 public:
  std::vector<std::unique_ptr<NavigationThrottle>> CreateNavigationThrottles(
      NavigationHandle* navigation) override {
    std::vector<std::unique_ptr<NavigationThrottle>> throttles;
    throttles.push_back(std::make_unique<SubFrameThrottle>(navigation, &seen));
    return throttles;
  }
  std::vector<std::string> seen;
};

class WebContentsFramesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.CreateUniqueTempDir());
    ContentClientInitializer::SetBrowser(&content_, &client_);
    SetContentClient(&content_);
  }
  void TearDown() override { SetContentClient(nullptr); }

  std::string WriteFixture(const std::string& name,
                           const std::string& content) {
    NativePath path = temp_.GetPath().Append(name);
    EXPECT_TRUE(WriteFile(path, content));
    return "file://" + path.value();
  }

  std::unique_ptr<WebContents> NewContents() {
    WebContents::CreateParams params;
    params.network_loader_factory = environment_.GetNetworkLoaderFactory();
    return WebContents::Create(params);
  }

  static FrameTreeNode* Root(WebContents* contents) {
    return contents->GetPrimaryFrameTree();
  }

  test::BrowserTestEnvironment environment_;
  ScopedTempDir temp_;
  ThrottlingClient client_;
  ContentClient content_;
};

// A same-origin child: made in the page's renderer, in the tree under the
// main frame with its name, navigated as a sub-frame (no history entry),
// found by its ids; its load comes before its parent's.
TEST_F(WebContentsFramesTest, SameOriginChildLoadsBeforeItsParent) {
  WriteFixture("child.html",
               "<title>Child</title><script>"
               "addEventListener('load', () => console.log('child load'));"
               "</script><p>child");
  const std::string child_url = "file://" + temp_.GetPath().value() +
                                "/child.html";
  const std::string url = WriteFixture(
      "parent.html",
      "<title>Parent</title><iframe name=kid src=child.html></iframe>"
      "<script>addEventListener('load', () => console.log('parent load'));"
      "</script>");
  std::unique_ptr<WebContents> contents = NewContents();
  FrameLog log(contents.get());
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(url)));
  ASSERT_TRUE(log.WaitFor("load main " + url));

  EXPECT_LT(log.IndexOf("console child load"),
            log.IndexOf("console parent load"));
  EXPECT_LT(log.IndexOf("load sub " + child_url), log.IndexOf("load main " + url));
  EXPECT_TRUE(log.Has("start sub " + child_url));
  EXPECT_TRUE(log.Has("finish sub " + child_url + " committed=1"));
  EXPECT_EQ(client_.seen,
            std::vector<std::string>({"main " + url, "sub " + child_url}));

  FrameTreeNode* root = Root(contents.get());
  ASSERT_EQ(root->children().size(), 1u);
  FrameTreeNode* child = root->children()[0].get();
  EXPECT_EQ(child->parent(), root);
  EXPECT_EQ(child->depth(), 1);
  EXPECT_EQ(child->frame_name(), "kid");
  RenderFrameHostImpl* host = child->current_frame_host();
  ASSERT_TRUE(host);
  EXPECT_EQ(host->GetLastCommittedUrl().spec(), child_url);
  EXPECT_EQ(host->GetParent(), root->current_frame_host());
  EXPECT_THAT(root->current_frame_host()->GetChildren(), ElementsAre(host));
  // One renderer for the page's frames.
  EXPECT_EQ(host->GetProcessId(), root->current_frame_host()->GetProcessId());
  EXPECT_EQ(FindFrameHostByRoutingId(host->GetProcessId(), host->GetRoutingId()),
            host);
  EXPECT_EQ(FindFrameHostByGlobalToken(host->GetGlobalFrameToken()), host);
  EXPECT_EQ(contents->FindFrameByFrameTreeNodeId(child->GetId()), host);
  std::vector<RenderFrameHost*> walked;
  contents->ForEachRenderFrameHost(BindRepeating(
      [](std::vector<RenderFrameHost*>* out, RenderFrameHost* frame) {
        out->push_back(frame);
      },
      &walked));
  EXPECT_THAT(walked, ElementsAre(root->current_frame_host(), host));

  // The child's document adds no history entry and names not the page.
  EXPECT_EQ(contents->GetNavigationHistory().GetEntryCount(), 1);
  EXPECT_EQ(contents->GetTitle(), "Parent");
  EXPECT_FALSE(contents->IsLoading());
}

// Script sees the frames' relations: same-origin children (a loaded one
// and an about:blank one) are reached through contentDocument and
// contentWindow; a child of another origin (another loopback port) only
// through what a window of another origin may use, messages included.
TEST_F(WebContentsFramesTest, ScriptSeesFrameRelationsByOrigin) {
  test::LoopbackServer other_server;
  other_server.AddRoute("/other.html", Html(
      "<script>addEventListener('message', (e) => {"
      "  let doc; try { doc = parent.document; } catch (err) { doc = err.name; }"
      "  parent.postMessage('pong:' + e.data + ':' + doc + ':' +"
      "      (parent === top) + ':' + (frameElement === null), '*');"
      "});</script><p>other"));
  ASSERT_TRUE(other_server.Start());
  test::LoopbackServer server;
  server.AddRoute("/child.html", Html(
      "<title>Child</title><script>"
      "console.log('child sees ' + parent.document.title + ' ' +"
      "    (top === parent) + ' ' + (frameElement.id));"
      "</script><p>same"));
  server.AddRoute("/parent.html", Html(
      "<title>Parent</title>"
      "<iframe id=same name=kid src=/child.html></iframe>"
      "<iframe id=other src=" + other_server.UrlFor("/other.html") +
      "></iframe><iframe id=blank></iframe>"
      "<script>"
      "const [same, other, blank] = ['same', 'other', 'blank'].map("
      "    (id) => document.getElementById(id));"
      "addEventListener('message', (e) => console.log('got ' + e.data + ' ' +"
      "    (e.source === other.contentWindow)));"
      "addEventListener('load', () => {"
      "  const r = [frames.length, frames[0] === same.contentWindow,"
      "    frames[1] === other.contentWindow, window.frames === window,"
      "    same.contentWindow.parent === window,"
      "    same.contentWindow.top === window, parent === window,"
      "    top === window, frameElement === null,"
      "    same.contentDocument.title, same.contentWindow.name,"
      "    same.contentWindow.frameElement === same,"
      "    blank.contentDocument !== null,"
      "    blank.contentWindow.location.href,"
      "    other.contentDocument === null,"
      "    other.contentWindow.parent === window,"
      "    other.contentWindow.length];"
      "  try { other.contentWindow.document; r.push('read'); }"
      "  catch (e) { r.push(e.name); }"
      "  console.log('parent sees ' + r.join(','));"
      "  other.contentWindow.postMessage('ping', '*');"
      "});</script>"));
  ASSERT_TRUE(server.Start());
  std::unique_ptr<WebContents> contents = NewContents();
  FrameLog log(contents.get());
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(server.UrlFor("/parent.html"))));
  ASSERT_TRUE(log.WaitForPrefix("console got "))
      << ::testing::PrintToString(log.lines());
  EXPECT_TRUE(log.Has("console child sees Parent true same"));
  EXPECT_TRUE(log.Has("console parent sees 3,true,true,true,true,true,true,"
                      "true,true,Child,kid,true,true,about:blank,true,true,0,"
                      "SecurityError"))
      << ::testing::PrintToString(log.lines());
  EXPECT_TRUE(log.Has("console got pong:ping:SecurityError:true:true true"))
      << ::testing::PrintToString(log.lines());
  // All three children share the page's renderer.
  FrameTreeNode* root = Root(contents.get());
  ASSERT_EQ(root->children().size(), 3u);
  for (const auto& child : root->children()) {
    EXPECT_EQ(child->current_frame_host()->GetProcessId(),
              root->current_frame_host()->GetProcessId());
  }
}

// A child without src commits about:blank; children of children nest.
TEST_F(WebContentsFramesTest, BlankAndNestedChildrenCommit) {
  std::unique_ptr<WebContents> contents = NewContents();
  FrameLog log(contents.get());
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(
      "data:text/html,<iframe></iframe><iframe src='data:text/html,"
      "<iframe></iframe>'></iframe>#log-web-frames")));
  ASSERT_TRUE(log.WaitForPrefix("load main "));
  FrameTreeNode* root = Root(contents.get());
  ASSERT_EQ(root->children().size(), 2u);
  EXPECT_EQ(root->children()[0]->current_frame_host()->GetLastCommittedUrl().spec(),
            "about:blank");
  FrameTreeNode* second = root->children()[1].get();
  ASSERT_EQ(second->children().size(), 1u);
  FrameTreeNode* grandchild = second->children()[0].get();
  EXPECT_EQ(grandchild->depth(), 2);
  EXPECT_EQ(grandchild->root(), root);
  EXPECT_EQ(grandchild->current_frame_host()->GetLastCommittedUrl().spec(),
            "about:blank");
  EXPECT_EQ(root->SubtreeNodes().size(), 4u);
  // The renderer's frames relate the same way.
  ASSERT_TRUE(log.WaitForPrefix("console web frames "));
  EXPECT_TRUE(log.Has("console web frames 2 related"))
      << ::testing::PrintToString(log.lines());
  // Each frame's load was reported, the main frame's last.
  EXPECT_EQ(log.CountPrefix("load sub "), 3);
  int last_sub = -1;
  int main = -1;
  for (int i = 0; i < int(log.lines().size()); ++i) {
    if (log.lines()[i].rfind("load sub ", 0) == 0)
      last_sub = i;
    if (log.lines()[i].rfind("load main ", 0) == 0)
      main = i;
  }
  EXPECT_LT(last_sub, main);
}

// Removing the element takes the frame (and its children) out: unload runs
// in its document, watchers hear of each frame, and its ids find nothing.
TEST_F(WebContentsFramesTest, RemovingTheElementDetachesTheFrame) {
  std::unique_ptr<WebContents> contents = NewContents();
  FrameLog log(contents.get());
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(
      "data:text/html,<iframe src='data:text/html,<iframe></iframe><script>"
      "addEventListener(`unload`, () => console.log(`child unload`))"
      "</script>'></iframe>")));
  ASSERT_TRUE(log.WaitForPrefix("load main "));
  FrameTreeNode* root = Root(contents.get());
  ASSERT_EQ(root->SubtreeNodes().size(), 3u);
  RenderFrameHostImpl* child = root->children()[0]->current_frame_host();
  RenderFrameHostImpl* grandchild =
      root->children()[0]->children()[0]->current_frame_host();
  const int process = child->GetProcessId();
  const int child_id = child->GetRoutingId();
  const int grandchild_id = grandchild->GetRoutingId();
  const GlobalFrameToken token = child->GetGlobalFrameToken();

  contents->ExecuteScript(
      FrameScriptParams{0, "document.querySelector('iframe').remove(); "
                           "console.log('removed'); 1"},
      BindOnce([](FrameScriptResult) {}));
  ASSERT_TRUE(log.WaitUntil(
      [&] { return log.Has("console removed") && log.deleted.size() == 2; }));
  // Deepest first.
  EXPECT_EQ(log.deleted[0], grandchild);
  EXPECT_EQ(log.deleted[1], child);
  EXPECT_TRUE(root->children().empty());
  // The child's unload ran before it went.
  EXPECT_LT(log.IndexOf("console child unload"), log.IndexOf("deleted sub"));
  EXPECT_GE(log.IndexOf("console child unload"), 0);
  EXPECT_FALSE(FindFrameHostByRoutingId(process, child_id));
  EXPECT_FALSE(FindFrameHostByRoutingId(process, grandchild_id));
  EXPECT_FALSE(FindFrameHostByGlobalToken(token));
  EXPECT_TRUE(root->current_frame_host()->GetChildren().empty());
  EXPECT_FALSE(contents->IsCrashed());
}

// A new document in the parent takes the old document's frames out.
TEST_F(WebContentsFramesTest, ANewDocumentDropsTheOldDocumentsFrames) {
  std::unique_ptr<WebContents> contents = NewContents();
  FrameLog log(contents.get());
  const std::string first = "data:text/html,<iframe></iframe>";
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(first)));
  ASSERT_TRUE(log.WaitFor("load main " + first));
  ASSERT_EQ(Root(contents.get())->children().size(), 1u);
  const std::string second = "data:text/html,<p>no frames";
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(second)));
  ASSERT_TRUE(log.WaitFor("load main " + second));
  EXPECT_TRUE(Root(contents.get())->children().empty());
  EXPECT_EQ(log.deleted.size(), 1u);
}

// A sub-frame navigation a throttle cancels ends uncommitted, and the
// parent's load goes on without it.
TEST_F(WebContentsFramesTest, ACancelledChildLetsTheParentLoad) {
  std::unique_ptr<WebContents> contents = NewContents();
  FrameLog log(contents.get());
  const std::string url =
      "data:text/html,<iframe src=data:text/html,blocked></iframe>";
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(url)));
  ASSERT_TRUE(log.WaitForPrefix("load main "));
  EXPECT_TRUE(log.Has("finish sub data:text/html,blocked committed=0"));
  EXPECT_FALSE(log.Has("load sub data:text/html,blocked"));
  ASSERT_EQ(client_.seen.size(), 2u);
  EXPECT_EQ(client_.seen[1], "sub data:text/html,blocked");
}

// The main process makes no frame past the tree's limits; the page goes on
// without it.
TEST_F(WebContentsFramesTest, TheTreeStaysWithinItsLimits) {
  std::unique_ptr<WebContents> contents = NewContents();
  FrameLog log(contents.get());
  const int extra = 10;
  const std::string url =
      "data:text/html,<body><script>for (let i = 0; i < " +
      std::to_string(FrameTreeNode::kMaxFramesPerContents + extra) +
      "; i++) document.body.appendChild(document.createElement('iframe'));"
      "console.log('made');</script>";
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(url)));
  ASSERT_TRUE(log.WaitForPrefix("load main "));
  EXPECT_TRUE(log.Has("console made"));
  EXPECT_EQ(Root(contents.get())->SubtreeNodes().size(),
            size_t(FrameTreeNode::kMaxFramesPerContents));
  EXPECT_FALSE(contents->IsCrashed());
}

// An <iframe srcdoc> shows its text (srcdoc wins over src) as a document
// of its parent's origin, resolving against its parent's base URL (its
// script loads from there); each change of the attribute navigates it
// again.
TEST_F(WebContentsFramesTest, SrcdocChildrenShareTheirParentsOrigin) {
  test::LoopbackServer server;
  server.AddRoute("/dir/kid.js",
                  test::LoopbackRoute{
                      .headers = {{"Content-Type", "text/javascript"}},
                      .body = "console.log('kid.js ' + document.baseURI);"});
  server.AddRoute(
      "/dir/parent.html",
      Html("<title>Parent</title>"
           "<iframe id=f src=/ignored.html srcdoc=\"<title>Kid</title>"
           "<script src=kid.js></script><script>console.log('kid sees ' +"
           " parent.document.title + ' ' + location.href)</script><p>kid\">"
           "</iframe>"
           "<script>const f = document.getElementById('f');"
           "addEventListener('load', () => {"
           "  console.log('parent sees ' + f.contentDocument.title + ' ' +"
           "      f.contentDocument.querySelector('p').textContent + ' ' +"
           "      f.srcdoc.length + ' ' + f.src.endsWith('/ignored.html'));"
           "  addEventListener('message', (e) => {"
           "    console.log('got ' + e.data);"
           "    if (e.data === 'second') f.removeAttribute('srcdoc');"
           "  });"
           "  f.srcdoc = '<scr' + 'ipt>"
           "      parent.postMessage(document.title || \"second\", \"*\")"
           "      </scr' + 'ipt>';"
           "}, {once: true});</script>"));
  server.AddRoute("/ignored.html",
                  Html("<script>parent.postMessage('src', '*')</script>"));
  ASSERT_TRUE(server.Start());
  std::unique_ptr<WebContents> contents = NewContents();
  FrameLog log(contents.get());
  // The origins the child's documents committed with, as the main process
  // keeps them.
  struct Origins : WebContentsWatcher {
    void DidFinishNavigation(NavigationHandle* navigation) override {
      auto* request = static_cast<NavigationRequest*>(navigation);
      if (!navigation->IsInMainFrame() && navigation->HasCommitted()) {
        seen.push_back(
            static_cast<RenderFrameHostImpl*>(request->GetRenderFrameHost())
                ->GetLastCommittedOrigin());
      }
    }
    std::vector<std::string> seen;
  } origins;
  contents->AddWatcher(&origins);
  ASSERT_TRUE(
      contents->LoadUrl(CanonicalUrl(server.UrlFor("/dir/parent.html"))));
  // Without srcdoc the frame loads its src.
  ASSERT_TRUE(log.WaitFor("console got src"))
      << ::testing::PrintToString(log.lines());
  EXPECT_LT(log.IndexOf("console got second"),
            log.IndexOf("start sub " + server.UrlFor("/ignored.html")));
  EXPECT_TRUE(log.Has("console kid.js " + server.UrlFor("/dir/parent.html")))
      << ::testing::PrintToString(log.lines());
  EXPECT_TRUE(log.Has("console kid sees Parent about:srcdoc"))
      << ::testing::PrintToString(log.lines());
  EXPECT_TRUE(log.Has("console parent sees Kid kid 139 true"))
      << ::testing::PrintToString(log.lines());
  EXPECT_EQ(log.CountPrefix("start sub " + server.UrlFor("/ignored.html")), 1);
  EXPECT_EQ(log.CountPrefix("finish sub about:srcdoc committed=1"), 2);
  FrameTreeNode* root = Root(contents.get());
  ASSERT_EQ(root->children().size(), 1u);
  RenderFrameHostImpl* kid = root->children()[0]->current_frame_host();
  EXPECT_EQ(kid->GetLastCommittedUrl().spec(), server.UrlFor("/ignored.html"));
  const std::string parent_origin =
      root->current_frame_host()->GetLastCommittedOrigin();
  EXPECT_EQ(origins.seen, std::vector<std::string>(
                              {parent_origin, parent_origin, parent_origin}));
  contents->RemoveWatcher(&origins);
  EXPECT_EQ(contents->GetNavigationHistory().GetEntryCount(), 1);
}

// A srcdoc longer than the limit navigates nothing: the page hears why,
// and its load goes on.
TEST_F(WebContentsFramesTest, AnOversizedSrcdocIsNotShown) {
  const std::string url =
      WriteFixture("page.html",
                   "<body><script>const f = document.createElement('iframe');"
                   "f.srcdoc = 'x'.repeat(" +
                       std::to_string(kMaxSrcdocBytes + 1) +
                       ");"
                       "document.body.appendChild(f);</script>");
  std::unique_ptr<WebContents> contents = NewContents();
  FrameLog log(contents.get());
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(url)));
  ASSERT_TRUE(log.WaitFor("load main " + url))
      << ::testing::PrintToString(log.lines());
  EXPECT_TRUE(log.Has("console An iframe's srcdoc is longer than " +
                      std::to_string(kMaxSrcdocBytes) +
                      " bytes: the frame is not navigated."));
  EXPECT_EQ(log.CountPrefix("start sub "), 0);
  EXPECT_EQ(Root(contents.get())->children().size(), 1u);
  EXPECT_FALSE(contents->IsCrashed());
}

// Setting an <iframe>'s src (property or attribute) navigates its frame
// through the main process; a change of the fragment alone moves the
// child's document in place; removing src leaves the frame where it is.
TEST_F(WebContentsFramesTest, ChangingSrcNavigatesTheChild) {
  test::LoopbackServer server;
  server.AddRoute("/a.html",
                  Html("<script>parent.postMessage('a', '*')</script>"));
  server.AddRoute("/b.html",
                  Html("<script>addEventListener('hashchange', () =>"
                       " parent.postMessage('hash ' + location.hash, '*'));"
                       "parent.postMessage('b', '*')</script>"));
  server.AddRoute(
      "/parent.html",
      Html("<iframe id=f src=/a.html></iframe><script>"
           "const f = document.getElementById('f');"
           "addEventListener('message', (e) => {"
           "  console.log('got ' + e.data);"
           "  if (e.data === 'a') f.src = '/b.html';"
           "  else if (e.data === 'b') f.setAttribute('src', '/b.html#frag');"
           "  else if (e.data === 'hash #frag') {"
           "    f.removeAttribute('src');"
           "    f.src = '/a.html';"
           "  }"
           "});</script>"));
  ASSERT_TRUE(server.Start());
  const std::string a = server.UrlFor("/a.html");
  const std::string b = server.UrlFor("/b.html");
  std::unique_ptr<WebContents> contents = NewContents();
  FrameLog log(contents.get());
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(server.UrlFor("/parent.html"))));
  ASSERT_TRUE(log.WaitFor("console got hash #frag"))
      << ::testing::PrintToString(log.lines());
  ASSERT_TRUE(log.WaitUntil([&] {
    return log.CountPrefix("console got a") == 2;
  })) << ::testing::PrintToString(log.lines());
  EXPECT_LT(log.IndexOf("console got a"), log.IndexOf("start sub " + b));
  EXPECT_LT(log.IndexOf("start sub " + b),
            log.IndexOf("finish sub " + b + " committed=1"));
  EXPECT_LT(log.IndexOf("finish sub " + b + " committed=1"),
            log.IndexOf("console got b"));
  // The fragment's move is in place (the watchers hear it, nothing loads,
  // so no throttle runs); the removal starts nothing.
  EXPECT_TRUE(log.Has("finish sub " + b + "#frag committed=1"));
  EXPECT_EQ(client_.seen,
            std::vector<std::string>({"main " + server.UrlFor("/parent.html"),
                                      "sub " + a, "sub " + b, "sub " + a}));
  EXPECT_EQ(log.CountPrefix("start sub "), 4)
      << ::testing::PrintToString(log.lines());
  FrameTreeNode* root = Root(contents.get());
  ASSERT_EQ(root->children().size(), 1u);
  EXPECT_EQ(
      root->children()[0]->current_frame_host()->GetLastCommittedUrl().spec(),
      a);
  // The child's moves leave the page's entry alone.
  NavigationHistory& history = contents->GetNavigationHistory();
  EXPECT_EQ(history.GetEntryCount(), 1);
  EXPECT_EQ(history.GetLastCommittedEntry()->url().spec(),
            server.UrlFor("/parent.html"));
}

// An <iframe> inserted without src first commits about:blank; a src set
// right after (in the same task, or a later one before the window's load)
// starts a navigation the window's load waits for too, also when a third
// navigation replaces it. The child's document is slow: a window load that
// did not wait would come before it. A navigation replaced by one to the
// same URL cannot be told from it: the window's load still comes (perhaps
// before the last document's).
TEST_F(WebContentsFramesTest, TheWindowsLoadWaitsForANavigationAfterInsertion) {
  test::LoopbackServer server;
  test::LoopbackRoute child =
      Html("<script>addEventListener('load', () => console.log("
           "'child load ' + location.pathname));</script><p>child");
  child.slow_piece_bytes = child.body.size() / 2 + 1;
  child.slow_pause_ms = 700;
  server.AddRoute("/child.html", child);
  server.AddRoute("/other.html", child);
  // Holds the window's load until the later task has run.
  test::LoopbackRoute image{.headers = {{"Content-Type", "image/gif"}},
                            .body = "GIF89a"};
  image.slow_piece_bytes = 3;
  image.slow_pause_ms = 200;
  server.AddRoute("/slow.gif", image);
  const struct {
    const char* name;
    const char* script;
    const char* child_path;
    bool ordered = true;
  } kPages[] = {
      {"/same-task.html",
       "const f = document.createElement('iframe');"
       "document.body.appendChild(f);"
       "f.src = '/child.html';",
       "/child.html"},
      {"/later-task.html",
       "const f = document.createElement('iframe');"
       "document.body.appendChild(f);"
       "setTimeout(() => { f.src = '/child.html'; }, 0);",
       "/child.html"},
      {"/replaced.html",
       "const f = document.createElement('iframe');"
       "document.body.appendChild(f);"
       "f.src = '/child.html';"
       "setTimeout(() => { f.src = '/other.html'; }, 0);",
       "/other.html"},
      {"/same-url-twice.html",
       "const f = document.createElement('iframe');"
       "document.body.appendChild(f);"
       "f.src = '/child.html';"
       "setTimeout(() => { f.src = '/child.html'; }, 0);",
       "/child.html", false},
  };
  for (const auto& page : kPages) {
    server.AddRoute(
        page.name,
        Html(std::string("<body><img src=/slow.gif><script>"
                         "addEventListener('load', () => console.log("
                         "'parent load'));") +
             page.script + "</script>"));
  }
  ASSERT_TRUE(server.Start());
  for (const auto& page : kPages) {
    SCOPED_TRACE(page.name);
    std::unique_ptr<WebContents> contents = NewContents();
    FrameLog log(contents.get());
    ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(server.UrlFor(page.name))));
    ASSERT_TRUE(log.WaitFor("console parent load"))
        << ::testing::PrintToString(log.lines());
    if (!page.ordered)
      continue;
    const int child_load =
        log.IndexOf(std::string("console child load ") + page.child_path);
    EXPECT_NE(child_load, -1) << ::testing::PrintToString(log.lines());
    EXPECT_LT(child_load, log.IndexOf("console parent load"));
  }
}

// Forged child-frame messages end the renderer that sent them, and only
// that one.
TEST_F(WebContentsFramesTest, ForgedChildFrameMessagesEndOnlyThatRenderer) {
  std::unique_ptr<WebContents> honest = NewContents();
  FrameLog honest_log(honest.get());
  const std::string honest_url = "data:text/html,<iframe></iframe>";
  ASSERT_TRUE(honest->LoadUrl(CanonicalUrl(honest_url)));
  ASSERT_TRUE(honest_log.WaitForPrefix("load main "));
  const std::string killed =
      std::to_string(int(TerminationStatus::kKilledByHost));
  for (const char* forgery :
       {"child-of-another-frame", "child-name-too-long", "detach-not-a-child",
        "srcdoc-oversized", "srcdoc-with-other-url"}) {
    SCOPED_TRACE(forgery);
    std::unique_ptr<WebContents> forger = NewContents();
    FrameLog log(forger.get());
    ASSERT_TRUE(forger->LoadUrl(CanonicalUrl(
        std::string("data:text/html,<iframe></iframe>#forge-") + forgery)));
    ASSERT_TRUE(log.WaitForPrefix("gone "));
    EXPECT_TRUE(log.Has("gone " + killed));
    EXPECT_TRUE(forger->IsCrashed());
    // The page's frames went with their renderer.
    EXPECT_TRUE(Root(forger.get())->children().empty());
  }
  EXPECT_FALSE(honest->IsCrashed());
  EXPECT_EQ(Root(honest.get())->children().size(), 1u);
}

// A target names a frame the same way for a link, a form and window.open:
// _self the frame itself, _parent its parent (itself at the top), _top the
// top frame (keywords in any ASCII case), a name the frame of that name
// anywhere in the page. The page:
// top holds frames "one" (which holds "two") and "sib".
TEST_F(WebContentsFramesTest, TargetsNameTheFramesOfThePage) {
  struct Case {
    const char* kind;  // link, form or open
    const char* from;  // the frame acting: top, one or two
    const char* target;
    const char* lands;  // the frame the document loads in
  };
  const Case kCases[] = {
      {"link", "one", "_self", "one"},   {"link", "one", "_parent", "top"},
      {"link", "one", "_top", "top"},    {"link", "one", "sib", "sib"},
      {"link", "two", "_parent", "one"}, {"link", "two", "_top", "top"},
      {"link", "top", "_parent", "top"}, {"link", "two", "_PARENT", "one"},
      {"form", "two", "_parent", "one"}, {"form", "one", "_top", "top"},
      {"form", "two", "sib", "sib"},     {"open", "two", "_parent", "one"},
      {"open", "one", "_parent", "top"}, {"open", "two", "_top", "top"},
      {"open", "one", "sib", "sib"},     {"open", "two", "_PARENT", "one"},
      {"open", "one", "_Top", "top"},    {"open", "one", "_Self", "one"},
  };
  test::LoopbackServer server;
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const Case& c = kCases[i];
    const std::string dir = "/c" + std::to_string(i);
    const std::string landed = dir + "/landed";
    std::string act = "<script>window.act = () => {";
    if (std::string(c.kind) == "link") {
      act += "const a = document.createElement('a'); a.href = '" + landed +
             "'; a.setAttribute('target', '" + c.target +
             "'); document.documentElement.append(a); a.click();";
    } else if (std::string(c.kind) == "form") {
      act += "const f = document.createElement('form'); f.action = '" + landed +
             "'; f.setAttribute('target', '" + c.target +
             "'); document.documentElement.append(f); f.submit();";
    } else {
      act += "window.open('" + landed + "', '" + c.target + "');";
    }
    act += "};</script>";
    auto page = [&](const char* name, std::string body) {
      return Html((std::string(c.from) == name ? act : std::string()) + body);
    };
    server.AddRoute(
        dir + "/top",
        page("top", "<iframe name=one src=" + dir +
                        "/one></iframe><iframe name=sib src=" + dir +
                        "/sib></iframe><script>"
                        "addEventListener('load', () => ({top: window, "
                        "one: frames[0], two: frames[0].frames[0]})['" +
                        c.from + "'].act());</script>"));
    server.AddRoute(dir + "/one", page("one", "<iframe name=two src=" + dir +
                                                  "/two></iframe>"));
    server.AddRoute(dir + "/two", page("two", ""));
    server.AddRoute(dir + "/sib", page("sib", ""));
    server.AddRoute(landed, Html("<script>console.log('landed ' + "
                                 "(window.name || 'top'))</script>"));
  }
  ASSERT_TRUE(server.Start());
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const Case& c = kCases[i];
    SCOPED_TRACE(std::string(c.kind) + " from " + c.from + " to '" + c.target +
                 "'");
    std::unique_ptr<WebContents> contents = NewContents();
    FrameLog log(contents.get());
    ASSERT_TRUE(contents->LoadUrl(
        CanonicalUrl(server.UrlFor("/c" + std::to_string(i) + "/top"))));
    ASSERT_TRUE(log.WaitForPrefix("console landed "))
        << ::testing::PrintToString(log.lines());
    const auto first = std::find_if(
        log.lines().begin(), log.lines().end(), [](const std::string& line) {
          return line.rfind("console landed ", 0) == 0;
        });
    EXPECT_EQ(*first, "console landed " + std::string(c.lands))
        << ::testing::PrintToString(log.lines());
  }
}

// A sub-frame's location.reload() and history.go(0) load the frame's
// document again in the frame alone: the parent's document stays (its
// script state is kept), a URL with a fragment loads anew, a srcdoc frame
// shows its text again. The parent counts the child's loads.
TEST_F(WebContentsFramesTest, ASubFrameReloadsAlone) {
  struct Case {
    const char* frame;  // src, src#frag or srcdoc
    const char* reload;
  };
  const Case kCases[] = {
      {"src", "location.reload()"},      {"src", "history.go(0)"},
      {"src#frag", "location.reload()"}, {"srcdoc", "location.reload()"},
      {"srcdoc", "history.go(0)"},
  };
  test::LoopbackServer server;
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const Case& c = kCases[i];
    const std::string dir = "/c" + std::to_string(i);
    // Run in the child: the first time it reloads, the second it reports.
    const std::string child =
        std::string(
            "<script>parent.childLoads = (parent.childLoads || 0) + 1;"
            "if (parent.childLoads === 1) ") +
        c.reload +
        "; else console.log('again, parent ' + parent.seen);</script>";
    const std::string frame = c.frame;
    const std::string element =
        frame == "srcdoc"
            ? "<iframe srcdoc=\"" + child + "\"></iframe>"
            : "<iframe src=" + dir + "/child" +
                  (frame == "src#frag" ? "#frag" : "") + "></iframe>";
    server.AddRoute(dir + "/top",
                    Html("<script>var seen = 'kept';</script>" + element));
    server.AddRoute(dir + "/child", Html(child));
  }
  ASSERT_TRUE(server.Start());
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const Case& c = kCases[i];
    SCOPED_TRACE(std::string(c.frame) + " " + c.reload);
    std::unique_ptr<WebContents> contents = NewContents();
    FrameLog log(contents.get());
    ASSERT_TRUE(contents->LoadUrl(
        CanonicalUrl(server.UrlFor("/c" + std::to_string(i) + "/top"))));
    // Until the child reports, or the page itself loads again (then the
    // child would reload it over and over).
    ASSERT_TRUE(log.WaitUntil([&] {
      return log.CountPrefix("console again, parent ") > 0 ||
             log.CountPrefix("start main ") > 1;
    })) << ::testing::PrintToString(log.lines());
    EXPECT_TRUE(log.Has("console again, parent kept"))
        << ::testing::PrintToString(log.lines());
    EXPECT_EQ(log.CountPrefix("start main "), 1)
        << ::testing::PrintToString(log.lines());
  }
}

}  // namespace
}  // namespace engine
