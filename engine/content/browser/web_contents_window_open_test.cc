// Windows pages open, with real renderers: window.open asks the embedder,
// and a window with its opener shares the opener's renderer, starts with an
// initial empty document of the opener's origin that its first same-origin
// document reuses, and is scripted by its opener; a noopener window (or one
// the embedder gives no script access) runs in a renderer of its own and
// open() returns null. Windows post messages to each other, close
// themselves through the embedder, and a refused window is null.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/run_loop.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/render_process_host.h"
#include "engine/content/browser/render_widget_host.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/browser/web_contents_embedder_hooks.h"
#include "engine/content/common/input_event.h"
#include "engine/content/test/browser_test_environment.h"
#include "engine/net/test/loopback_server.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using test::WebContentsRecorder;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

test::LoopbackRoute Html(std::string body) {
  return test::LoopbackRoute{
      .headers = {{"Content-Type", "text/html; charset=utf-8"}},
      .body = std::move(body)};
}

// Keeps the windows pages open, each with a recorder, and logs what the
// pages ask: "decide <url> name=<name> features=<raw> gesture=<0|1>
// noopener=<0|1>", "close <n>", "activate <n>", "deactivate <n>" (n: the
// window's index, -1 for a contents the test made).
class RecordingHooks : public WebContentsEmbedderHooks {
 public:
  NewWindowDecision decision = NewWindowDecision::kAllow;
  std::vector<std::unique_ptr<WebContents>> windows;
  std::vector<std::unique_ptr<WebContentsRecorder>> recorders;
  std::vector<std::string> log;
  // The requests as decided, and the creation hooks in the order they ran
  // ("will-create", "created", "add"); neither goes to `log`.
  std::vector<NewWindowRequest> requests;
  std::vector<std::string> creation;

  // Waits until `done` answers true, re-asking after each hook call.
  [[nodiscard]] bool WaitUntil(const std::function<bool()>& done) {
    while (!done()) {
      RunLoop loop;
      wake_ = loop.QuitClosure();
      const bool woke = test::WaitFor(loop);
      wake_.Reset();
      if (!woke)
        return false;
    }
    return true;
  }
  [[nodiscard]] bool WaitForWindow(size_t index) {
    return WaitUntil([&] { return windows.size() > index; });
  }

  ~RecordingHooks() override {
    recorders.clear();
    windows.clear();
  }

 private:
  int IndexOf(WebContents* contents) const {
    for (size_t i = 0; i < windows.size(); ++i) {
      if (windows[i].get() == contents)
        return int(i);
    }
    return -1;
  }
  void Add(std::string line) {
    log.push_back(std::move(line));
    if (wake_)
      wake_.Run();
  }

  NewWindowDecision DecideNewWindow(WebContents* source,
                                    const NewWindowRequest& request) override {
    Add("decide " + request.target_url.spec() + " name=" + request.frame_name +
        " features=" + request.raw_features +
        " gesture=" + (request.user_gesture ? "1" : "0") +
        " noopener=" + (request.opener_suppressed ? "1" : "0"));
    requests.push_back(request);
    return decision;
  }
  void WillCreateNewContents(WebContents* source,
                             const NewWindowRequest& request) override {
    creation.push_back("will-create");
  }
  void WebContentsCreated(WebContents* source,
                          WebContents* new_contents,
                          const NewWindowRequest& request) override {
    creation.push_back(new_contents ? "created" : "created without contents");
  }
  void AddNewContents(WebContents* source,
                      std::unique_ptr<WebContents> new_contents,
                      const NewWindowRequest& request) override {
    creation.push_back("add");
    new_contents->SetEmbedderHooks(this);
    recorders.push_back(
        std::make_unique<WebContentsRecorder>(new_contents.get()));
    windows.push_back(std::move(new_contents));
    Add("add");
  }
  void CloseContents(WebContents* source) override {
    const int index = IndexOf(source);
    Add("close " + std::to_string(index));
    if (index < 0)
      return;
    // Not inside the contents' own call.
    SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, BindOnce(
                       [](RecordingHooks* hooks, int index) {
                         hooks->windows[size_t(index)].reset();
                         hooks->Add("destroyed " + std::to_string(index));
                       },
                       Unretained(this), index));
  }
  void ActivateContents(WebContents* source) override {
    Add("activate " + std::to_string(IndexOf(source)));
  }
  void DeactivateContents(WebContents* source) override {
    Add("deactivate " + std::to_string(IndexOf(source)));
  }

  RepeatingClosure wake_;
};

class WindowOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.AddRoute("/moved", Html("<title>Moved</title>"));
  }

  // The server's pages, started; an opener contents with the hooks.
  std::unique_ptr<WebContents> StartOpener(const std::string& path,
                                           bool with_hooks = true) {
    if (!started_) {
      EXPECT_TRUE(server_.Start());
      started_ = true;
    }
    WebContents::CreateParams params;
    params.network_loader_factory = environment_.GetNetworkLoaderFactory();
    EXPECT_TRUE(params.network_loader_factory);
    std::unique_ptr<WebContents> contents = WebContents::Create(params);
    if (with_hooks)
      contents->SetEmbedderHooks(&hooks_);
    recorder_ = std::make_unique<WebContentsRecorder>(contents.get());
    EXPECT_TRUE(contents->LoadUrl(CanonicalUrl(server_.UrlFor(path))));
    return contents;
  }

  test::BrowserTestEnvironment environment_;
  test::LoopbackServer server_;
  bool started_ = false;
  RecordingHooks hooks_;
  std::unique_ptr<WebContentsRecorder> recorder_;
};

// With its opener, a window shares its renderer, and each scripts the other:
// the opener sees the initial empty document at once, finds the window by
// name, and a load listener it puts on the initial window hears the first
// document's load (the window was reused).
TEST_F(WindowOpenTest, WithAnOpenerTheWindowsScriptEachOther) {
  server_.AddRoute(
      "/opener",
      Html("<title>Opener</title><script>"
           "var win = window.open('/popup', 'child', 'width=300');"
           "console.log('initial ' + win.document.URL + ' ' + win.name +"
           "            ' opener=' + (win.opener === window));"
           "console.log('by name ' + (window.open('', 'child') === win));"
           "console.log('own opener ' + window.opener + ' closed=' +"
           "            win.closed);"
           "win.addEventListener('load', function () {"
           "  console.log('popup loaded ' + win.document.title + ' ' +"
           "              win.document.URL.slice(-6));"
           "});"
           "</script>"));
  server_.AddRoute("/popup",
                   Html("<title>Popup</title><script>"
                        "console.log('popup sees ' + opener.document.title +"
                        "            ' ' + opener.opener + ' ' + name);"
                        "</script>"));
  std::unique_ptr<WebContents> opener = StartOpener("/opener");
  ASSERT_TRUE(recorder_->WaitForLine("console 1 popup loaded"));
  EXPECT_THAT(recorder_->ConsoleTexts(),
              ElementsAre("initial about:blank child opener=true",
                          "by name true", "own opener null closed=false",
                          "popup loaded Popup /popup"));
  ASSERT_EQ(hooks_.windows.size(), 1u);
  EXPECT_THAT(hooks_.log,
              ElementsAre("decide " + server_.UrlFor("/popup") +
                              " name=child features=width=300 gesture=0 "
                              "noopener=0",
                          "add"));
  WebContents* popup = hooks_.windows[0].get();
  WebContentsRecorder& popup_recorder = *hooks_.recorders[0];
  ASSERT_TRUE(popup_recorder.WaitForLine("load "));
  EXPECT_THAT(popup_recorder.ConsoleTexts(),
              ElementsAre("popup sees Opener null child"));
  EXPECT_EQ(popup->GetLastCommittedUrl().spec(), server_.UrlFor("/popup"));
  EXPECT_EQ(popup->GetRenderProcessHost(), opener->GetRenderProcessHost());
  EXPECT_EQ(popup->GetOpener(), opener->GetPrimaryMainFrame());
  EXPECT_TRUE(popup->WasOpenedByScript());
  EXPECT_FALSE(opener->WasOpenedByScript());
  EXPECT_EQ(opener->GetOpener(), nullptr);
}

// The initial empty document sends nothing; its main world is made when the
// opener takes the window, and a same-origin first document goes on in it
// (nothing released, nothing made again) while another origin's gets a new
// one.
// A window opened from a trusted click carries the user gesture to the
// embedder; one opened from a click script made does not.
TEST_F(WindowOpenTest, AClickGivesTheWindowItsUserGesture) {
  server_.AddRoute(
      "/clicks",
      Html("<title>Clicks</title><script>"
           "document.addEventListener('mousedown', (event) => {"
           "  window.open('/moved', event.isTrusted ? 'real' : 'made');"
           "});"
           "document.dispatchEvent(new MouseEvent('mousedown'));"
           "</script>"));
  std::unique_ptr<WebContents> opener = StartOpener("/clicks");
  ASSERT_TRUE(recorder_->WaitForLoadStop());
  ASSERT_TRUE(hooks_.WaitForWindow(0));
  MouseEvent down;
  down.type = InputEvent::kMouseDown;
  down.button = MouseEvent::kLeftButton;
  down.click_count = 1;
  ASSERT_TRUE(opener->GetRenderWidgetHost()->ForwardMouseEvent(down));
  ASSERT_TRUE(hooks_.WaitForWindow(1));
  const std::string moved = server_.UrlFor("/moved");
  EXPECT_THAT(hooks_.log,
              ::testing::Contains("decide " + moved +
                                  " name=made features= gesture=0 noopener=0"));
  EXPECT_THAT(hooks_.log,
              ::testing::Contains("decide " + moved +
                                  " name=real features= gesture=1 noopener=0"));
}

TEST_F(WindowOpenTest, TheFirstDocumentReusesTheInitialWindowOfItsOrigin) {
  test::LoopbackServer other;
  other.AddRoute("/popup", Html("<p>elsewhere"));
  ASSERT_TRUE(other.Start());
  server_.AddRoute("/popup", Html("<p>here"));
  const std::string cross = other.UrlFor("/popup");
  server_.AddRoute("/open-same", Html("<script>open('/popup')</script>"));
  server_.AddRoute("/open-cross",
                   Html("<script>open('" + cross + "')</script>"));
  ASSERT_TRUE(server_.Start());
  started_ = true;
  const std::string same = server_.UrlFor("/popup");
  struct Case {
    std::string opener_path;
    std::string url;
    std::vector<std::string> observer_log;
  };
  // clang-format off
  const Case kCases[] = {
      {"/open-same", same,
       {"DidCreateScriptContext 0", "InitialDocumentUrl " + same,
        "DidCommitNavigation", "DidClearWindowObject",
        "OnDocumentElementCreated"}},
      {"/open-cross", cross,
       {"DidCreateScriptContext 0", "InitialDocumentUrl " + cross,
        "WillReleaseScriptContext 0", "DidCommitNavigation",
        "DidClearWindowObject", "DidCreateScriptContext 0",
        "OnDocumentElementCreated"}},
  };
  // clang-format on
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const Case& c = kCases[i];
    SCOPED_TRACE(c.url);
    std::unique_ptr<WebContents> opener = StartOpener(c.opener_path);
    ASSERT_TRUE(hooks_.WaitForWindow(i));
    WebContentsRecorder& popup = *hooks_.recorders[i];
    ASSERT_TRUE(popup.WaitForObserverEntry("RunScriptsAtDocumentIdle"));
    const std::vector<std::string>& log = popup.observer_log();
    ASSERT_GE(log.size(), c.observer_log.size());
    EXPECT_EQ(std::vector<std::string>(log.begin(),
                                       log.begin() + c.observer_log.size()),
              c.observer_log);
    // The commit and loads follow as for any page.
    EXPECT_THAT(popup.log(), Contains("load " + c.url));
    EXPECT_EQ(hooks_.windows[i]->GetRenderProcessHost(),
              opener->GetRenderProcessHost());
  }
}

// A window that went to another origin stays its opener's (in the same
// renderer, behind the same window handle) but only posts, closes, focuses
// and navigates across the origins; anything else is a SecurityError.
TEST_F(WindowOpenTest, AcrossOriginsWindowsOnlyPostAndNavigate) {
  test::LoopbackServer other;
  other.AddRoute(
      "/popup",
      Html("<script>"
           "opener.postMessage('hello', '*');"
           "var blocked; try { opener.document; blocked = 'no'; }"
           "catch (e) { blocked = e.name; }"
           "console.log('popup reads ' + blocked + ' closed=' + opener.closed +"
           "            ' self=' + (opener.window === opener));"
           "onmessage = function (e) {"
           "  console.log('popup got ' + e.data + ' ' + (e.source === opener));"
           "  opener.location = e.origin + '/moved';"
           "};</script>"));
  ASSERT_TRUE(other.Start());
  server_.AddRoute(
      "/opener",
      Html("<script>var win = open('" + other.UrlFor("/popup") + "');"
           "addEventListener('message', function (e) {"
           "  var blocked; try { win.document; blocked = 'no'; }"
           "  catch (x) { blocked = x.name; }"
           "  console.log('opener got ' + e.data + ' reads ' + blocked +"
           "    ' closed=' + win.closed + ' source=' + (e.source === win));"
           "  win.postMessage('welcome', e.origin);"
           "});</script>"));
  std::unique_ptr<WebContents> opener = StartOpener("/opener");
  ASSERT_TRUE(recorder_->WaitForLine("load " + server_.UrlFor("/moved")));
  EXPECT_THAT(recorder_->ConsoleTexts(),
              ElementsAre("opener got hello reads SecurityError closed=false "
                          "source=true"));
  ASSERT_EQ(hooks_.recorders.size(), 1u);
  EXPECT_THAT(hooks_.recorders[0]->ConsoleTexts(),
              ElementsAre("popup reads SecurityError closed=false self=true",
                          "popup got welcome true"));
  EXPECT_EQ(hooks_.windows[0]->GetRenderProcessHost(),
            opener->GetRenderProcessHost());
}

// noopener, or the embedder's no-script-access answer: a renderer of its
// own, and open() returns null. Without noopener the window still has its
// opener, in the other renderer: it posts to it and navigates it through the
// main process, and sees it closed once the opener's contents goes.
TEST_F(WindowOpenTest, WithoutScriptAccessTheWindowRunsApart) {
  server_.AddRoute("/noopener",
                   Html("<script>console.log('noopener gives ' +"
                        "  window.open('/alone', 'lonely', 'noopener'))"
                        "</script>"));
  server_.AddRoute("/alone",
                   Html("<script>console.log('alone opener ' + opener +"
                        "                     ' ' + name)</script>"));
  std::unique_ptr<WebContents> opener = StartOpener("/noopener");
  ASSERT_TRUE(recorder_->WaitForLine("console 1 noopener gives"));
  EXPECT_THAT(recorder_->ConsoleTexts(), ElementsAre("noopener gives null"));
  ASSERT_TRUE(hooks_.WaitForWindow(0));
  ASSERT_TRUE(hooks_.recorders[0]->WaitForLine("load "));
  EXPECT_THAT(hooks_.recorders[0]->ConsoleTexts(),
              ElementsAre("alone opener null lonely"));
  EXPECT_THAT(hooks_.log[0], ::testing::EndsWith("noopener=1"));
  EXPECT_NE(hooks_.windows[0]->GetRenderProcessHost(),
            opener->GetRenderProcessHost());
  EXPECT_EQ(hooks_.windows[0]->GetOpener(), nullptr);

  // The embedder's answer instead: the opener stays the window's, remotely.
  hooks_.decision = NewWindowDecision::kAllowWithoutScriptAccess;
  server_.AddRoute(
      "/far-opener",
      Html("<script>console.log('no access gives ' + open('/far'));"
           "addEventListener('message', function (e) {"
           "  console.log('opener got ' + JSON.stringify(e.data) + ' ' +"
           "    (e.origin === location.origin) + ' closed=' + e.source.closed);"
           "  e.source.postMessage('ack', e.origin);"
           "});</script>"));
  server_.AddRoute(
      "/far",
      Html("<script>var o = opener;"
           "console.log('far opener closed=' + o.closed);"
           "o.postMessage({n: [1, 2], s: 'hi'}, '*');"
           "o.postMessage('not for you', 'http://other.invalid');"
           "try { o.postMessage(function () {}, '*'); }"
           "catch (e) { console.log('far clone ' + e.name); }"
           "onmessage = function (e) {"
           "  console.log('far got ' + e.data + ' ' + (e.source === o));"
           "  o.location = '/moved';"
           "};"
           "addEventListener('messageerror', function () {"
           "  console.log('later closed=' + o.closed + ' ' + opener);"
           "});</script>"));
  recorder_.reset();
  std::unique_ptr<WebContents> far_opener = StartOpener("/far-opener");
  ASSERT_TRUE(recorder_->WaitForLine("load " + server_.UrlFor("/moved")));
  EXPECT_THAT(recorder_->ConsoleTexts(),
              ElementsAre("no access gives null",
                          "opener got {\"n\":[1,2],\"s\":\"hi\"} true "
                          "closed=false"));
  ASSERT_TRUE(hooks_.WaitForWindow(1));
  WebContents* far = hooks_.windows[1].get();
  EXPECT_NE(far->GetRenderProcessHost(), far_opener->GetRenderProcessHost());
  EXPECT_EQ(far->GetOpener(), far_opener->GetPrimaryMainFrame());
  ASSERT_TRUE(hooks_.recorders[1]->WaitForLine("load "));

  // The opener goes: the window hears it (a message that does not decode
  // wakes its script up).
  recorder_.reset();
  far_opener.reset();
  static_cast<RenderFrameHostImpl*>(far->GetPrimaryMainFrame())
      ->DeliverMessage(DeliveredMessageRecord{{}, "null", "*"});
  ASSERT_TRUE(hooks_.recorders[1]->WaitForLine("console 1 later"));
  EXPECT_THAT(hooks_.recorders[1]->ConsoleTexts(),
              ElementsAre("far opener closed=false", "far clone DataCloneError",
                          "far got ack true", "later closed=true null"));
}

// The opener reaches a window it opened in another renderer through the
// source of the window's messages: it navigates it and closes it (through
// the window's embedder), and then reads it closed.
TEST_F(WindowOpenTest, AnOpenerReachesItsWindowInAnotherRenderer) {
  hooks_.decision = NewWindowDecision::kAllowWithoutScriptAccess;
  server_.AddRoute(
      "/opener",
      Html("<script>open('/far'); var far = null; var wakes = 0;"
           "addEventListener('message', function (e) {"
           "  far = e.source;"
           "  console.log('got ' + e.data + ' same=' + (far === e.source));"
           "  far.location = '/moved';"
           "});"
           "addEventListener('messageerror', function () {"
           "  if (wakes++ === 0) {"
           "    far.close();"
           "    console.log('asked to close, closed=' + far.closed);"
           "  } else {"
           "    console.log('later closed=' + far.closed);"
           "  }"
           "});</script>"));
  server_.AddRoute("/far", Html("<script>opener.postMessage('hi', '*')"
                                "</script>"));
  std::unique_ptr<WebContents> opener = StartOpener("/opener");
  ASSERT_TRUE(hooks_.WaitForWindow(0));
  ASSERT_TRUE(hooks_.recorders[0]->WaitForLine("load " +
                                               server_.UrlFor("/moved")));
  auto* opener_frame =
      static_cast<RenderFrameHostImpl*>(opener->GetPrimaryMainFrame());
  opener_frame->DeliverMessage(DeliveredMessageRecord{{}, "null", "*"});
  ASSERT_TRUE(hooks_.WaitUntil([&] {
    return std::find(hooks_.log.begin(), hooks_.log.end(), "destroyed 0") !=
           hooks_.log.end();
  }));
  EXPECT_THAT(hooks_.log, Contains("close 0"));
  opener_frame->DeliverMessage(DeliveredMessageRecord{{}, "null", "*"});
  ASSERT_TRUE(recorder_->WaitForLine("console 1 later"));
  EXPECT_THAT(recorder_->ConsoleTexts(),
              ElementsAre("got hi same=true", "asked to close, closed=false",
                          "later closed=true"));
}

// Messages go both ways as structured clones with the sender's origin and
// window, array buffers moving when listed; a target origin that does not
// match drops them, a bad one throws, and what cannot be cloned or moved
// throws DataCloneError.
TEST_F(WindowOpenTest, WindowsPostMessagesToEachOther) {
  server_.AddRoute(
      "/opener",
      Html("<script>var win = open('/popup');"
           "addEventListener('message', function (e) {"
           "  console.log('opener got ' + JSON.stringify(e.data) + ' ' +"
           "    (e.origin === location.origin) + ' ' + (e.source === win) +"
           "    ' ' + e.isTrusted + ' ' + e.type + ' ' +"
           "    (e instanceof MessageEvent));"
           "  var b = new Uint8Array([7, 8, 9]).buffer;"
           "  e.source.postMessage({back: [true], b: b}, location.origin, [b]);"
           "  console.log('moved ' + b.byteLength);"
           "  try { e.source.postMessage(b, '*', [b]); }"
           "  catch (x) { console.log('again ' + x.name); }"
           "});"
           "try { win.postMessage(1, '*', [{}]); }"
           "catch (e) { console.log('object ' + e.name); }"
           "var m = new MessageEvent('message', {data: [5], origin: 'x'});"
           "console.log('made ' + m.data[0] + ' ' + m.origin + ' ' +"
           "  m.lastEventId.length + ' ' + m.source + ' ' + m.isTrusted + ' ' +"
           "  (m instanceof Event));"
           "try { win.postMessage(function () {}, '*'); }"
           "catch (e) { console.log('clone ' + e.name); }"
           "try { win.postMessage(1, 'not an origin'); }"
           "catch (e) { console.log('origin ' + e.name); }"
           "try { win.postMessage(); }"
           "catch (e) { console.log('none ' + e.name); }"
           "win.postMessage('to the blank window', 'http://other.invalid');"
           "</script>"));
  server_.AddRoute(
      "/popup",
      Html("<script>onmessage = function (e) {"
           "  console.log('popup got ' + JSON.stringify(e.data.back) + ' ' +"
           "    new Uint8Array(e.data.b).join() + ' ' +"
           "    (e.origin === location.origin) + ' ' + (e.source === opener));"
           "};"
           "opener.postMessage({hello: 'opener', list: [1, 2, 3]}, {"
           "  targetOrigin: '/'});"
           "</script>"));
  std::unique_ptr<WebContents> opener = StartOpener("/opener");
  ASSERT_TRUE(hooks_.WaitForWindow(0));
  ASSERT_TRUE(hooks_.recorders[0]->WaitForLine("console 1 popup got"));
  EXPECT_THAT(hooks_.recorders[0]->ConsoleTexts(),
              ElementsAre("popup got [true] 7,8,9 true true"));
  EXPECT_THAT(recorder_->ConsoleTexts(),
              ElementsAre("object DataCloneError", "made 5 x 0 null false true",
                          "clone DataCloneError", "origin SyntaxError",
                          "none TypeError",
                          "opener got {\"hello\":\"opener\",\"list\":[1,2,3]} "
                          "true true true message true",
                          "moved 0", "again DataCloneError"));
}

// A window opened by script closes itself through the embedder (and reads
// closed at once); focus and blur ask the embedder; a window script did not
// open is not closed.
TEST_F(WindowOpenTest, AScriptOpenedWindowClosesItself) {
  server_.AddRoute(
      "/opener",
      Html("<script>var win = open('/popup');"
           "addEventListener('message', function (e) {"
           "  console.log('popup said ' + e.data + ' closed=' + win.closed);"
           "});"
           "addEventListener('messageerror', function () {"
           "  console.log('later closed=' + win.closed);"
           "});"
           "window.close();"
           "console.log('opener closed=' + window.closed);"
           "</script>"));
  server_.AddRoute("/popup",
                   Html("<script>focus(); blur();"
                        "opener.postMessage('bye', '*');"
                        "close();"
                        "console.log('popup closed=' + closed);</script>"));
  std::unique_ptr<WebContents> opener = StartOpener("/opener");
  ASSERT_TRUE(hooks_.WaitUntil([&] {
    return std::find(hooks_.log.begin(), hooks_.log.end(), "destroyed 0") !=
           hooks_.log.end();
  }));
  EXPECT_THAT(hooks_.log, ElementsAre(::testing::StartsWith("decide "), "add",
                                      "activate 0", "deactivate 0", "close 0",
                                      "destroyed 0"));
  ASSERT_TRUE(recorder_->WaitForLine("console 1 popup said"));
  // The page is gone from its renderer too.
  static_cast<RenderFrameHostImpl*>(opener->GetPrimaryMainFrame())
      ->DeliverMessage(DeliveredMessageRecord{{}, "null", "*"});
  ASSERT_TRUE(recorder_->WaitForLine("console 1 later"));
  EXPECT_THAT(recorder_->ConsoleTexts(),
              ElementsAre("Scripts may close only the windows that were "
                          "opened by them.",
                          "opener closed=false", "popup said bye closed=true",
                          "later closed=true"));
  EXPECT_FALSE(opener->IsCrashed());
  ASSERT_TRUE(opener->GetRenderProcessHost());
  EXPECT_TRUE(opener->GetRenderProcessHost()->IsAlive());
}

// An embedder that keeps nothing: the window opens and is closed at once.
TEST_F(WindowOpenTest, AWindowNobodyKeepsIsClosed) {
  WebContentsEmbedderHooks keep_nothing;
  server_.AddRoute("/opener",
                   Html("<script>var w = open('/moved');"
                        "console.log('opened closed=' + w.closed);"
                        "addEventListener('messageerror', function () {"
                        "  console.log('later closed=' + w.closed);"
                        "});</script>"));
  std::unique_ptr<WebContents> opener = StartOpener("/opener", false);
  opener->SetEmbedderHooks(&keep_nothing);
  ASSERT_TRUE(recorder_->WaitForLoadStop());
  static_cast<RenderFrameHostImpl*>(opener->GetPrimaryMainFrame())
      ->DeliverMessage(DeliveredMessageRecord{{}, "null", "*"});
  ASSERT_TRUE(recorder_->WaitForLine("console 1 later"));
  EXPECT_THAT(recorder_->ConsoleTexts(),
              ElementsAre("opened closed=false", "later closed=true"));
  EXPECT_TRUE(opener->GetRenderProcessHost()->IsAlive());
}

// A window the embedder refuses, or that no embedder would keep, is null.
TEST_F(WindowOpenTest, ARefusedWindowIsNull) {
  server_.AddRoute("/opener",
                   Html("<script>var w = open('/moved');"
                        "console.log('refused gives ' + w)</script>"));
  for (bool with_hooks : {true, false}) {
    SCOPED_TRACE(with_hooks);
    hooks_.decision = NewWindowDecision::kRefuse;
    std::unique_ptr<WebContents> opener = StartOpener("/opener", with_hooks);
    ASSERT_TRUE(recorder_->WaitForLoadStop());
    EXPECT_THAT(recorder_->ConsoleTexts(), ElementsAre("refused gives null"));
    EXPECT_TRUE(hooks_.windows.empty());
  }
  EXPECT_EQ(hooks_.log.size(), 1u) << "only the contents with hooks asked";
}

// The features text decides the disposition and the asked-for bounds; the
// embedder hears of the window before its contents is made, once made, and
// when handed over, in that order.
TEST_F(WindowOpenTest, FeaturesPlaceTheWindowAndTheHooksRunInOrder) {
  struct Case {
    const char* features;
    WindowOpenDisposition disposition;
    Rect rect;
  };
  const Case cases[] = {
      {"", WindowOpenDisposition::kNewForegroundPage, Rect()},
      {"noopener", WindowOpenDisposition::kNewForegroundPage, Rect()},
      {"left=10,top=20,width=300,height=200", WindowOpenDisposition::kNewPopup,
       Rect(10, 20, 300, 200)},
      {" WIDTH = 50  screenX=-5 innerHeight=7px",
       WindowOpenDisposition::kNewPopup, Rect(-5, 0, 50, 7)},
      {"width=-40", WindowOpenDisposition::kNewPopup, Rect()},
      {"popup", WindowOpenDisposition::kNewPopup, Rect()},
      {"popup=0,resizable", WindowOpenDisposition::kNewForegroundPage, Rect()},
  };
  std::string script = "<script>";
  for (const Case& c : cases)
    script += std::string("open('/moved', '', '") + c.features + "');";
  server_.AddRoute("/opener", Html(script + "</script>"));
  std::unique_ptr<WebContents> opener = StartOpener("/opener");
  ASSERT_TRUE(hooks_.WaitForWindow(std::size(cases) - 1));
  ASSERT_EQ(hooks_.requests.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].features);
    EXPECT_EQ(hooks_.requests[i].disposition, cases[i].disposition);
    EXPECT_EQ(hooks_.requests[i].initial_rect, cases[i].rect);
  }
  std::vector<std::string> expected;
  for (size_t i = 0; i < std::size(cases); ++i)
    expected.insert(expected.end(), {"will-create", "created", "add"});
  EXPECT_EQ(hooks_.creation, expected);
}

}  // namespace
}  // namespace engine
