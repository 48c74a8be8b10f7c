// What pages ask of the main process beyond their document, with real
// renderers: navigator's members, the clipboard with and without a user
// gesture or the embedder's permission, Notification refused, and
// fullscreen entered and left with its events, refused without a gesture or
// by the embedder, and the pointer and keyboard lock requests the main
// process decides (fired from ContentTestApi: pages have no lock API). Pages
// report through console lines.
#include <memory>
#include <string>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/run_loop.h"
#include "engine/base/utf_string_conversions.h"
#include "engine/content/browser/content_test_api.h"
#include "engine/content/browser/frame_script.h"
#include "engine/content/browser/render_frame_host_page_requests.h"
#include "engine/content/browser/render_process_host.h"
#include "engine/content/browser/render_widget_host.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/browser/web_contents_embedder_hooks.h"
#include "engine/content/common/input_event.h"
#include "engine/content/common/keyboard_code.h"
#include "engine/content/common/user_agent.h"
#include "engine/content/interfaces/frame_lock_requests.h"
#include "engine/content/test/browser_test_environment.h"
#include "engine/content/test/page_files_test.h"
#include "engine/net/net_errors.h"
#include "engine/os/clipboard.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using test::WebContentsRecorder;
using ::testing::ElementsAre;

// Each page calls report(name, value) per check and done() at the end.
constexpr char kHarness[] =
    "<script>"
    "function report(name, value) {"
    "  console.log('r ' + name + ' ' + (typeof value === 'string' ? value :"
    "    JSON.stringify(value)));"
    "}"
    "function failure(e) {"
    "  return e.name + (e instanceof DOMException ? ' dom' : '') +"
    "      (e instanceof TypeError ? ' type' : '');"
    "}"
    "function thrown(f) {"
    "  try { f(); return 'none'; } catch (e) { return failure(e); }"
    "}"
    "function done() { console.log('done'); }"
    "</script>";

// Tests built on this fixture hold the WebContents as a local and get a raw recorder pointer,
// while the recorder itself belongs to the fixture. A test body's locals go first, so a recorder
// outlives the contents it watches.
class WebContentsNavigatorTest : public test::PageFilesTest {
 protected:
  // The body must log "ready" itself, because the wait below depends on it. Anything the page logs
  // after that line may already be in the log when this returns.
  std::unique_ptr<WebContents> LoadPage(const std::string& name,
                                        const std::string& body,
                                        WebContentsRecorder** recorder) {
    // The harness goes ahead of the body, so report(), failure(), thrown() and done() exist before
    // any script of the body runs.
    const std::string url = WriteFixture(name + ".html", kHarness + body);
    auto contents = WebContents::Create(WebContents::CreateParams());
    // The recorder is attached before the load starts, so the page's first console lines cannot be
    // missed. Recorders are held by unique_ptr, which keeps the pointer handed out valid when a
    // later LoadPage grows the vector.
    recorders_.push_back(std::make_unique<WebContentsRecorder>(contents.get()));
    *recorder = recorders_.back().get();
    EXPECT_TRUE(contents->LoadUrl(CanonicalUrl(url)));
    EXPECT_TRUE((*recorder)->WaitForLine("console 1 ready"))
        << ::testing::PrintToString((*recorder)->log());
    return contents;
  }

  // Runs `source` in the page (with a user gesture when asked) and waits
  // for its "done".
  static void Run(WebContents* contents,
                  WebContentsRecorder* recorder,
                  const std::string& source,
                  bool user_gesture) {
    // Without this an earlier "done" could satisfy the wait below, and Reports would mix in lines
    // from the step before.
    recorder->Clear();
    FrameScriptParams params;
    params.source = source;
    // The page answers through the console, so the script's own result is not asked for and the
    // callback is empty. Most sources finish in a promise, so the end of the script would not mean
    // the work is over.
    params.want_result = false;
    params.user_gesture = user_gesture;
    contents->ExecuteScript(std::move(params),
                            BindOnce([](FrameScriptResult) {}));
    // The source has to call done() on each path it can take, rejections included, or this wait
    // fails.
    EXPECT_TRUE(recorder->WaitForLine("console 1 done"))
        << ::testing::PrintToString(recorder->log());
  }

  // The reports since the last Clear, without the "r " prefix.
  static std::vector<std::string> Reports(WebContentsRecorder* recorder) {
    std::vector<std::string> lines;
    for (const std::string& line : recorder->log()) {
      // rfind with position 0 is a starts-with test. The prefix is 12 characters long, so "console
      // 1 r read x" becomes "read x". Plain lines such as "ready" and "done" match neither branch
      // and are dropped.
      if (line.rfind("console 1 r ", 0) == 0)
        lines.push_back(line.substr(12));
      else if (line.rfind("console 3 ", 0) == 0)
        lines.push_back("error: " + line.substr(10));
    }
    return lines;
  }

  // Declared before the recorders, so it is destroyed after them.
  test::BrowserTestEnvironment environment_;
  std::vector<std::unique_ptr<WebContentsRecorder>> recorders_;
};

TEST(NavigatorLanguagesTest, LocaleAndItsLanguage) {
  // The list is the locale itself followed by the part before its separator.
  EXPECT_THAT(NavigatorLanguagesForLocale("en-US"), ElementsAre("en-US", "en"));
  // With no separator the language equals the locale and is not listed twice.
  EXPECT_THAT(NavigatorLanguagesForLocale("de"), ElementsAre("de"));
  // An underscore separates as a hyphen does, and the locale keeps its spelling: "pt_BR" is not
  // turned into "pt-BR".
  EXPECT_THAT(NavigatorLanguagesForLocale("pt_BR"),
              ElementsAre("pt_BR", "pt"));
  // An empty locale gives the same list as "en-US".
  EXPECT_THAT(NavigatorLanguagesForLocale(""), ElementsAre("en-US", "en"));
}

// The name also becomes the fixture's file name. The expected reports are compared as a whole and
// in order, so a missing, extra or reordered line fails.
struct Page {
  const char* name;
  const char* script;
  std::vector<std::string> expected;
};

// The scripts run inline while the page loads, so no user gesture stands behind their requests,
// and no embedder hooks are set. Each page gets a WebContents of its own.
TEST_F(WebContentsNavigatorTest, PagesSeeNavigatorNotificationsAndRefusals) {
  // Report order follows the event loop. In "notification" the fields come after the synchronous
  // checks, though requestPermission is called before them, because its promise callback runs once
  // the script has ended. In "no-gesture" the fullscreenerror event is reported before the
  // rejection it belongs to. For the detached element the event goes to the document, whose id is
  // undefined and which JSON prints as null, hence [null,true]. Exiting when nothing is fullscreen
  // rejects without an event.
  const Page kPages[] = {
      {"navigator",
       "report('ua', navigator.userAgent);"
       "report('language', [navigator.language, navigator.languages]);"
       "report('languages kept', navigator.languages === navigator.languages"
       "  && Object.isFrozen(navigator.languages));"
       "report('platform', navigator.platform.startsWith('Linux '));"
       "report('flags', [navigator.onLine, navigator.cookieEnabled]);"
       "const n = navigator.hardwareConcurrency;"
       "report('cores', Number.isInteger(n) && n >= 1);"
       "report('types', [typeof navigator.clipboard.writeText,"
       "  typeof navigator.clipboard.readText,"
       "  navigator.clipboard === navigator.clipboard,"
       "  navigator instanceof Navigator]);"
       "report('constructor', thrown(() => new Navigator()));"
       "report('receiver', thrown(() => Object.getOwnPropertyDescriptor("
       "  Navigator.prototype, 'userAgent').get.call({})) !== 'none');"
       "done();",
       {"ua " + BuildUserAgentFromProduct("Vornelle"),
        "language [\"en-US\",[\"en-US\",\"en\"]]", "languages kept true",
        "platform true", "flags [true,true]", "cores true",
        "types [\"function\",\"function\",true,true]",
        "constructor TypeError type", "receiver true"}},
      {"notification",
       "report('permission', Notification.permission);"
       "const order = [];"
       "Notification.requestPermission(p => order.push('callback ' + p))"
       "  .then(p => {"
       "    order.push('promise ' + p);"
       "    const note = new Notification('Hello', {body: 'there', tag: 't'});"
       "    report('fields', [note.title, note.body, note.tag]);"
       "    note.onerror = e => order.push('onerror ' + e.type + ' ' +"
       "      e.isTrusted);"
       "    note.addEventListener('error', function(e) {"
       "      order.push('listener ' + (this === note));"
       "      report('order', order); done(); });"
       "  });"
       "report('no new', thrown(() => Notification('x')));"
       "report('no title', thrown(() => new Notification()));"
       "report('bad options', thrown(() => new Notification('x', 5)));"
       "report('bad callback', thrown(() =>"
       "  Notification.requestPermission(5)));",
       {"permission denied", "no new TypeError type",
        "no title TypeError type", "bad options TypeError type",
        "bad callback TypeError type", "fields [\"Hello\",\"there\",\"t\"]",
        "order [\"callback denied\",\"promise denied\",\"onerror error true\","
        "\"listener true\"]"}},
      {"no-gesture",
       "const f = document.getElementById('f');"
       "document.addEventListener('fullscreenerror', e =>"
       "  report('error event', [e.target.id, e.isTrusted]));"
       "(async () => {"
       "  for (const [name, call] of ["
       "      ['write', () => navigator.clipboard.writeText('page')],"
       "      ['read', () => navigator.clipboard.readText()],"
       "      ['write nothing', () => navigator.clipboard.writeText()],"
       "      ['fullscreen', () => f.requestFullscreen()],"
       "      ['detached', () => document.createElement('p')"
       "        .requestFullscreen()],"
       "      ['exit', () => document.exitFullscreen()]]) {"
       "    try { await call(); report(name, 'resolved'); }"
       "    catch (e) { report(name, failure(e)); }"
       "  }"
       "  report('state', [document.fullscreenElement,"
       "    document.fullscreenEnabled]);"
       "  done();"
       "})();",
       {"write NotAllowedError dom", "read NotAllowedError dom",
        "write nothing TypeError type", "error event [\"f\",true]",
        "fullscreen TypeError type", "error event [null,true]",
        "detached TypeError type", "exit TypeError type",
        "state [null,true]"}},
  };
  // Starts from an empty clipboard, so the check after the loop proves that the writeText('page')
  // call left nothing behind.
  Clipboard::Get()->Clear(ClipboardBuffer::kCopyPaste);
  for (const Page& page : kPages) {
    SCOPED_TRACE(page.name);
    WebContentsRecorder* recorder = nullptr;
    // "ready" is logged ahead of the page's script, so LoadPage's wait does not depend on how that
    // script fares.
    std::unique_ptr<WebContents> contents = LoadPage(
        page.name,
        std::string("<div id=f></div><script>console.log('ready');") +
            page.script + "</script>",
        &recorder);
    // The log is not cleared after LoadPage, since "done" may have come in before LoadPage
    // returned.
    ASSERT_TRUE(recorder->WaitForLine("console 1 done"))
        << ::testing::PrintToString(recorder->log());
    EXPECT_EQ(Reports(recorder), page.expected);
  }
  // Nothing reached the clipboard.
  EXPECT_TRUE(Clipboard::Get()->ReadText(ClipboardBuffer::kCopyPaste).empty());
}

// Gives the same answer for each permission type and notes the types in the order they were asked,
// so a test can check both the outcome and whether the embedder was consulted at all.
class PermissionHooks : public WebContentsEmbedderHooks {
 public:
  bool CheckPagePermission(RenderFrameHost* frame,
                           PermissionType type) override {
    // Stored as int, so the tests compare against int(PermissionType::...).
    asked.push_back(static_cast<int>(type));
    return allow;
  }
  bool allow = false;
  std::vector<int> asked;
};

constexpr char kClipboardScript[] =
    "navigator.clipboard.writeText('from page \\u00e9')"
    "  .then(() => navigator.clipboard.readText())"
    "  .then(text => report('read', text), e => report('failed', failure(e)))"
    "  .then(done);";

// Without a gesture the page reads the main process's clipboard only when
// the embedder allows it; with one it writes and reads it.
TEST_F(WebContentsNavigatorTest, ClipboardNeedsAGestureOrThePermission) {
  WebContentsRecorder* recorder = nullptr;
  std::unique_ptr<WebContents> contents =
      LoadPage("clipboard", "<script>console.log('ready')</script>", &recorder);
  PermissionHooks hooks;
  contents->SetEmbedderHooks(&hooks);

  // First step: no gesture, and the hooks refuse because allow starts out false.
  Clipboard::Get()->Clear(ClipboardBuffer::kCopyPaste);
  Run(contents.get(), recorder, kClipboardScript, /*user_gesture=*/false);
  EXPECT_THAT(Reports(recorder), ElementsAre("failed NotAllowedError dom"));
  // A single entry: the refused write ended the chain, so the read was never requested.
  EXPECT_THAT(hooks.asked,
              ElementsAre(int(PermissionType::kClipboardSanitizedWrite)));
  EXPECT_TRUE(Clipboard::Get()->ReadText(ClipboardBuffer::kCopyPaste).empty());

  hooks.allow = true;
  hooks.asked.clear();
  {
    // The block ends the writer's life before the page reads. The text differs from what the
    // page's script writes, so a matching read must come from the application's side.
    ClipboardWriter writer(ClipboardBuffer::kCopyPaste);
    writer.WriteText(u"from the application");
  }
  Run(contents.get(), recorder,
      "navigator.clipboard.readText().then(t => report('read', t))"
      "  .then(done);",
      /*user_gesture=*/false);
  EXPECT_THAT(Reports(recorder), ElementsAre("read from the application"));
  // Reading asks for a different permission than the write in the first step did.
  EXPECT_THAT(hooks.asked, ElementsAre(int(PermissionType::kClipboardReadWrite)));
  // A gesture needs no permission.
  hooks.asked.clear();
  // allow is still true here, so success alone would prove little. The empty asked list checked
  // below is what shows that the gesture sufficed.
  Run(contents.get(), recorder, kClipboardScript, /*user_gesture=*/true);
  // Console lines arrive as UTF-8, where U+00E9 is the two bytes C3 A9. The clipboard returns
  // UTF-16, where it is the single unit 00E9.
  EXPECT_THAT(Reports(recorder), ElementsAre("read from page \xc3\xa9"));
  EXPECT_EQ(Clipboard::Get()->ReadText(ClipboardBuffer::kCopyPaste),
            u"from page \u00e9");

  EXPECT_TRUE(hooks.asked.empty());
  // The hooks are declared after the contents and so are destroyed first. Clearing the pointer
  // keeps the contents from holding a dangling one while it is torn down.
  contents->SetEmbedderHooks(nullptr);
}

// Answers each request at once, inside the call, with the value of allow. Everything goes into one
// log, so a test can check the order across fullscreen and lock calls as well as their number.
class FullscreenHooks : public WebContentsEmbedderHooks {
 public:
  void RequestFullscreenForPage(RenderFrameHost* frame,
                                OnceCallback<void(bool)> callback) override {
    // A refusal is logged too, which lets a test tell "asked and refused" from "never asked".
    log.push_back(allow ? "enter" : "refused");
    std::move(callback).Run(allow);
  }
  void ExitFullscreenForPage(WebContents* contents) override {
    log.push_back("exit");
  }
  void RequestPointerLock(RenderFrameHost* frame,
                          bool user_gesture,
                          bool last_unlocked_by_target,
                          OnceCallback<void(bool)> callback) override {
    // Gives lines such as "lock gesture=1 unlocked=0". The answer is not part of the line.
    log.push_back(std::string("lock gesture=") + (user_gesture ? "1" : "0") +
                  " unlocked=" + (last_unlocked_by_target ? "1" : "0"));
    std::move(callback).Run(allow);
  }
  void RequestKeyboardLock(RenderFrameHost* frame,
                           bool escape_key_locked,
                           OnceCallback<void(bool)> callback) override {
    log.push_back(std::string("keyboard escape=") +
                  (escape_key_locked ? "1" : "0"));
    std::move(callback).Run(allow);
  }
  // Grants by default, so a test that wants a refusal from the embedder has to clear this first.
  bool allow = true;
  std::vector<std::string> log;
};

// Both event types are heard on the document and report the target's id and the current fullscreen
// element's id, so an exit from "a" reads ["a",null]. enter() handles its own rejection, so a done
// chained to it runs in either case. "ready" is logged last, after the listeners are in place and
// a click can be handled.
constexpr char kFullscreenPage[] = R"(
<div id=a></div><div id=b></div><script>
for (const type of ['fullscreenchange', 'fullscreenerror'])
  document.addEventListener(type, e => report(type, [e.target.id || 'document',
      document.fullscreenElement && document.fullscreenElement.id]));
function enter(id) {
  return document.getElementById(id).requestFullscreen()
      .then(() => report('entered', document.fullscreenElement.id),
            e => report('refused', failure(e)));
}
document.addEventListener('click', () => enter('a').then(done));
console.log('ready');
</script>)";

// A user's click lets the page go fullscreen; leaving tells the embedder;
// a refusing embedder, or no gesture, gives fullscreenerror; a new document
// leaves fullscreen.
TEST_F(WebContentsNavigatorTest, FullscreenEntersWithAGestureAndLeaves) {
  WebContentsRecorder* recorder = nullptr;
  std::unique_ptr<WebContents> contents =
      LoadPage("fullscreen", kFullscreenPage, &recorder);
  FullscreenHooks hooks;
  contents->SetEmbedderHooks(&hooks);

  // A real click: the renderer and the main process both see the gesture.
  recorder->Clear();
  RenderWidgetHost* widget = contents->GetRenderWidgetHost();
  ASSERT_TRUE(widget);
  // A press and a release with a click count of one make the page's click event. The page listens
  // on the document, so it does not matter which element the click lands on.
  for (int type : {int(InputEvent::kMouseDown), int(InputEvent::kMouseUp)}) {
    MouseEvent click;
    click.type = type;
    click.button = MouseEvent::kLeftButton;
    click.click_count = 1;
    ASSERT_TRUE(widget->ForwardMouseEvent(click));
  }
  ASSERT_TRUE(recorder->WaitForLine("console 1 done"))
      << ::testing::PrintToString(recorder->log());
  EXPECT_THAT(Reports(recorder),
              ElementsAre("fullscreenchange [\"a\",\"a\"]", "entered a"));
  EXPECT_THAT(hooks.log, ElementsAre("enter"));

  // Another element of the page takes over without asking the embedder.
  Run(contents.get(), recorder, "enter('b').then(done)", true);
  // The target is the new element; no change event is reported for "a", which it replaces.
  EXPECT_THAT(Reports(recorder),
              ElementsAre("fullscreenchange [\"b\",\"b\"]", "entered b"));
  Run(contents.get(), recorder,
      "document.exitFullscreen().then(() => report('left',"
      "  document.fullscreenElement)).then(done)",
      false);
  // "b" is still in the document, so the event is aimed at it, while document.fullscreenElement is
  // already null. Leaving worked without a gesture.
  EXPECT_THAT(Reports(recorder),
              ElementsAre("fullscreenchange [\"b\",null]", "left null"));
  // The move from "a" to "b" added no entry: one enter and one exit cover the whole stay.
  EXPECT_THAT(hooks.log, ElementsAre("enter", "exit"));

  // The fullscreen element leaving the document ends fullscreen.
  Run(contents.get(), recorder,
      "enter('b').then(() => {"
      "  document.addEventListener('fullscreenchange', done, {once: true});"
      "  document.getElementById('b').remove();"
      "  report('removed', document.fullscreenElement);"
      "})",
      true);
  // fullscreenElement is null as soon as "b" is removed, before any event. The event then goes to
  // the document, because its former target is no longer in it. The page's own listener was added
  // before the done listener, so the report is logged ahead of "done".
  EXPECT_THAT(Reports(recorder),
              ElementsAre("fullscreenchange [\"b\",\"b\"]", "entered b",
                          "removed null",
                          "fullscreenchange [\"document\",null]"));
  EXPECT_THAT(hooks.log, ElementsAre("enter", "exit", "enter", "exit"));

  // "b" is gone from the page by now, so the steps from here on use "a".
  hooks.allow = false;
  Run(contents.get(), recorder, "enter('a').then(done)", true);
  // The event comes before the rejection, as in a refusal for want of a gesture.
  EXPECT_THAT(Reports(recorder), ElementsAre("fullscreenerror [\"a\",null]",
                                             "refused TypeError type"));
  EXPECT_THAT(hooks.log,
              ElementsAre("enter", "exit", "enter", "exit", "refused"));

  // Escape, and the main process's own exit, end it: the document hears
  // fullscreenchange, the embedder the exit; Escape is not the page's.
  hooks.allow = true;
  hooks.log.clear();
  // Both passes use the same page. The once listener is spent when fullscreen ends, so the second
  // pass registers its own.
  for (bool escape : {true, false}) {
    SCOPED_TRACE(escape ? "escape" : "exit from the main process");
    // The done() inside the callback ends this Run. The once listener calls done again when
    // fullscreen ends, which is what the wait further down needs. It is added after entering, so
    // the entry's own event does not trigger it. The keydown listener reports the key if the page
    // ever receives it.
    Run(contents.get(), recorder,
        "enter('a').then(() => {"
        "  document.addEventListener('fullscreenchange', done, {once: true});"
        "  document.addEventListener('keydown', e => report('key', e.key));"
        "  done();"
        "})",
        true);
    ASSERT_TRUE(contents->HasFullscreenFrame());
    // Drops the "done" that ended Run, so that the wait below can be met only by the one sent on
    // leaving.
    recorder->Clear();
    if (escape) {
      NativeKeyboardEvent key;
      key.type = InputEvent::kRawKeyDown;
      key.windows_key_code = static_cast<int32_t>(KeyboardCode::kEscape);
      // The call returns true even though the page never hears this key.
      EXPECT_TRUE(contents->GetRenderWidgetHost()->ForwardKeyboardEvent(key));
    } else {
      contents->ExitPageFullscreen();
    }
    ASSERT_TRUE(recorder->WaitForLine("console 1 done"));
    // The exact match also shows that no "key Escape" report came in.
    EXPECT_THAT(Reports(recorder), ElementsAre("fullscreenchange [\"a\",null]"));
    EXPECT_FALSE(contents->HasFullscreenFrame());
  }
  EXPECT_THAT(hooks.log, ElementsAre("enter", "exit", "enter", "exit"));

  // Fullscreen again, then a new document: the embedder hears it end.
  Run(contents.get(), recorder, "enter('a').then(done)", true);
  EXPECT_THAT(Reports(recorder),
              ElementsAre("fullscreenchange [\"a\",\"a\"]", "entered a"));
  recorder->Clear();
  // The page is still in fullscreen here and does not leave it itself; the load alone has to
  // produce the last "exit".
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(
      WriteFixture("next.html", "<script>console.log('ready')</script>"))));
  ASSERT_TRUE(recorder->WaitForLine("console 1 ready"));
  EXPECT_THAT(hooks.log, ElementsAre("enter", "exit", "enter", "exit",
                                     "enter", "exit"));
  // The hooks are destroyed before the contents, so the contents must let go of them here.
  contents->SetEmbedderHooks(nullptr);
}

// Hooks that pre-handle keys themselves (and let each pass).
class KeyWatchingHooks : public FullscreenHooks {
 public:
  // Overriding this method is the one difference from FullscreenHooks, and the test below shows it
  // is enough to change who gets Escape. Returning false lets the key go on to the page.
  bool PreHandleKeyboardEvent(WebContents* source,
                              const NativeKeyboardEvent& event) override {
    // Escape has key code 27 and is logged as "pre 27".
    log.push_back("pre " + std::to_string(event.windows_key_code));
    return false;
  }
};

// Escape in page fullscreen: the engine ends it without hooks and through
// the default hooks; an embedder that pre-handles keys owns the key, so the
// page gets it and stays fullscreen.
TEST_F(WebContentsNavigatorTest, EscapeEndsFullscreenUnlessTheEmbedderTakesKeys) {
  WebContentsRecorder* recorder = nullptr;
  std::unique_ptr<WebContents> contents =
      LoadPage("escape", kFullscreenPage, &recorder);
  FullscreenHooks default_hooks;
  KeyWatchingHooks watching_hooks;
  // In "key a" the keydown arrived while "a" was still the fullscreen element; in "left null" the
  // page had already left. The null hooks case also shows that a gesture suffices to enter when
  // there is no embedder to ask.
  const struct {
    const char* label;
    FullscreenHooks* hooks;
    std::vector<std::string> expected;
  } kCases[] = {
      {"no hooks", nullptr, {"fullscreenchange [\"a\",null]", "left null"}},
      {"default hooks",
       &default_hooks,
       {"fullscreenchange [\"a\",null]", "left null"}},
      {"hooks pre-handling keys", &watching_hooks, {"key a"}},
  };
  // All cases share one page, so listeners from earlier passes remain. Each pair has its own heard
  // flag, already set by then, so they stay silent and the newest pair alone reports.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    contents->SetEmbedderHooks(c.hooks);
    // The first of the page leaving fullscreen and the key reaching it ends
    // the wait.
    Run(contents.get(), recorder,
        "enter('a').then(() => {"
        "  let heard = false;"
        "  const end = (what) => () => {"
        "    if (heard) return;"
        "    heard = true;"
        "    report(what, document.fullscreenElement &&"
        "        document.fullscreenElement.id);"
        "    done();"
        "  };"
        "  document.addEventListener('fullscreenchange', end('left'));"
        "  document.addEventListener('keydown', end('key'));"
        "  done();"
        "})",
        true);
    ASSERT_TRUE(contents->HasFullscreenFrame());
    // Removes the "done" sent on entering, leaving the wait below to the one sent by end().
    recorder->Clear();
    NativeKeyboardEvent key;
    key.type = InputEvent::kRawKeyDown;
    key.windows_key_code = static_cast<int32_t>(KeyboardCode::kEscape);
    EXPECT_TRUE(contents->GetRenderWidgetHost()->ForwardKeyboardEvent(key));
    ASSERT_TRUE(recorder->WaitForLine("console 1 done"))
        << ::testing::PrintToString(recorder->log());
    EXPECT_EQ(Reports(recorder), c.expected);
    const bool stays = c.hooks == &watching_hooks;
    EXPECT_EQ(contents->HasFullscreenFrame(), stays);
    // Escape did not end fullscreen in this case, so the test ends it itself.
    if (stays)
      contents->ExitPageFullscreen();
  }
  // The "exit" comes from the ExitPageFullscreen call above and not from Escape; an exit caused by
  // the key would have added a second one.
  EXPECT_THAT(watching_hooks.log, ElementsAre("enter", "pre 27", "exit"));
  contents->SetEmbedderHooks(nullptr);
}

// Fires a lock request the way the frame's renderer would send it and
// waits for the answer the renderer would get: "allowed", "refused", or
// "error" when none came.
template <typename Method>
std::string FireLockRequest(RenderFrameHost* frame,
                            typename Method::ParamsType record,
                            bool user_activation) {
  // The callback writes to this local through an unretained pointer. That holds because loop.Run()
  // below returns once the callback has quit the loop, so the local is still alive when it is
  // written.
  std::string answer = "none";
  RunLoop loop;
  EXPECT_TRUE(ContentTestApi::FirePageRequest<Method>(
      frame, std::move(record), user_activation,
      BindOnce(
          [](std::string* answer, OnceClosure quit,
             ipc::CallResult<PageRequestReply> result) {
            *answer = !result.ok()           ? "error"
                      : result.reply.allowed ? "allowed"
                                             : "refused";
            std::move(quit).Run();
          },
          Unretained(&answer), loop.QuitClosure())));
  loop.Run();
  return answer;
}

// The request has no fields; whether the user was active travels beside the record, not in it.
std::string LockPointer(RenderFrameHost* frame, bool user_activation) {
  return FireLockRequest<frame_page_requests::RequestPointerLock>(
      frame, PageRequestEmptyRecord{}, user_activation);
}

// Fired without user activation throughout, so an "allowed" here also shows that a keyboard lock
// does not need it.
std::string LockKeyboard(RenderFrameHost* frame, bool escape_key_locked) {
  return FireLockRequest<frame_page_requests::RequestKeyboardLock>(
      frame, PageKeyboardLockRecord{escape_key_locked}, false);
}

// Pages have no lock API; the records a renderer would send for one reach
// the main process from ContentTestApi. A pointer lock needs the embedder's
// agreement (none without hooks) and the user's activation unless the page
// released its last lock itself; a keyboard lock the embedder's agreement.
// A held lock is granted again without asking; a new document holds none.
TEST_F(WebContentsNavigatorTest, LocksNeedTheEmbedder) {
  WebContentsRecorder* recorder = nullptr;
  std::unique_ptr<WebContents> contents =
      LoadPage("pointer-lock", kFullscreenPage, &recorder);
  // Confirms that the page itself finds no lock functions or properties, which is why the requests
  // below are fired from the test.
  Run(contents.get(), recorder,
      "report('page api', [typeof document.body.requestPointerLock,"
      "  typeof document.exitPointerLock, 'pointerLockElement' in document,"
      "  'keyboard' in navigator]); done()",
      false);
  EXPECT_THAT(
      Reports(recorder),
      ElementsAre("page api [\"undefined\",\"undefined\",false,false]"));
  RenderFrameHost* frame = contents->GetPrimaryMainFrame();
  FullscreenHooks hooks;
  contents->SetEmbedderHooks(&hooks);
  // Refused for want of activation before the embedder is consulted: hooks.allow is true, and the
  // log stays empty.
  EXPECT_EQ(LockPointer(frame, false), "refused");
  EXPECT_TRUE(hooks.log.empty());

  contents->SetEmbedderHooks(nullptr);
  EXPECT_EQ(LockPointer(frame, true), "refused");

  contents->SetEmbedderHooks(&hooks);
  hooks.allow = false;
  // The first request that reaches the embedder, and so the first entry in the log checked below.
  EXPECT_EQ(LockPointer(frame, true), "refused");
  hooks.allow = true;
  EXPECT_EQ(LockPointer(frame, true), "allowed");
  EXPECT_EQ(LockPointer(frame, true), "allowed");  // held: not asked again
  // A release by the page, which lifts the need for activation on the next request.
  EXPECT_TRUE(
      ContentTestApi::FirePageRequest<frame_page_requests::ExitPointerLock>(
          frame, PageRequestEmptyRecord{}, false));
  // The embedder hears that the page released its last lock itself.
  EXPECT_EQ(LockPointer(frame, false), "allowed");
  // Five requests were made since the hooks were first set, apart from the one without hooks, but
  // three were asked: the one without activation and the one for a held lock left no entry. The
  // last entry says gesture=1 although that request was fired with user_activation false.
  EXPECT_THAT(hooks.log, ElementsAre("lock gesture=1 unlocked=0",
                                     "lock gesture=1 unlocked=0",
                                     "lock gesture=1 unlocked=1"));

  // The keyboard lock: refused without hooks, else the embedder decides,
  // told whether Escape is among the keys.
  contents->SetEmbedderHooks(nullptr);
  EXPECT_EQ(LockKeyboard(frame, true), "refused");
  contents->SetEmbedderHooks(&hooks);
  hooks.log.clear();
  EXPECT_EQ(LockKeyboard(frame, true), "allowed");
  // Granted from the lock already held even though the Escape flag differs from the first request;
  // the embedder is not told of the change.
  EXPECT_EQ(LockKeyboard(frame, false), "allowed");  // held
  EXPECT_TRUE(
      ContentTestApi::FirePageRequest<frame_page_requests::UnlockKeyboard>(
          frame, PageRequestEmptyRecord{}, false));
  // After the unlock nothing is held, so the embedder is asked anew and sees the new flag,
  // escape=0.
  EXPECT_EQ(LockKeyboard(frame, false), "allowed");
  EXPECT_THAT(hooks.log, ElementsAre("keyboard escape=1", "keyboard escape=0"));

  // A new document holds neither lock: both are asked again.
  recorder->Clear();
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(
      WriteFixture("next.html", "<script>console.log('ready')</script>"))));
  ASSERT_TRUE(recorder->WaitForLine("console 1 ready"));
  hooks.log.clear();
  // Fetched again after the load instead of reusing the pointer taken for the old document.
  frame = contents->GetPrimaryMainFrame();
  EXPECT_EQ(LockKeyboard(frame, true), "allowed");
  EXPECT_EQ(LockPointer(frame, true), "allowed");
  // unlocked=0, because the release made by the previous document does not carry over to this one.
  EXPECT_THAT(hooks.log,
              ElementsAre("keyboard escape=1", "lock gesture=1 unlocked=0"));
  // With no frame to fire from, the call reports false.
  EXPECT_FALSE(
      ContentTestApi::FirePageRequest<frame_page_requests::UnlockKeyboard>(
          nullptr, PageRequestEmptyRecord{}, false));
  contents->SetEmbedderHooks(nullptr);
}

// An embedder that has not answered yet when the page goes: the fired
// request still gets an answer, an error, as the renderer's would.
TEST_F(WebContentsNavigatorTest, AFiredRequestIsAnsweredWhenItsFrameGoes) {
  // Keeps the answer callback instead of running it, so the request stays open for as long as the
  // test wants. asked is a once closure, so these hooks can take a single request.
  class WaitingHooks : public WebContentsEmbedderHooks {
   public:
    void RequestPointerLock(RenderFrameHost*,
                            bool,
                            bool,
                            OnceCallback<void(bool)> callback) override {
      waiting.push_back(std::move(callback));
      std::move(asked).Run();
    }
    std::vector<OnceCallback<void(bool)>> waiting;
    OnceClosure asked;
  };
  WebContentsRecorder* recorder = nullptr;
  std::unique_ptr<WebContents> contents =
      LoadPage("waiting-lock", kFullscreenPage, &recorder);
  WaitingHooks hooks;
  RunLoop asked;
  hooks.asked = asked.QuitClosure();
  contents->SetEmbedderHooks(&hooks);
  std::string answer = "none";
  RunLoop loop;
  // The callback records just whether a reply came at all, since the embedder's decision is not
  // what is tested.
  ASSERT_TRUE(
      ContentTestApi::FirePageRequest<frame_page_requests::RequestPointerLock>(
          contents->GetPrimaryMainFrame(), PageRequestEmptyRecord{}, true,
          BindOnce(
              [](std::string* answer, OnceClosure quit,
                 ipc::CallResult<PageRequestReply> result) {
                *answer = result.ok() ? "answered" : "error";
                std::move(quit).Run();
              },
              Unretained(&answer), loop.QuitClosure())));
  // Waits until the request has reached the embedder. Destroying the contents earlier would not
  // test a request that is waiting for its answer.
  asked.Run();
  ASSERT_EQ(hooks.waiting.size(), 1u);
  // The hooks are still set and still alive at this point, so they need not be cleared first.
  contents.reset();
  loop.Run();
  EXPECT_EQ(answer, "error");
  // The embedder's late answer reaches no one.
  for (auto& callback : hooks.waiting)
    std::move(callback).Run(true);
}

// What a compromised renderer asks past its own checks: the main process
// decides on its own record of the user's input (refused), refuses a worker
// script of another origin and a worker's waited-for load that is no worker
// script, and ends the renderer for an oversized text.
TEST_F(WebContentsNavigatorTest, TheMainProcessDecidesForgedRequests) {
  FullscreenHooks hooks;
  Clipboard::Get()->Clear(ClipboardBuffer::kCopyPaste);
  const std::string page =
      WriteFixture("forged.html", "<script>console.log('ready')</script>");
  // The number of expected lines also tells the wait below how many answers to collect before
  // comparing.
  const struct {
    const char* forgery;
    std::vector<std::string> expected;
  } kCases[] = {
      {"fullscreen-without-gesture", {"forged fullscreen allowed=0"}},
      {"clipboard-without-gesture",
       {"forged clipboard-write allowed=0", "forged clipboard-read allowed=0"}},
      {"worker-script-of-another-origin",
       {"forged worker load " + std::to_string(kNetErrorAccessDenied)}},
      {"imported-script-not-for-a-worker",
       {"forged imported script " + std::to_string(kNetErrorAccessDenied)}},
  };
  for (const auto& forged : kCases) {
    SCOPED_TRACE(forged.forgery);
    std::unique_ptr<WebContents> contents =
        WebContents::Create(WebContents::CreateParams());
    contents->SetEmbedderHooks(&hooks);
    WebContentsRecorder recorder(contents.get());
    // The part after '#' names the request to forge. The page's own script logs nothing but
    // "ready", and the recorder is attached before the load so that no answer is missed.
    ASSERT_TRUE(contents->LoadUrl(
        CanonicalUrl(page + "#forge-" + forged.forgery)));
    // Counts the answers, since the clipboard case sends two and waiting for the first would
    // compare too early.
    ASSERT_TRUE(recorder.WaitUntil([&] {
      size_t answers = 0;
      for (const std::string& line : recorder.log())
        answers += line.rfind("console 1 forged ", 0) == 0;
      return answers == forged.expected.size();
    })) << ::testing::PrintToString(recorder.log());
    std::vector<std::string> answers;
    for (const std::string& line : recorder.log()) {
      if (line.rfind("console 1 forged ", 0) == 0)
        answers.push_back(line.substr(10));
    }
    EXPECT_EQ(answers, forged.expected);
    contents->SetEmbedderHooks(nullptr);
  }
  // These hooks would have granted fullscreen, since allow is true by default. The empty log shows
  // that the refusal came before the embedder was asked.
  EXPECT_TRUE(hooks.log.empty());
  EXPECT_TRUE(Clipboard::Get()->ReadText(ClipboardBuffer::kCopyPaste).empty());

  std::unique_ptr<WebContents> contents =
      WebContents::Create(WebContents::CreateParams());
  WebContentsRecorder recorder(contents.get());
  ASSERT_TRUE(contents->LoadUrl(
      CanonicalUrl(page + "#forge-clipboard-text-too-long")));
  // Waits for the renderer to end in whatever way; the next check then pins the status, so a
  // different ending shows up as a mismatch there.
  ASSERT_TRUE(recorder.WaitForLine("gone "));
  EXPECT_TRUE(recorder.Has(
      "gone " + std::to_string(int(TerminationStatus::kKilledByHost))));
  // The oversized text must not have been stored before the renderer was ended.
  EXPECT_TRUE(Clipboard::Get()->ReadText(ClipboardBuffer::kCopyPaste).empty());
}

}  // namespace
}  // namespace engine
