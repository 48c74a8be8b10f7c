// A page's window in a real renderer, as the main process sees it: console
// texts and levels, uncaught errors with their line, script dialogs answered
// by the embedder's hooks (and their defaults without), move and resize
// requests with the geometry the page reads, timers that end with their
// document, and animation frames.
#include <memory>
#include <string>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/file_util.h"
#include "engine/base/scoped_temp_dir.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/browser/web_contents_embedder_hooks.h"
#include "engine/content/test/browser_test_environment.h"
#include "engine/content/test/page_files_test.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using test::WebContentsRecorder;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsSupersetOf;

// Answers dialogs (from a task, as a real dialog would) and keeps the
// window's bounds.
class TestHooks : public WebContentsEmbedderHooks {
 public:
  // The page's alert, confirm or prompt call returns only once the callback has run, so every
  // dialog must be answered. A hook that dropped the callback would leave the page's script
  // waiting.
  void RunScriptDialog(WebContents* contents,
                       RenderFrameHost* frame,
                       ScriptDialogKind kind,
                       const std::string& message,
                       const std::string& default_prompt_text,
                       ScriptDialogCallback callback) override {
    // Each entry reads "kind message|default", with the kind as its integer value. The tests see 0
    // for alert, 1 for confirm and 2 for prompt, so prompt('name?', 'bob') becomes "2 name?|bob"
    // and the other two end in a bare "|".
    dialogs.push_back(std::to_string(int(kind)) + " " + message + "|" +
                      default_prompt_text);
    SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE,
        BindOnce(
            [](ScriptDialogCallback callback, bool accept, std::string input) {
              std::move(callback).Run(accept, input);
            },
            std::move(callback), accept, input));
  }
  // Records the request as "x,y widthxheight" and applies it at once. A later GetScreenInfo then
  // reports the new bounds, which is how a page's move comes back to it as a changed screenX.
  void SetContentsBounds(WebContents* contents, const Rect& bounds) override {
    requests.push_back(
        std::to_string(bounds.x()) + "," + std::to_string(bounds.y()) + " " +
        std::to_string(bounds.width()) + "x" + std::to_string(bounds.height()));
    window = {bounds.x(), bounds.y(), bounds.width(), bounds.height()};
  }
  bool GetScreenInfo(WebContents* contents, ScreenInfoRecord* info) override {
    // The available height is 40 less than the full height, so a page that reads 1960 shows that
    // availHeight comes from its own field and not from the screen size.
    info->screen = {0, 0, 3000, 2000};
    info->available = {0, 0, 3000, 1960};
    info->window = window;
    return true;
  }

  // The answer given to each dialog. A test may change it between page loads.
  bool accept = true;
  // Text handed back with each answer, also when accept is false; the page must then still see a
  // cancelled prompt.
  std::string input = "typed";
  std::vector<std::string> dialogs;
  std::vector<std::string> requests;
  // Current window bounds, as x, y, width and height. The start position of 40,50 differs from the
  // 0,0 a page reads without hooks, so the two cases can't be confused.
  WindowRectRecord window{40, 50, 800, 600};
};

// The environment is a fixture member, so it exists before a test body creates its WebContents and
// outlives those locals.
class WebContentsWindowTest : public test::PageFilesTest {
 protected:
  // Loads `body` as a page and waits for the console line `done`.
  void LoadAndWait(WebContents* contents,
                   WebContentsRecorder* recorder,
                   const std::string& name,
                   const std::string& body,
                   const std::string& done) {
    const std::string url = WriteFixture(name, body);
    ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(url)));
    // The prefix "console 1 " means that `done` must be logged with console.log or another call of
    // that level; a warning or error with the same text would not end the wait. The ASSERT macros
    // return from this helper only, and the calling test goes on.
    ASSERT_TRUE(recorder->WaitForLine("console 1 " + done));
  }

  test::BrowserTestEnvironment environment_;
};

TEST_F(WebContentsWindowTest, ConsoleMessagesReachTheBrowserWithTheirLevels) {
  std::unique_ptr<WebContents> contents =
      WebContents::Create(WebContents::CreateParams());
  WebContentsRecorder recorder(contents.get());
  LoadAndWait(
      contents.get(), &recorder, "console.html",
      "<script>\n"
      "console.debug('debug %d', 1.5);\n"
      "console.warn('warn', {a: [1]});\n"
      "console.error('error');\n"
      "console.assert(false, 'assertion');\n"
      "console.count('c'); console.count('c');\n"
      "console.group('g'); console.info('inside'); console.groupEnd();\n"
      "console.table([[1, 2]]);\n"
      "console.log('done');\n"
      "</script>",
      "done");
  std::vector<std::string> console;
  for (const std::string& line : recorder.log()) {
    // The search is pinned to position 0, so this is a prefix test that skips the recorder's other
    // kinds of entries. Whole lines are kept because the level digit after "console " is part of
    // what is compared.
    if (line.rfind("console ", 0) == 0)
      console.push_back(line);
  }
  // Order matters here. The levels are 0 for debug, 1 for log, info, count, group and table, 2 for
  // warn, and 3 for error and a failed assert. The %d turns 1.5 into 1, and the group indents
  // "inside" by two spaces.
  EXPECT_THAT(
      console,
      ElementsAre("console 0 debug 1", "console 2 warn { a: [ 1 ] }",
                  "console 3 error", "console 3 Assertion failed: assertion",
                  "console 1 c: 1", "console 1 c: 2", "console 1 g",
                  "console 1   inside",
                  "console 1 (index) | 0 | 1\n--------+---+--\n0       "
                  "| 1 | 2",
                  "console 1 done"));
  const std::string url = contents->GetLastCommittedUrl().spec();
  EXPECT_THAT(
      recorder.console_sources(),
      IsSupersetOf({"2 debug 1 " + url, "4 error " + url, "9 done " + url}));
}

TEST_F(WebContentsWindowTest, UncaughtErrorsFireOnerrorAndReachTheConsole) {
  std::unique_ptr<WebContents> contents =
      WebContents::Create(WebContents::CreateParams());
  WebContentsRecorder recorder(contents.get());
  const std::string url = WriteFixture(
      "errors.html",
      "<script>\n"
      "onerror = (message, source, line, column, error) => {\n"
      "  console.log(['onerror', message, source === location.href, line,\n"
      "               column, error instanceof Error].join('|'));\n"
      "};\n"
      "</script>\n"
      "<script>\n"
      "  undefinedFunction();\n"
      "</script>\n"
      "<script>\n"
      "setTimeout(() => { null.x }, 0);\n"
      "setTimeout(() => console.log('timers done'), 5);\n"
      "</script>");
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(url)));
  ASSERT_TRUE(recorder.WaitForLine("console 1 timers done"));
  EXPECT_THAT(recorder.ConsoleTexts(),
              ElementsAre("onerror|Uncaught ReferenceError: undefinedFunction "
                          "is not defined|true|8|3|true",
                          "Uncaught ReferenceError: undefinedFunction is not "
                          "defined",
                          "onerror|Uncaught TypeError: Cannot read properties "
                          "of null (reading 'x')|true|11|25|true",
                          "Uncaught TypeError: Cannot read properties of null "
                          "(reading 'x')",
                          "timers done"));
  EXPECT_THAT(recorder.console_sources(),
              Contains("8 Uncaught ReferenceError: undefinedFunction is not "
                       "defined " +
                       url));

  // An onerror answering true keeps the console quiet; the place it is
  // told is the document's, also on a script's first line. An unhandled
  // rejection is reported.
  recorder.Clear();
  const std::string cancelled =
      "<script>onerror = (m, s, line, column) => {"
      " console.log('at ' + line + ':' + column); return true };"
      "Promise.reject(new Error('rejected'));"
      "setTimeout(() => console.log('end'), 1)</script>"
      "<p>text</p><script>missing()</script>";
  LoadAndWait(contents.get(), &recorder, "cancelled.html", cancelled, "end");
  // find() counts from 0 and columns from 1, hence the + 1. There is a single "at" line because
  // the rejection doesn't go through onerror, and no text for missing() because the handler
  // returned true.
  EXPECT_THAT(
      recorder.ConsoleTexts(),
      ElementsAre("at 1:" + std::to_string(cancelled.find("missing") + 1),
                  "Uncaught (in promise) Error: rejected", "end"));
}

TEST_F(WebContentsWindowTest, DialogsAreAnsweredByTheEmbedder) {
  constexpr char kPage[] =
      "<script>console.log(['answers', alert('note'), confirm('sure?'),"
      " prompt('name?', 'bob')].join('|'))</script>";
  // Without hooks nobody is asked.
  {
    std::unique_ptr<WebContents> contents =
        WebContents::Create(WebContents::CreateParams());
    WebContentsRecorder recorder(contents.get());
    // alert returns undefined and a cancelled prompt returns null, and join turns both into empty
    // strings. That leaves "false" from confirm between the bars.
    LoadAndWait(contents.get(), &recorder, "plain.html", kPage,
                "answers||false|");
  }
  TestHooks hooks;
  std::unique_ptr<WebContents> contents =
      WebContents::Create(WebContents::CreateParams());
  contents->SetEmbedderHooks(&hooks);
  WebContentsRecorder recorder(contents.get());
  LoadAndWait(contents.get(), &recorder, "asked.html", kPage,
              "answers||true|typed");
  // Checked before the next load, since the list is never cleared and the second page adds three
  // more entries.
  EXPECT_THAT(hooks.dialogs, ElementsAre("0 note|", "1 sure?|", "2 name?|bob"));
  hooks.accept = false;
  recorder.Clear();
  LoadAndWait(contents.get(), &recorder, "dismissed.html", kPage,
              "answers||false|");
  contents->SetEmbedderHooks(nullptr);
}

TEST_F(WebContentsWindowTest, MovesAndResizesGoToTheEmbedder) {
  // Without hooks: the default display, and moves change nothing.
  {
    std::unique_ptr<WebContents> contents =
        WebContents::Create(WebContents::CreateParams());
    WebContentsRecorder recorder(contents.get());
    // The 20 ms delay gives the move time to show up if it had any effect. The position must still
    // read 0 0 and not 300 300.
    LoadAndWait(contents.get(), &recorder, "default.html",
                "<script>moveTo(300, 300); setTimeout(() => console.log("
                "['screen', screen.width, screen.height, screen.availHeight,"
                " screenX, screenY].join(' ')), 20)</script>",
                "screen 1920 1080 1040 0 0");
  }
  TestHooks hooks;
  std::unique_ptr<WebContents> contents =
      WebContents::Create(WebContents::CreateParams());
  contents->SetEmbedderHooks(&hooks);
  // The hooks were attached after the contents were created, so the contents are told that the
  // geometry has changed before the page loads and reads it.
  contents->NotifyScreenInfoChanged();
  WebContentsRecorder recorder(contents.get());
  // moveBy takes the window from 40,50 to 50,70, and the page polls every 5 ms until screenX is
  // 50. Resizing only then matters: the resize request carries the window's position, which should
  // be the moved one.
  LoadAndWait(
      contents.get(), &recorder, "bounds.html",
      "<script>console.log(['screen', screen.width, screen.availHeight,"
      " screenX, screenY].join(' '));"
      "moveBy(10, 20);"
      // The new position arrives once the embedder moved the window.
      "(function check() { if (screenX != 50) return setTimeout(check, 5);"
      "  resizeTo(300, 200); console.log('moved ' + screenX + ' ' + screenY);"
      "})()</script>",
      "moved 50 70");
  EXPECT_THAT(recorder.ConsoleTexts(),
              ElementsAre("screen 3000 1960 40 50", "moved 50 70"));
  // The move keeps the 800x600 size and the resize keeps the 50,70 position, so each request
  // carries full bounds with only its own part changed.
  EXPECT_THAT(hooks.requests, ElementsAre("50,70 800x600", "50,70 300x200"));
  // The contents hold a plain pointer to a local object, so it is detached before the test's
  // locals are destroyed.
  contents->SetEmbedderHooks(nullptr);
}

TEST_F(WebContentsWindowTest, TimersEndWithTheirDocument) {
  std::unique_ptr<WebContents> contents =
      WebContents::Create(WebContents::CreateParams());
  WebContentsRecorder recorder(contents.get());
  // The delay of 1500 ms must stay longer than the 1000 ms of the first page's timers. Otherwise
  // "next done" could arrive before a surviving old timer had its chance to log, and the test
  // would pass without proving anything.
  const std::string next = WriteFixture(
      "next.html",
      "<script>setTimeout(() => console.log('next done'), 1500)</script>");
  LoadAndWait(contents.get(), &recorder, "first.html",
              "<script>setTimeout(() => console.log('old timer'), 1000);"
              "setInterval(() => console.log('old interval'), 1000);"
              "requestAnimationFrame(ts => console.log('frame ' + "
              "(typeof ts) + ' ' + (ts > 0)));"
              "console.log('first')</script>",
              "first");
  // The frame callback must run before navigating away, as its document would be gone afterwards.
  // The line also shows that the timestamp is a positive number.
  ASSERT_TRUE(recorder.WaitForLine("console 1 frame number true"));
  // Drops the first page's own lines, so that whatever is logged from here on must come from the
  // new page or from a timer that outlived its document.
  recorder.Clear();
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(next)));
  // The old document's timers were due long before this one.
  ASSERT_TRUE(recorder.WaitForLine("console 1 next done"));
  EXPECT_THAT(recorder.ConsoleTexts(), ElementsAre("next done"));
}

}  // namespace
}  // namespace engine
