// Script the main process runs in pages (in the page's world and in
// isolated ones, with values, errors and awaited promises), the order in
// which a frame's observers hear of worlds and documents, frozen loaders,
// calls held until a frame is ready, and a renderer that answers a script
// it was never given. Real renderer processes throughout.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/file_util.h"
#include "engine/base/run_loop.h"
#include "engine/base/scoped_temp_dir.h"
#include "engine/content/browser/content_test_api.h"
#include "engine/content/browser/render_frame_host.h"
#include "engine/content/browser/render_process_host.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/common/url_origin.h"
#include "engine/content/test/browser_test_environment.h"
#include "engine/content/test/page_files_test.h"
#include "engine/content/test/child_process_test_environment.h"
#include "engine/content/test/renderer_test_client.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using test::RendererTestClient;
using test::WebContentsRecorder;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Reads the script values a page hands back (the clone envelope, then the
// value serialiser's primitives, strings, plain objects and dense arrays)
// as compact text: 2, "text", {a:1,b:[true,null]}, undefined. Anything else
// reads as "?".
class CloneReader {
 public:
  explicit CloneReader(const StructuredCloneMessage& message)
      : data_(message.data()), size_(message.size()) {}

  std::string Read() {
    if (!Byte(0xFF) || !Varint(nullptr))  // envelope
      return "?envelope";
    if (!Byte(0xFF) || !Varint(nullptr))  // serialiser header
      return "?header";
    std::string text = Value();
    return at_ == size_ ? text : "?trailing";
  }

 private:
  bool Byte(uint8_t expected) {
    if (at_ >= size_ || data_[at_] != expected)
      return false;
    ++at_;
    return true;
  }
  bool Varint(uint64_t* out) {
    uint64_t value = 0;
    for (int shift = 0; at_ < size_ && shift < 64; shift += 7) {
      uint8_t b = data_[at_++];
      value |= uint64_t(b & 0x7F) << shift;
      if (!(b & 0x80)) {
        if (out)
          *out = value;
        return true;
      }
    }
    return false;
  }
  std::string Value() {
    while (at_ < size_ && data_[at_] == 0)
      ++at_;  // padding
    if (at_ >= size_)
      return "?end";
    uint8_t tag = data_[at_++];
    uint64_t n = 0;
    switch (tag) {
      case '_':
        return "undefined";
      case '0':
        return "null";
      case 'T':
        return "true";
      case 'F':
        return "false";
      case 'I':
        if (!Varint(&n))
          return "?";
        return std::to_string(int64_t(n >> 1) ^ -int64_t(n & 1));
      case 'N': {
        double d = 0;
        if (at_ + 8 > size_)
          return "?";
        std::memcpy(&d, data_ + at_, 8);
        at_ += 8;
        std::string text = std::to_string(d);
        return text;
      }
      case '"':
        if (!Varint(&n) || at_ + n > size_)
          return "?";
        at_ += n;
        return "\"" +
               std::string(reinterpret_cast<const char*>(data_ + at_ - n), n) +
               "\"";
      case 'o': {
        std::string text = "{";
        bool first = true;
        while (at_ < size_ && data_[at_] != '{') {
          std::string key = Value();
          if (key.size() >= 2 && key.front() == '"')
            key = key.substr(1, key.size() - 2);
          text += (first ? "" : ",") + key + ":" + Value();
          first = false;
        }
        if (!Byte('{') || !Varint(nullptr))
          return "?";
        return text + "}";
      }
      case 'A': {
        if (!Varint(&n))
          return "?";
        std::string text = "[";
        for (uint64_t i = 0; i < n; ++i)
          text += (i ? "," : "") + Value();
        if (!Byte('$') || !Varint(nullptr) || !Varint(nullptr))
          return "?";
        return text + "]";
      }
      default:
        return "?";
    }
  }

  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Takes one script's answer and waits for it on its callback.
class ScriptWaiter {
 public:
  FrameScriptCallback Callback() {
    return BindOnce(&ScriptWaiter::Take, Unretained(this));
  }
  bool has_result() const { return result_.has_value(); }
  // The answer; nullopt at the deadline.
  const std::optional<FrameScriptResult>& Wait() {
    while (!result_) {
      RunLoop loop;
      quit_ = loop.QuitClosure();
      if (!test::WaitFor(loop))
        break;
    }
    quit_.Reset();
    return result_;
  }
  // The value read as text, or "error: <text>".
  std::string Text() {
    if (!Wait())
      return "(no answer)";
    if (!result_->succeeded)
      return "error: " + result_->error;
    if (result_->value.size() == 0)
      return "(no value)";
    return CloneReader(result_->value).Read();
  }

 private:
  void Take(FrameScriptResult result) {
    result_ = std::move(result);
    if (quit_)
      quit_.Run();
  }

  std::optional<FrameScriptResult> result_;
  RepeatingClosure quit_;
};

class WebContentsScriptTest : public test::PageFilesTest {
 protected:
  void SetUp() override {
    PageFilesTest::SetUp();
    ContentTestApi::SetChildTestControl(true);
  }

  std::unique_ptr<WebContents> NewContents() {
    return WebContents::Create(WebContents::CreateParams());
  }

  // Runs `source` in `world` and waits for the answer: the value read as
  // text, or "error: <text>".
  static std::string Run(WebContents* contents,
                         const std::string& source,
                         int world = 0) {
    ScriptWaiter waiter;
    contents->ExecuteScript(FrameScriptParams{world, source, true, false},
                            waiter.Callback());
    return waiter.Text();
  }

  test::BrowserTestEnvironment environment_;
};

}  // namespace

TEST_F(WebContentsScriptTest, IsolatedWorldsSeeTheDocumentButNotPageGlobals) {
  std::unique_ptr<WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  const std::string url =
      WriteFixture("page.html",
                   "<p id=p>hello</p><script>var pageGlobal = 42;"
                   "window.pageObject = {n: 1};</script>");
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(url)));
  ASSERT_TRUE(recorder.WaitForLoadStop());
  struct Case {
    int world;
    const char* source;
    const char* expected;
  };
  // clang-format off
  const Case kCases[] = {
      {0, "pageGlobal", "42"},
      {7, "document.getElementById('p').textContent", "\"hello\""},
      {7, "typeof pageGlobal + ' ' + typeof pageObject",
          "\"undefined undefined\""},
      {7, "window.isolatedGlobal = 'mine';"
          "document.body.appendChild(document.createElement('em')); 'added'",
          "\"added\""},
      // The page sees the isolated world's node, not its global.
      {0, "typeof isolatedGlobal + ' ' + document.querySelectorAll('em').length",
          "\"undefined 1\""},
      // A world keeps its global across its scripts; another has its own.
      {7, "isolatedGlobal", "\"mine\""},
      {8, "typeof isolatedGlobal", "\"undefined\""},
  };
  // clang-format on
  for (const Case& c : kCases)
    EXPECT_EQ(Run(contents.get(), c.source, c.world), c.expected) << c.source;

  RendererTestClient renderer(contents->GetPrimaryMainFrame());
  std::optional<TestFrameSnapshotRecord> snapshot = renderer.GetSnapshot();
  ASSERT_TRUE(snapshot);
  EXPECT_THAT(snapshot->html, HasSubstr("<em></em>"));
  std::vector<int> worlds;
  for (const TestWorldWrappersRecord& world : snapshot->worlds) {
    worlds.push_back(world.world_id);
    // World 7 wrapped the paragraph, the body and its new element.
    if (world.world_id == 7) {
      EXPECT_GE(world.wrapper_count, 3u);
    }
  }
  EXPECT_THAT(worlds, ElementsAre(0, 7, 8));
  // The embedder's view of the frame matches the main process's.
  RenderFrameHost* frame = contents->GetPrimaryMainFrame();
  EXPECT_EQ(snapshot->frame_token_high, frame->GetGlobalFrameToken().high);
  EXPECT_EQ(snapshot->frame_token_low, frame->GetGlobalFrameToken().low);
  EXPECT_EQ(snapshot->security_origin,
            UrlOrigin::Create(CanonicalUrl(url)).Serialize());
  EXPECT_FALSE(snapshot->initial_empty_document);
  EXPECT_TRUE(snapshot->contexts_know_their_frame);
}

TEST_F(WebContentsScriptTest, ResultsErrorsAndPromises) {
  std::unique_ptr<WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl("data:text/html,<p>values")));
  ASSERT_TRUE(recorder.WaitForLoadStop());
  struct Case {
    const char* source;
    const char* expected;
  };
  // clang-format off
  const Case kCases[] = {
      {"1 + 1", "2"},
      {"'text'", "\"text\""},
      {"({a: 1, b: [true, null]})", "{a:1,b:[true,null]}"},
      {"undefined", "undefined"},
      {"document.querySelector('p').textContent", "\"values\""},
      // A returned promise is awaited.
      {"Promise.resolve('later')", "\"later\""},
      {"throw new Error('boom')", "error: Error: boom"},
      {"Promise.reject(new TypeError('no'))", "error: TypeError: no"},
      {"(", "error: SyntaxError: Unexpected end of input"},
      {"throw 7", "error: 7"},
  };
  // clang-format on
  for (const Case& c : kCases)
    EXPECT_EQ(Run(contents.get(), c.source), c.expected) << c.source;
  // Values that cannot be cloned are errors, not silent nothings.
  for (const char* source : {"() => 1", "document.body"})
    EXPECT_THAT(Run(contents.get(), source), HasSubstr("could not be cloned"))
        << source;

  // Without a wanted result the script still runs and succeeds.
  ScriptWaiter no_value;
  contents->ExecuteScript(
      FrameScriptParams{0, "window.ran = true; ({x: 1})", false, false},
      no_value.Callback());
  EXPECT_EQ(no_value.Text(), "(no value)");
  EXPECT_EQ(Run(contents.get(), "window.ran"), "true");

  // A promise settled by a later script: the first answer waits for it.
  ScriptWaiter awaited;
  contents->ExecuteScript(
      FrameScriptParams{0, "new Promise(r => { window.settle = r; })", true,
                        false},
      awaited.Callback());
  EXPECT_EQ(Run(contents.get(), "settle('settled'); 'second'"), "\"second\"");
  EXPECT_EQ(awaited.Text(), "\"settled\"");

  // A user gesture gives the frame transient activation.
  RendererTestClient renderer(contents->GetPrimaryMainFrame());
  std::optional<TestFrameSnapshotRecord> before = renderer.GetSnapshot();
  ASSERT_TRUE(before);
  EXPECT_FALSE(before->has_transient_user_activation);
  ScriptWaiter gesture;
  contents->ExecuteScript(FrameScriptParams{0, "1", true, true},
                          gesture.Callback());
  EXPECT_EQ(gesture.Text(), "1");
  std::optional<TestFrameSnapshotRecord> after = renderer.GetSnapshot();
  ASSERT_TRUE(after);
  EXPECT_TRUE(after->has_transient_user_activation);

  // Bad worlds and pageless contents answer with an error.
  EXPECT_EQ(Run(contents.get(), "1", -1), "error: there is no world -1");
  WebContents pageless;
  EXPECT_EQ(Run(&pageless, "1"), "error: the contents has no page");
}

// A script whose document or renderer goes before it finished is answered
// with an error: no caller waits for ever.
TEST_F(WebContentsScriptTest, UnfinishedScriptsAreAnsweredWhenTheirPageGoes) {
  std::unique_ptr<WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl("data:text/html,<p>one")));
  ASSERT_TRUE(recorder.WaitForLoadStop());
  ScriptWaiter replaced;
  contents->ExecuteScript(FrameScriptParams{3, "new Promise(() => {})"},
                          replaced.Callback());
  recorder.Clear();
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl("data:text/html,<p>two")));
  ASSERT_TRUE(recorder.WaitForLoadStop());
  EXPECT_EQ(replaced.Text(),
            "error: the document went away before the script ran");

  ScriptWaiter killed;
  contents->ExecuteScript(FrameScriptParams{0, "new Promise(() => {})"},
                          killed.Callback());
  // The call is in the renderer once a later one was answered.
  EXPECT_EQ(Run(contents.get(), "2"), "2");
  ASSERT_TRUE(contents->GetRenderProcessHost()->Kill());
  EXPECT_THAT(killed.Text(), HasSubstr("went away before the script finished"));
}

// What a frame's observers hear, with nesting depth (1: sent by the frame
// itself; one more per notification it is sent within).
TEST_F(WebContentsScriptTest, NotificationOrderPerDocument) {
  // clang-format off
  const std::vector<std::string> kLoading = {
      "1 OnDocumentElementCreated",
      "1 DidFinishDocument",
      "1 DidMeaningfulLayout 0",
      "1 DidMeaningfulLayout 1",
      "1 DidFinishLoad",
      "1 DidMeaningfulLayout 2",
  };
  // clang-format on
  auto with_loading = [&](std::vector<std::string> lines) {
    lines.insert(lines.end(), kLoading.begin(), kLoading.end());
    return lines;
  };
  const std::string page = WriteFixture("page.html", "<p>text</p>");

  // A plain page.
  std::unique_ptr<WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(page)));
  ASSERT_TRUE(recorder.WaitForObserverEntry("RunScriptsAtDocumentIdle"));
  RendererTestClient renderer(contents->GetPrimaryMainFrame());
  // clang-format off
  EXPECT_THAT(renderer.GetNotifications(), ElementsAreArray(with_loading({
      "1 DidCommitNavigation",
      "1 DidClearWindowObject",
      "1 DidCreateScriptContext 0",
  })));
  // clang-format on

  // A context-isolated page: the main world's context is forced while the
  // window is cleared, and its creation makes world 999's.
  const std::vector<std::string> kIsolatedSetUp = {
      "1 DidCommitNavigation",
      "1 DidClearWindowObject",
      "2 DidCreateScriptContext 0",
      "3 DidCreateScriptContext 999",
  };
  renderer.ClearNotifications();
  recorder.Clear();
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(page + "#isolated")));
  ASSERT_TRUE(recorder.WaitForObserverEntry("RunScriptsAtDocumentIdle"));
  std::vector<std::string> isolated = {"1 WillReleaseScriptContext 0"};
  for (const std::string& line : with_loading(kIsolatedSetUp))
    isolated.push_back(line);
  EXPECT_THAT(renderer.GetNotifications(), ElementsAreArray(isolated));

  // Its reload releases both worlds' contexts, world 0 first.
  renderer.ClearNotifications();
  recorder.Clear();
  ASSERT_TRUE(contents->Reload());
  ASSERT_TRUE(recorder.WaitForObserverEntry("RunScriptsAtDocumentIdle"));
  std::vector<std::string> reload = {"1 WillReleaseScriptContext 0",
                                     "1 WillReleaseScriptContext 999"};
  for (const std::string& line : with_loading(kIsolatedSetUp))
    reload.push_back(line);
  EXPECT_THAT(renderer.GetNotifications(), ElementsAreArray(reload));
  std::optional<TestFrameSnapshotRecord> snapshot = renderer.GetSnapshot();
  ASSERT_TRUE(snapshot);
  ASSERT_EQ(snapshot->worlds.size(), 2u);
  EXPECT_EQ(snapshot->worlds[1].world_id, 999);

  // A swap to another site: the new renderer's frame starts afresh.
  recorder.Clear();
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl("data:text/html,<p>elsewhere")));
  ASSERT_TRUE(recorder.WaitForObserverEntry("RunScriptsAtDocumentIdle"));
  ASSERT_TRUE(recorder.Has("host-changed"));
  RendererTestClient swapped(contents->GetPrimaryMainFrame());
  // clang-format off
  EXPECT_THAT(swapped.GetNotifications(), ElementsAreArray(with_loading({
      "1 DidCommitNavigation",
      "1 DidClearWindowObject",
      "1 DidCreateScriptContext 0",
  })));
  // clang-format on
}

TEST_F(WebContentsScriptTest, FrozenLoaderHoldsTheBodyButNotTheCommit) {
  std::unique_ptr<WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  const std::string url =
      WriteFixture("frozen.html",
                   "<p>body text</p><script>console.log('parsed')</script>") +
      "#freeze";
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(url)));
  // The commit is reported while the loader is frozen.
  ASSERT_TRUE(recorder.WaitForLine("finish " + url + " committed=1"));
  ASSERT_TRUE(recorder.WaitForObserverEntry("DidCreateScriptContext 0"));
  RendererTestClient renderer(contents->GetPrimaryMainFrame());
  std::optional<TestFrameSnapshotRecord> frozen = renderer.GetSnapshot();
  ASSERT_TRUE(frozen);
  EXPECT_EQ(frozen->freeze_state, 1);
  EXPECT_FALSE(frozen->ready);
  EXPECT_THAT(frozen->html, ::testing::Not(HasSubstr("body text")));
  EXPECT_THAT(renderer.GetNotifications(),
              ElementsAre("1 DidCommitNavigation", "1 DidClearWindowObject",
                          "1 DidCreateScriptContext 0"));
  // Script still runs in the committed, empty document.
  EXPECT_EQ(Run(contents.get(), "document.querySelectorAll('p').length"), "0");
  EXPECT_FALSE(recorder.Has("dom-content-loaded"));

  ASSERT_TRUE(renderer.SetLoaderFreezeState(0));
  ASSERT_TRUE(recorder.WaitForLoadStop());
  EXPECT_THAT(recorder.ConsoleTexts(), ElementsAre("parsed"));
  std::optional<TestFrameSnapshotRecord> released = renderer.GetSnapshot();
  ASSERT_TRUE(released);
  EXPECT_EQ(released->freeze_state, 0);
  EXPECT_TRUE(released->ready);
  EXPECT_THAT(released->html, HasSubstr("<p>body text</p>"));
}

// Calls bound before the frame is ready are held, in order, until its
// committed document's first element; later ones run at once. Error
// documents and an explicit about:blank make a frame ready, its initial
// empty document does not; each commit starts over.
TEST_F(WebContentsScriptTest, CallsBeforeReadinessAreHeldInOrder) {
  const std::string page = WriteFixture("page.html", "<p>text</p>");
  const std::string missing =
      "file://" + temp_.GetPath().Append("missing.html").value();
  for (const std::string& url : {page, missing, std::string("about:blank")}) {
    SCOPED_TRACE(url);
    std::unique_ptr<WebContents> contents = NewContents();
    WebContentsRecorder recorder(contents.get());
    RendererTestClient renderer(contents->GetPrimaryMainFrame());
    renderer.CallWhenReady("a");
    renderer.CallWhenReady("b");
    // The initial empty document holds them.
    EXPECT_EQ(Run(contents.get(), "document.URL"), "\"about:blank\"");
    std::optional<TestFrameSnapshotRecord> initial = renderer.GetSnapshot();
    ASSERT_TRUE(initial);
    EXPECT_FALSE(initial->ready);
    EXPECT_TRUE(initial->initial_empty_document);
    EXPECT_EQ(initial->security_origin, "null");
    EXPECT_THAT(renderer.GetNotifications(),
                ElementsAre("1 DidCreateScriptContext 0"));
    renderer.ClearNotifications();

    ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(url)));
    renderer.CallWhenReady("c");
    ASSERT_TRUE(recorder.WaitForLoadStop());
    renderer.CallWhenReady("d");
    std::vector<std::string> log = renderer.GetNotifications();
    auto element =
        std::find(log.begin(), log.end(), "1 OnDocumentElementCreated");
    ASSERT_NE(element, log.end()) << ::testing::PrintToString(log);
    ASSERT_GE(log.end() - element, 3);
    EXPECT_THAT(std::vector<std::string>(element + 1, element + 3),
                ElementsAre("2 ready-call a", "2 ready-call b"));
    EXPECT_EQ(log.back(), "1 ready-call d");
    // None ran before, none was lost, none overtook another ("c" may come
    // after the commit: about:blank commits at once).
    std::vector<std::string> calls;
    for (auto it = log.begin(); it != log.end(); ++it) {
      size_t at = it->find("ready-call ");
      if (at == std::string::npos)
        continue;
      EXPECT_GT(it, element) << *it;
      calls.push_back(it->substr(at + 11));
    }
    EXPECT_THAT(calls, ElementsAre("a", "b", "c", "d"));
  }

  // A new document starts over: while its loader is frozen the frame is not
  // ready, and calls wait for the released document's element.
  std::unique_ptr<WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(page)));
  ASSERT_TRUE(recorder.WaitForLoadStop());
  const std::string frozen = page + "#freeze";
  recorder.Clear();
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(frozen)));
  ASSERT_TRUE(recorder.WaitForLine("finish " + frozen + " committed=1"));
  RendererTestClient renderer(contents->GetPrimaryMainFrame());
  renderer.ClearNotifications();
  renderer.CallWhenReady("held");
  std::optional<TestFrameSnapshotRecord> waiting = renderer.GetSnapshot();
  ASSERT_TRUE(waiting);
  EXPECT_FALSE(waiting->ready);
  EXPECT_THAT(renderer.GetNotifications(), ElementsAre());
  ASSERT_TRUE(renderer.SetLoaderFreezeState(0));
  ASSERT_TRUE(recorder.WaitForLoadStop());
  std::vector<std::string> log = renderer.GetNotifications();
  ASSERT_GE(log.size(), 2u);
  EXPECT_THAT(std::vector<std::string>(log.begin(), log.begin() + 2),
              ElementsAre("1 OnDocumentElementCreated", "2 ready-call held"));
}

TEST_F(WebContentsScriptTest, ForgedScriptReplyEndsOnlyThatRenderer) {
  std::unique_ptr<WebContents> honest = NewContents();
  WebContentsRecorder honest_recorder(honest.get());
  ASSERT_TRUE(honest->LoadUrl(CanonicalUrl("data:text/html,<p>honest")));
  ASSERT_TRUE(honest_recorder.WaitForLoadStop());

  std::unique_ptr<WebContents> forger = NewContents();
  WebContentsRecorder recorder(forger.get());
  const std::string page = WriteFixture("forge.html", "<p>forger");
  ASSERT_TRUE(
      forger->LoadUrl(CanonicalUrl(page + "#forge-execute-script-reply")));
  ASSERT_TRUE(recorder.WaitForLine("gone "));
  EXPECT_TRUE(recorder.Has(
      "gone " + std::to_string(int(TerminationStatus::kKilledByHost))));
  EXPECT_EQ(Run(forger.get(), "1"), "error: the frame has no live renderer");

  EXPECT_FALSE(honest->IsCrashed());
  EXPECT_EQ(Run(honest.get(), "1 + 2"), "3");
}

// Scripts the renderer's embedder runs: asynchronous ones after the task
// that asked (holding the load event when told to), each source with its
// value and the first error, and page functions called without a receiver.
TEST_F(WebContentsScriptTest, EmbedderScriptsInTheRenderer) {
  const std::string page = WriteFixture("page.html", "<p>text</p>");
  struct Case {
    const char* marker;
    // Where the script's entry lands relative to the load.
    bool before_load;
    const char* ran;
  };
  const Case kCases[] = {
      // The parse and the load run in one task: a script that does not hold
      // the load runs after it.
      {"#async-script", false,
       "async script ran complete undefined third / Error: second"},
      {"#async-script-blocking", true,
       "async script ran interactive undefined third / Error: second"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.marker);
    std::unique_ptr<WebContents> contents = NewContents();
    WebContentsRecorder recorder(contents.get());
    ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(page + c.marker)));
    ASSERT_TRUE(recorder.WaitForObserverEntry(c.ran));
    ASSERT_TRUE(recorder.WaitForObserverEntry("DidFinishLoad"));
    const std::vector<std::string>& log = recorder.observer_log();
    auto ran = std::find(log.begin(), log.end(), c.ran);
    auto load = std::find(log.begin(), log.end(), "DidFinishLoad");
    EXPECT_EQ(ran < load, c.before_load) << ::testing::PrintToString(log);
  }

  std::unique_ptr<WebContents> contents = NewContents();
  WebContentsRecorder recorder(contents.get());
  const std::string functions = WriteFixture(
      "function.html",
      "<script>function pageFunction(x) { 'use strict';"
      "return (this === undefined ? 'without receiver' : 'with ' + this) +"
      "' ' + x; }</script>");
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(functions + "#call-function")));
  EXPECT_TRUE(recorder.WaitForObserverEntry("called without receiver arg"));
}

}  // namespace engine
