// Closing pages in real renderers: beforeunload asked of the page and then
// of the embedder's hooks, a page that never answers let go after the
// timeout, pagehide and unload seen before the embedder closes, a page
// without a listener closed at once, a contents destroyed directly still
// unloading its page, and a browser-initiated load held back by a page that
// asks to stay.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/file_util.h"
#include "engine/base/run_loop.h"
#include "engine/base/scoped_temp_dir.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/content/browser/render_process_host.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/browser/web_contents_embedder_hooks.h"
#include "engine/content/test/browser_test_environment.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using test::WebContentsRecorder;
using ::testing::ElementsAre;

// Answers the before-unload dialog with `proceed` (from a task, as a real
// dialog would, unless `answer_at_once`), and logs what it is asked:
// "dialog", "add" for a window a page opened (kept, with these hooks), and
// "close" with the number of lines the contents' recorder held then.
class CloseHooks : public WebContentsEmbedderHooks {
 public:
  explicit CloseHooks(const WebContentsRecorder* recorder)
      : recorder_(recorder) {}

  bool proceed = true;
  bool answer_at_once = false;
  std::vector<std::string> log;
  std::optional<size_t> lines_at_close;
  std::vector<std::unique_ptr<WebContents>> windows;
  std::vector<std::unique_ptr<WebContentsRecorder>> window_recorders;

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
  [[nodiscard]] bool WaitFor(const std::string& line) {
    return WaitUntil([&] {
      for (const std::string& seen : log) {
        if (seen == line)
          return true;
      }
      return false;
    });
  }

  void RunBeforeUnloadDialog(
      WebContents* contents,
      OnceCallback<void(bool proceed)> callback) override {
    Add("dialog");
    if (answer_at_once) {
      std::move(callback).Run(proceed);
      return;
    }
    SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, BindOnce(
                       [](OnceCallback<void(bool)> callback, bool proceed) {
                         std::move(callback).Run(proceed);
                       },
                       std::move(callback), proceed));
  }
  void CloseContents(WebContents* source) override {
    if (recorder_)
      lines_at_close = recorder_->log().size();
    Add("close");
  }
  NewWindowDecision DecideNewWindow(WebContents* source,
                                    const NewWindowRequest& request) override {
    return NewWindowDecision::kAllow;
  }
  void AddNewContents(WebContents* source,
                      std::unique_ptr<WebContents> new_contents,
                      const NewWindowRequest& request) override {
    new_contents->SetEmbedderHooks(this);
    window_recorders.push_back(
        std::make_unique<WebContentsRecorder>(new_contents.get()));
    windows.push_back(std::move(new_contents));
    Add("add");
  }

 private:
  void Add(std::string line) {
    log.push_back(std::move(line));
    if (wake_)
      wake_.Run();
  }

  const WebContentsRecorder* recorder_;
  RepeatingClosure wake_;
};

class WebContentsCloseTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(temp_.CreateUniqueTempDir()); }

  std::string WriteFixture(const std::string& name,
                           const std::string& content) {
    NativePath path = temp_.GetPath().Append(name);
    EXPECT_TRUE(WriteFile(path, content));
    return "file://" + path.value();
  }

  // Loads `body` and waits for its console line "ready".
  void LoadReadyPage(WebContents* contents,
                     WebContentsRecorder* recorder,
                     const std::string& name,
                     const std::string& body) {
    ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(WriteFixture(name, body))));
    ASSERT_TRUE(recorder->WaitForLine("console 1 ready"));
  }

  // Runs DispatchBeforeUnload and waits for its answer.
  std::optional<bool> Dispatch(WebContents* contents, bool auto_cancel) {
    std::optional<bool> answer;
    RunLoop loop;
    contents->DispatchBeforeUnload(auto_cancel,
                                   BindOnce(
                                       [](std::optional<bool>* answer,
                                          RepeatingClosure quit, bool proceed) {
                                         *answer = proceed;
                                         quit.Run();
                                       },
                                       &answer, loop.QuitClosure()));
    if (!answer && !test::WaitFor(loop))
      return std::nullopt;
    return answer;
  }

  test::BrowserTestEnvironment environment_;
  ScopedTempDir temp_;
};

// The page asks to stay by preventing the event, by giving it a return
// value, or by returning one from onbeforeunload; the embedder decides
// then. A listener that asks nothing lets the page go without a dialog.
TEST_F(WebContentsCloseTest, BeforeUnloadAsksTheEmbedderWhenThePageAsks) {
  struct Case {
    const char* listener;
    bool auto_cancel;
    bool embedder_proceeds;
    bool dialog;
    bool proceeds;
  };
  // clang-format off
  const Case kCases[] = {
      {"addEventListener('beforeunload', e => e.preventDefault())", false, false, true, false},
      {"addEventListener('beforeunload', e => e.preventDefault())", false, true, true, true},
      {"addEventListener('beforeunload', e => { e.returnValue = 'unsaved'; })", false, false, true, false},
      {"onbeforeunload = () => 'unsaved'", false, false, true, false},
      {"onbeforeunload = () => false", false, false, true, false},
      {"addEventListener('beforeunload', e => e.preventDefault())", true, true, false, false},
      {"addEventListener('beforeunload', e => { e.returnValue = ''; })", false, false, false, true},
      {"onbeforeunload = () => undefined", false, false, false, true},
  };
  // clang-format on
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.listener);
    std::unique_ptr<WebContents> contents =
        WebContents::Create(WebContents::CreateParams());
    WebContentsRecorder recorder(contents.get());
    CloseHooks hooks(&recorder);
    hooks.proceed = c.embedder_proceeds;
    contents->SetEmbedderHooks(&hooks);
    LoadReadyPage(
        contents.get(), &recorder, "ask.html",
        std::string("<script>") + c.listener +
            ";addEventListener('beforeunload', e => console.log("
            "'asked ' + e.isTrusted + ' ' + (e instanceof BeforeUnloadEvent) +"
            " ' ' + e.cancelable));"
            "console.log('ready')</script>");
    EXPECT_EQ(Dispatch(contents.get(), c.auto_cancel), c.proceeds);
    EXPECT_TRUE(recorder.Has("console 1 asked true true true"));
    EXPECT_EQ(hooks.log, c.dialog ? std::vector<std::string>{"dialog"}
                                  : std::vector<std::string>{});
    contents->SetEmbedderHooks(nullptr);
  }
}

// Script sees the lifecycle interfaces; no page can make a trusted one.
TEST_F(WebContentsCloseTest, LifecycleEventInterfaces) {
  std::unique_ptr<WebContents> contents =
      WebContents::Create(WebContents::CreateParams());
  WebContentsRecorder recorder(contents.get());
  LoadReadyPage(
      contents.get(), &recorder, "interfaces.html",
      "<script>"
      "const e = new PageTransitionEvent('pageshow', {persisted: true});"
      "console.log('made ' + e.persisted + ' ' + e.isTrusted + ' ' +"
      " (e instanceof Event));"
      "console.log('default ' + new PageTransitionEvent('x').persisted);"
      "try { new BeforeUnloadEvent('beforeunload'); } catch (x) {"
      " console.log('construct ' + x.name); }"
      "try { PageTransitionEvent('x'); } catch (x) { console.log('call ' +"
      " x.name); }"
      "const f = () => {}; onbeforeunload = f;"
      "console.log('handler ' + (onbeforeunload === f) + ' ' + onunload + ' '"
      " + onpagehide + ' ' + onpageshow);"
      "console.log('ready')</script>");
  EXPECT_TRUE(recorder.Has("console 1 made true false true"));
  EXPECT_TRUE(recorder.Has("console 1 default false"));
  EXPECT_TRUE(recorder.Has("console 1 construct TypeError"));
  EXPECT_TRUE(recorder.Has("console 1 call TypeError"));
  EXPECT_TRUE(recorder.Has("console 1 handler true null null null"));
}

// pageshow comes after load; on close pagehide and unload run and what they
// log reaches the browser before the embedder is asked to close.
TEST_F(WebContentsCloseTest, ClosePageRunsUnloadHandlersBeforeClosing) {
  std::unique_ptr<WebContents> contents =
      WebContents::Create(WebContents::CreateParams());
  WebContentsRecorder recorder(contents.get());
  CloseHooks hooks(&recorder);
  contents->SetEmbedderHooks(&hooks);
  LoadReadyPage(
      contents.get(), &recorder, "unload.html",
      "<script>"
      "onload = () => console.log('load');"
      "addEventListener('pageshow', e => console.log('pageshow ' +"
      " e.persisted + ' ' + e.isTrusted));"
      "addEventListener('beforeunload', () => console.log('beforeunload'));"
      "addEventListener('pagehide', e => console.log('pagehide ' +"
      " (e instanceof PageTransitionEvent) + ' ' + e.persisted));"
      "onunload = e => console.log('unload ' + e.isTrusted);"
      "console.log('ready')</script>");
  ASSERT_TRUE(recorder.WaitForLine("console 1 pageshow"));
  contents->ClosePage();
  ASSERT_TRUE(hooks.WaitFor("close"));
  EXPECT_THAT(hooks.log, ElementsAre("close"));
  const std::vector<std::string> texts = recorder.ConsoleTexts();
  EXPECT_THAT(texts, ElementsAre("ready", "load", "pageshow false true",
                                 "beforeunload", "pagehide true false",
                                 "unload true"));
  // Every line of the page came before the close.
  ASSERT_TRUE(hooks.lines_at_close);
  EXPECT_EQ(*hooks.lines_at_close, recorder.log().size());
  // The owner destroys it; the renderer then ends.
  contents.reset();
}

// Without a beforeunload listener nothing is asked: the answer comes inside
// the call, and the close does not wait on the (long) timeout.
TEST_F(WebContentsCloseTest, APageWithoutAListenerClosesAtOnce) {
  std::unique_ptr<WebContents> contents =
      WebContents::Create(WebContents::CreateParams());
  WebContentsRecorder recorder(contents.get());
  CloseHooks hooks(&recorder);
  contents->SetEmbedderHooks(&hooks);
  contents->SetBeforeUnloadTimeout(TimeDelta::FromSeconds(3600));
  LoadReadyPage(contents.get(), &recorder, "plain.html",
                "<script>onunload = () => console.log('unload');"
                "console.log('ready')</script>");
  std::optional<bool> answer;
  contents->DispatchBeforeUnload(
      false, BindOnce([](std::optional<bool>* answer,
                         bool proceed) { *answer = proceed; },
                      &answer));
  EXPECT_EQ(answer, true);
  contents->ClosePage();
  ASSERT_TRUE(hooks.WaitFor("close"));
  EXPECT_THAT(hooks.log, ElementsAre("close"));
  EXPECT_TRUE(recorder.Has("console 1 unload"));

  // A contents whose renderer is gone closes inside the call.
  ASSERT_TRUE(contents->GetRenderProcessHost()->Kill());
  ASSERT_TRUE(recorder.WaitForLine("gone "));
  hooks.log.clear();
  contents->ClosePage();
  EXPECT_THAT(hooks.log, ElementsAre("close"));
}

// A page whose listener never returns cannot keep its window: after the
// timeout it may go, and the close goes on without it.
TEST_F(WebContentsCloseTest, APageThatNeverAnswersGoesAfterTheTimeout) {
  RenderProcessHost::SetShutdownGraceForTesting(
      TimeDelta::FromMilliseconds(50));
  std::unique_ptr<WebContents> contents =
      WebContents::Create(WebContents::CreateParams());
  WebContentsRecorder recorder(contents.get());
  CloseHooks hooks(&recorder);
  contents->SetEmbedderHooks(&hooks);
  contents->SetBeforeUnloadTimeout(TimeDelta::FromMilliseconds(200));
  LoadReadyPage(contents.get(), &recorder, "spin.html",
                "<script>addEventListener('beforeunload', e => {"
                " e.preventDefault(); for (;;) {} });"
                "console.log('ready')</script>");
  EXPECT_EQ(Dispatch(contents.get(), false), true);
  contents->ClosePage();
  ASSERT_TRUE(hooks.WaitFor("close"));
  EXPECT_THAT(hooks.log, ElementsAre("close"));
  EXPECT_FALSE(contents->IsCrashed());
  // The renderer still spins.
  ASSERT_TRUE(contents->GetRenderProcessHost()->Kill());
  ASSERT_TRUE(recorder.WaitForLine("gone "));
  RenderProcessHost::SetShutdownGraceForTesting(TimeDelta::FromSeconds(3));
}

// A page that asks to stay stays open when the embedder keeps it, and a
// second close goes through when the embedder lets it go.
TEST_F(WebContentsCloseTest, AClosedPageThatStaysStaysOpen) {
  std::unique_ptr<WebContents> contents =
      WebContents::Create(WebContents::CreateParams());
  WebContentsRecorder recorder(contents.get());
  CloseHooks hooks(&recorder);
  hooks.proceed = false;
  contents->SetEmbedderHooks(&hooks);
  LoadReadyPage(contents.get(), &recorder, "stay.html",
                "<script>onbeforeunload = () => 'stay';"
                "onunload = () => console.log('unload');"
                "console.log('ready')</script>");
  contents->ClosePage();
  ASSERT_TRUE(hooks.WaitFor("dialog"));
  // The page still answers after the refusal (a second question), and
  // nothing unloaded or closed meanwhile.
  EXPECT_EQ(Dispatch(contents.get(), /*auto_cancel=*/true), false);
  EXPECT_THAT(hooks.log, ElementsAre("dialog"));
  EXPECT_FALSE(recorder.Has("console 1 unload"));
  hooks.proceed = true;
  contents->ClosePage();
  ASSERT_TRUE(hooks.WaitFor("close"));
  EXPECT_THAT(hooks.log, ElementsAre("dialog", "dialog", "close"));
  EXPECT_TRUE(recorder.Has("console 1 unload"));
}

// A load (or reload) the application starts asks the page first: a page
// that stays keeps its document (the navigation never starts), one that may
// go unloads and the load commits.
TEST_F(WebContentsCloseTest, ALoadWaitsForTheAnswerOfBeforeUnload) {
  std::unique_ptr<WebContents> contents =
      WebContents::Create(WebContents::CreateParams());
  WebContentsRecorder recorder(contents.get());
  CloseHooks hooks(&recorder);
  hooks.proceed = false;
  hooks.answer_at_once = true;
  contents->SetEmbedderHooks(&hooks);
  const std::string first = WriteFixture(
      "first.html",
      "<script>addEventListener('beforeunload', e => e.preventDefault());"
      "onpagehide = () => console.log('pagehide');"
      "onunload = () => console.log('unload');"
      "console.log('ready')</script>");
  const std::string second =
      WriteFixture("second.html", "<script>console.log('second')</script>");
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(first)));
  ASSERT_TRUE(recorder.WaitForLine("console 1 ready"));
  recorder.Clear();

  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(second)));
  ASSERT_TRUE(hooks.WaitFor("dialog"));
  // The embedder answered inside the dialog call: a navigation that was to
  // start would have started by now.
  EXPECT_FALSE(recorder.Has("start "));
  EXPECT_EQ(contents->GetLastCommittedUrl().spec(), first);
  EXPECT_FALSE(recorder.Has("console 1 unload"));
  // A reload asks the same.
  hooks.log.clear();
  ASSERT_TRUE(contents->Reload());
  ASSERT_TRUE(hooks.WaitFor("dialog"));
  EXPECT_FALSE(recorder.Has("start "));

  hooks.proceed = true;
  hooks.log.clear();
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(second)));
  ASSERT_TRUE(recorder.WaitForLine("console 1 second"));
  EXPECT_THAT(hooks.log, ElementsAre("dialog"));
  EXPECT_THAT(recorder.ConsoleTexts(),
              ElementsAre("pagehide", "unload", "second"));
  EXPECT_EQ(contents->GetLastCommittedUrl().spec(), second);
}

// A contents destroyed without ClosePage still unloads its page while its
// renderer lives: a window the page opened tells its opener from its
// unload handler (the opener logs what it is posted).
TEST_F(WebContentsCloseTest, ADestroyedContentsStillUnloadsItsPage) {
  std::unique_ptr<WebContents> contents =
      WebContents::Create(WebContents::CreateParams());
  WebContentsRecorder recorder(contents.get());
  CloseHooks hooks(nullptr);
  contents->SetEmbedderHooks(&hooks);
  WriteFixture("popup.html",
               "<script>onunload = () => opener.postMessage('popup unload', '*');"
               "opener.postMessage('popup ready', '*')</script>");
  LoadReadyPage(contents.get(), &recorder, "opener.html",
                "<script>onmessage = e => console.log(e.data);"
                "open('popup.html');console.log('ready')</script>");
  ASSERT_TRUE(recorder.WaitForLine("console 1 popup ready"));
  ASSERT_EQ(hooks.windows.size(), 1u);
  hooks.window_recorders.clear();
  hooks.windows.clear();
  ASSERT_TRUE(recorder.WaitForLine("console 1 popup unload"));
}

// A window that closes itself with window.close() goes the same road: its
// page is asked, unloads, and then the embedder is asked to close it.
TEST_F(WebContentsCloseTest, AWindowClosingItselfIsAskedAndUnloaded) {
  std::unique_ptr<WebContents> contents =
      WebContents::Create(WebContents::CreateParams());
  WebContentsRecorder recorder(contents.get());
  CloseHooks hooks(nullptr);
  contents->SetEmbedderHooks(&hooks);
  WriteFixture("closing.html",
               "<script>addEventListener('beforeunload', e =>"
               " e.preventDefault());"
               "onunload = () => opener.postMessage('popup unload', '*');"
               "onmessage = () => close();"
               "opener.postMessage('popup ready', '*')</script>");
  LoadReadyPage(contents.get(), &recorder, "opener.html",
                "<script>const w = open('closing.html');"
                "onmessage = e => { console.log(e.data);"
                " if (e.data === 'popup ready') w.postMessage('close', '*'); };"
                "console.log('ready')</script>");
  ASSERT_TRUE(recorder.WaitForLine("console 1 popup ready"));
  ASSERT_EQ(hooks.windows.size(), 1u);
  ASSERT_TRUE(hooks.WaitFor("close"));
  ASSERT_TRUE(recorder.WaitForLine("console 1 popup unload"));
  EXPECT_THAT(hooks.log, ElementsAre("add", "dialog", "close"));
}

}  // namespace
}  // namespace engine
