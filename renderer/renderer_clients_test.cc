// The sandboxed renderer client, the frame observer and the frame object
// in real renderers (this binary's renderer children run the runtime's
// sandboxed client): the lifecycle order a preload sees with and without
// context isolation, script execution in the worlds of a frame, the
// frame-gone rule, and the frame utility interface's first-layout report.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "browser/embedder_browser_client.h"
#include "browser/frame_utility_handler.h"
#include "common/archive/archive_test_util.h"
#include "common/renderer_preference_switches.h"
#include "engine/base/bind.h"
#include "engine/base/command_line.h"
#include "engine/content/browser/render_widget_host.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/browser/web_contents_embedder_hooks.h"
#include "engine/content/common/content_client.h"
#include "engine/content/test/browser_test_environment.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The browser client of the tests: the runtime's, giving renderers the
// page preference switches a test asks for.
class TestBrowserClient : public EmbedderBrowserClient {
 public:
  // The runtime's own switches go on first, then those of the test. The list is read when a
  // command line is built, so a switch pushed later reaches only renderers started after that.
  void AppendExtraCommandLineSwitches(engine::ProcessCommandLine* command_line,
                                      int child_process_id) override {
    EmbedderBrowserClient::AppendExtraCommandLineSwitches(command_line,
                                                          child_process_id);
    for (const auto& [name, value] : switches_)
      command_line->AppendSwitchNative(name, value);
  }
  // Pairs of switch name and value, appended in this order. Nothing removes duplicates: a name
  // pushed twice is appended twice.
  std::vector<std::pair<std::string, std::string>> switches_;
};

// Runs a test's preload and page in a real renderer and compares what they log. A test pushes
// extra switches, calls SetUpPage, then loads with LoadAndCollect, or makes the web contents
// itself when hooks must be in place before the load.
class RendererClientsTest : public ::testing::Test {
 protected:
  // The members are constructed before this body runs, so the environment already exists, and
  // `client_` and `content_` are complete when their addresses are handed out.
  RendererClientsTest() {
    engine::ContentClientInitializer::SetBrowser(&content_, &client_);
    engine::SetContentClient(&content_);
  }
  // This body runs before the members are destroyed, so the global pointer is cleared while
  // `content_` still exists.
  ~RendererClientsTest() override { engine::SetContentClient(nullptr); }

  // Writes the preload and page files and gives renderers the preload.
  void SetUpPage(const std::string& preload,
                 const std::string& page,
                 bool context_isolation) {
    test::WriteBytes(directory_.Child("preload.js"), preload);
    test::WriteBytes(directory_.Child("page.html"), page);
    // Appends without clearing, so switches a test pushed earlier stay in force. A test that calls
    // SetUpPage more than once has to clear the list itself, or the preload switch is there twice.
    client_.switches_.push_back(
        {kPreloadScriptsSwitch, directory_.Child("preload.js")});
    // Without isolation the switch is left out altogether instead of being given a false value.
    if (context_isolation)
      client_.switches_.push_back({kContextIsolationSwitch, ""});
  }
  std::string PageUrl(const std::string& name = "page.html") {
    return "file://" + directory_.Child(name);
  }

  // Loads `url` and waits until the page logged `last`.
  std::vector<std::string> LoadAndCollect(const std::string& url,
                                          const std::string& last) {
    contents_ =
        engine::WebContents::Create(engine::WebContents::CreateParams());
    // Made before the load starts, so that the preload's first lines are caught. A second load in
    // the same test gets a new recorder and does not see the lines of the first.
    recorder_ =
        std::make_unique<engine::test::WebContentsRecorder>(contents_.get());
    EXPECT_TRUE(contents_->LoadUrl(engine::CanonicalUrl(url)));
    // Compares whole lines, so `last` must be the complete text and not a prefix. A wait that
    // fails prints what was logged, and the test goes on to its own comparison.
    EXPECT_TRUE(recorder_->WaitUntil([&] {
      std::vector<std::string> texts = recorder_->ConsoleTexts();
      return std::find(texts.begin(), texts.end(), last) != texts.end();
    })) << ::testing::PrintToString(recorder_->ConsoleTexts());
    // Read again after the wait, so lines logged after `last` can be included. A test that matches
    // the full list with ElementsAre should therefore pass the final line it expects.
    return recorder_->ConsoleTexts();
  }

  // Members are destroyed in reverse order: the recorder before the web contents it was made on,
  // then the directory and the clients, and the environment last. Keep the environment first when
  // adding members.
  engine::test::BrowserTestEnvironment environment_;
  TestBrowserClient client_;
  engine::ContentClient content_;
  test::TempDir directory_;
  std::unique_ptr<engine::WebContents> contents_;
  std::unique_ptr<engine::test::WebContentsRecorder> recorder_;
};

// The preload's view of the lifecycle, as lines it logs.
constexpr char kLifecyclePreload[] = R"(
console.log('preload ' + [process.type, process.sandboxed,
    process.contextIsolated, process.isMainFrame,
    typeof process.contextId].join(' '));
window.fromPreload = 'preload-value';
for (const event of ['loaded', 'document-start', 'document-end'])
  process.on(event, () => console.log(event));
)";
// The first script runs while the document is parsed, so its line falls between "document-start"
// and "document-end". `typeof` lets it log "undefined" where the value is not visible, and the
// "load" line serves as the end mark for the wait.
constexpr char kLifecyclePage[] =
    "<p>text<script>console.log('page ' + typeof window.fromPreload)"
    "</script><script>addEventListener('load', () => console.log('load'))"
    "</script>";

// The first expected line reads in the order of the preload's array: type "renderer", sandboxed
// true, contextIsolated false, isMainFrame true, and a contextId that is a string. "page string"
// shows that `fromPreload` was already set when the page's script ran, in the same world.
TEST_F(RendererClientsTest, PreloadRunsBeforeThePageInTheOrderOfTheHooks) {
  SetUpPage(kLifecyclePreload, kLifecyclePage, /*context_isolation=*/false);
  EXPECT_THAT(
      LoadAndCollect(PageUrl(), "load"),
      ElementsAre("preload renderer true false true string", "loaded",
                  "document-start", "page string", "document-end", "load"));
}

// Uses the same preload and page as the test above, so the differences come from the isolation
// switch alone: the third value turns true and the page logs "undefined". The order of the events
// stays the same.
TEST_F(RendererClientsTest, ContextIsolatedPreloadRunsInItsOwnWorld) {
  SetUpPage(kLifecyclePreload, kLifecyclePage, /*context_isolation=*/true);
  // The page's world never sees what the preload's world set.
  EXPECT_THAT(
      LoadAndCollect(PageUrl(), "load"),
      ElementsAre("preload renderer true true true string", "loaded",
                  "document-start", "page undefined", "document-end", "load"));
}

// The preload throws at its first statement. The report must be the first line logged, ahead of
// the page's own, and the page's script must still run.
TEST_F(RendererClientsTest, AFailingPreloadIsReportedAndThePageGoesOn) {
  SetUpPage("throw new Error('broken preload');",
            "<script>console.log('page ran')</script>",
            /*context_isolation=*/false);
  std::vector<std::string> texts = LoadAndCollect(PageUrl(), "page ran");
  // Stops the test here if the report is absent, since the checks below index the list.
  ASSERT_GE(texts.size(), 2u);
  EXPECT_THAT(texts[0], HasSubstr("Unable to load preload script"));
  // Only the file name is matched, because the directory in front of it is a temporary one.
  EXPECT_THAT(texts[0], HasSubstr("preload.js"));
}

// Each case logs "<name>: <outcome>" from the preload's world; the page's
// main world holds `pageValue`.
constexpr char kScriptRunPreload[] = R"(
const { currentFrame: frame } = process._linkedBinding('vornelle_page_frame');
const outcome = (name, promise) => promise.then(
    (value) => console.log(name + ': ok ' + value),
    (error) => console.log(name + ': rejected ' + error.message));
const thrown = (name, run) => {
  try { run(); console.log(name + ': no throw'); }
  catch (error) { console.log(name + ': ' + error.name + ' ' + error.message); }
};
process.on('document-end', async () => {
  await outcome('main-world value',
      frame.runScriptInWorld(0, [{scriptText: 'pageValue * 2'}]));
  await outcome('main-world error',
      frame.runScriptInWorld(0, [{scriptText: 'throw new TypeError("boom")'}]));
  await outcome('awaited promise',
      frame.runScriptInWorld(0, [{scriptText: 'Promise.resolve(pageValue)'}]));
  await outcome('own-world value',
      frame.runScriptInWorld(999, [{scriptText: 'typeof window.fromPreload'}]));
  await outcome('object of another world',
      frame.runScriptInWorld(0, [{scriptText: '({a: 1})'}]));
  await outcome('asynchronous timing', frame.runScriptInWorld(
      0, [{scriptText: '"async " + pageValue'}], 'asynchronous'));
  const calls = [];
  await outcome('missing scriptText', frame.runScriptInWorld(
      0, [{scriptText: 'window.ranFirst = true'}, {}],
      (result, error) => calls.push(String(result) + '/' + error.message)));
  console.log('callback before rejection: ' + calls.join(','));
  await outcome('first source ran',
      frame.runScriptInWorld(0, [{scriptText: 'typeof window.ranFirst'}]));
  const order = [];
  await frame.runScript('pageValue + 1', (result, error) =>
      order.push('callback ' + result + ' ' + error)).then(
      (value) => order.push('resolved ' + value));
  console.log('runScript: ' + order.join(', '));
  thrown('world id out of range', () => frame.runScriptInWorld(1 << 29, []));
  thrown('negative world id', () => frame.runScriptInWorld(-1, []));
  thrown('sources not objects', () => frame.runScriptInWorld(0, ['x']));
  thrown('policy without origin',
      () => frame.configureWorld(1000, {worldPolicy: "script-src 'self'"}));
  thrown('configure main world', () => frame.configureWorld(0, {}));
  thrown('receiver check',
      () => ({runScript: frame.runScript}).runScript('1'));
  console.log('done');
});
window.fromPreload = 'isolated';
)";

// With `pageValue` 21, the main world gives 42 for the doubling and 22 for `runScript`. World 999
// is the preload's own here, as it sees `fromPreload`. Bad world ids and sources that are not
// objects throw at the call, while a missing scriptText rejects the promise. That rejection covers
// the whole call: the valid first source does not run either, so `ranFirst` stays undefined. The
// id 1 << 29 is 536870912, one above the largest allowed.
TEST_F(RendererClientsTest, ScriptRunsInTheFramesWorldsWithResultsAndErrors) {
  // A top-level `var` becomes a property of the main world's global, which is how scripts run in
  // world 0 find it. The preload starts its cases at "document-end", after this script has run.
  SetUpPage(kScriptRunPreload, "<script>var pageValue = 21</script>",
            /*context_isolation=*/true);
  std::vector<std::string> texts = LoadAndCollect(PageUrl(), "done");
  // The preload awaits each run before it starts the next, so the order of these lines is fixed
  // even though the results arrive asynchronously.
  EXPECT_THAT(
      texts,
      ElementsAre(
          "main-world value: ok 42",
          "main-world error: rejected TypeError: boom",
          "awaited promise: ok 21", "own-world value: ok string",
          // No context bridge is installed in this binary: an object of
          // another world cannot be carried over.
          "object of another world: rejected The script's result cannot be "
          "copied into the calling world.",
          "asynchronous timing: ok async 21",
          "missing scriptText: rejected Every source needs a scriptText "
          "string.",
          "callback before rejection: undefined/Every source needs a "
          "scriptText string.",
          "first source ran: ok undefined",
          "runScript: callback 22 undefined, resolved 22",
          "world id out of range: TypeError The world id must be 0 or an "
          "isolated world's id (1 to 536870911).",
          "negative world id: TypeError The world id must be 0 or an isolated "
          "world's id (1 to 536870911).",
          "sources not objects: TypeError Every source must be an object.",
          "policy without origin: Error A world's security policy needs its "
          "origin (worldOrigin).",
          "configure main world: TypeError The world id must be an isolated "
          "world's id (1 to 536870911).",
          "receiver check: TypeError Illegal invocation: the receiver is not "
          "a frame.",
          "done"));
}

// The child frame's execution is pending when its frame goes: the promise
// rejects with the discarded message, and the child's object then follows
// the frame-gone rule.
constexpr char kDiscardPreload[] = R"(
const { currentFrame: frame } = process._linkedBinding('vornelle_page_frame');
const thrown = (name, run) => {
  try { console.log(name + ': ' + run()); }
  catch (error) { console.log(name + ': ' + error.name + ' ' + error.message); }
};
addEventListener('load', () => {
  const child = frame.firstChildFrame;
  thrown('parent of main', () => frame.parentFrame);
  thrown('top is a new object', () => frame.topFrame !== frame &&
      frame.topFrame.frameRoutingId === frame.frameRoutingId);
  thrown('id of window', () =>
      frame.frameIdForObject(window) === frame.frameRoutingId);
  thrown('child by id', () =>
      frame.frameByRoutingId(child.frameRoutingId).parentFrame.frameRoutingId
          === frame.frameRoutingId);
  thrown('child of element', () =>
      frame.frameOfElement('#child').frameRoutingId === child.frameRoutingId);
  thrown('ordinary element', () => frame.frameOfElement('p'));
  const pending = child.runScriptInWorld(0, [{scriptText: '1'}],
                                         'asynchronous');
  document.getElementById('child').remove();
  pending.then((value) => console.log('pending: resolved ' + value),
               (error) => {
    console.log('pending: rejected ' + error.message);
    thrown('gone routing id', () => child.frameRoutingId);
    child.runScript('1').catch((e) => console.log('gone runScript: ' +
                                                   e.message));
  });
});
)";

// The preload waits for "load" so that the child frame exists. It starts a run with 'asynchronous'
// timing and removes the iframe in the same turn, which leaves the run pending when its document
// goes. Afterwards the two members fail differently: reading `frameRoutingId` throws, while
// `runScript` returns a promise that rejects with the same kind of message.
TEST_F(RendererClientsTest, ADiscardedRunRejectsAndAGoneFrameRefusesMembers) {
  // The iframe's relative `src` resolves beside page.html, so the child has to be in the same
  // directory before the load.
  test::WriteBytes(directory_.Child("child.html"), "<p>child");
  SetUpPage(kDiscardPreload,
            "<p>main</p><iframe id=child src=child.html></iframe>",
            /*context_isolation=*/false);
  // The wait compares complete lines, so this text must stay identical to the last expected line
  // below.
  EXPECT_THAT(
      LoadAndCollect(PageUrl(),
                     "gone runScript: Cannot use runScript: the "
                     "frame of this object has gone."),
      ElementsAre("parent of main: null", "top is a new object: true",
                  "id of window: true", "child by id: true",
                  "child of element: true", "ordinary element: null",
                  "pending: rejected The script was discarded before it ran: "
                  "its document went away.",
                  "gone routing id: Error Cannot use frameRoutingId: the "
                  "frame of this object has gone.",
                  "gone runScript: Cannot use runScript: the frame of this "
                  "object has gone."));
}

// The name of 3000 characters checks that the error carries it uncut; the preload does the
// comparison and logs only the outcome. Uptime is likewise reduced to whether it lies between 0
// and 600, so that the line is the same from run to run.
constexpr char kModulePreload[] = R"(
const first = process._linkedBinding('vornelle_page_frame');
console.log('same exports: ' +
    (first === process._linkedBinding('vornelle_page_frame')));
const longName = 'x'.repeat(3000);
try { process._linkedBinding(longName); }
catch (error) {
  console.log('unknown module: ' + error.name + ' ' +
      (error.message === 'No such module: ' + longName));
}
try { process._linkedBinding('vornelle_shell'); }
catch (error) { console.log('module needing Node: ' + error.message); }
try { require('vornelle_page_frame'); }
catch (error) { console.log('require: ' + error.message); }
const uptime = process.uptime();
console.log('uptime: ' + (uptime > 0 && uptime < 600));
)";

// The getter returns the same exports object for a repeated name. Asking for a module that needs
// Node gives the same message as a name that does not exist, and `require` does not find a module
// that the getter does.
TEST_F(RendererClientsTest, TheModuleGetterCachesAndNamesUnknownModules) {
  SetUpPage(kModulePreload, "<p>page", /*context_isolation=*/false);
  EXPECT_THAT(LoadAndCollect(PageUrl(), "uptime: true"),
              ElementsAre("same exports: true", "unknown module: Error true",
                          "module needing Node: No such module: "
                          "vornelle_shell",
                          "require: Cannot find module 'vornelle_page_frame'",
                          "uptime: true"));
}

TEST_F(RendererClientsTest, SubFramesGetBindingsOnlyWithTheirPreference) {
  test::WriteBytes(directory_.Child("child.html"),
                   "<script>console.log('child page')</script>");
  // The parent's "load" event waits for its iframe, so the lines of the child come before "load"
  // and the full list can be matched.
  const std::string page =
      "<iframe src=child.html></iframe><script>addEventListener('load',"
      " () => console.log('load'))</script>";
  // Logs the last part of the path, which tells the two frames apart: "/tmp/a/child.html" gives
  // "child.html".
  const std::string preload =
      "console.log('preload in ' + location.pathname.split('/').pop())";
  SetUpPage(preload, page, /*context_isolation=*/false);
  EXPECT_THAT(LoadAndCollect(PageUrl(), "load"),
              ElementsAre("preload in page.html", "child page", "load"));

  // Added between the loads, with the preload switch still in the list. The second load makes new
  // web contents, and the changed result depends on their renderer being started with this switch.
  // The child's preload line then comes before the child page's own.
  client_.switches_.push_back({kNodeIntegrationInSubFramesSwitch, ""});
  EXPECT_THAT(LoadAndCollect(PageUrl(), "load"),
              ElementsAre("preload in page.html", "preload in child.html",
                          "child page", "load"));
}

// A document's runtime context hears "exit" as it goes, and the next
// document's gets its own bindings (with Node: a new environment, which
// drives Node's loop once the first one went).
TEST_F(RendererClientsTest,
       TheRuntimeContextHearsExitAndTheNextDocumentIsEquipped) {
  // Written once, outside the loop, as both rounds navigate to it.
  test::WriteBytes(directory_.Child("second.html"),
                   "<script>console.log('second page')</script>");
  for (bool node : {false, true}) {
    SCOPED_TRACE(node ? "with Node" : "sandboxed");
    // SetUpPage only appends, so without this the second round would also carry the preload switch
    // of the first.
    client_.switches_.clear();
    if (node)
      client_.switches_.push_back({kNodeIntegrationSwitch, ""});
    // One preload serves both documents and chooses its branch by file name. Only page.html
    // navigates, at "document-end", so the second document does not navigate again.
    SetUpPage(R"(
const name = location.pathname.split('/').pop();
process.on('exit', () => console.log('exit ' + name));
// The second document's timer is set once its own script ran (a timer set
// before may fire while the parser still waits for its next turn).
const timer = () => setTimeout(() => console.log('timer in ' + name), 0);
if (name === 'second.html')
  addEventListener('load', timer);
else
  timer();
if (name === 'page.html')
  process.on('document-end', () => { location.href = 'second.html'; });
)",
              "<p>first", /*context_isolation=*/false);
    // Both rounds must give the same four lines. "exit page.html" has to come before anything from
    // the second document, and the closing timer line shows that timers still fire in the context
    // made after the navigation.
    EXPECT_THAT(LoadAndCollect(PageUrl(), "timer in second.html"),
                ElementsAre("timer in page.html", "exit page.html",
                            "second page", "timer in second.html"));
  }
}

// Keys and values are tried at their limits. A key of 39 characters is kept and one of 40 is
// dropped without an exception; a value of 20321 characters is cut to 20320. Clearing a key that
// was not set must do nothing, and setting a key twice keeps the later value.
constexpr char kCrashKeysPreload[] = R"(
const keys = process._linkedBinding('vornelle_renderer_crash_keys');
const k39 = 'k'.repeat(39);
const k40 = 'q'.repeat(40);
keys.setCrashParameter(k39, 'kept');
keys.setCrashParameter(k40, 'refused');
keys.setCrashParameter('twice', 'first');
keys.setCrashParameter('twice', 'second');
keys.setCrashParameter('long', 'v'.repeat(20321));
keys.clearCrashParameter('never-set');
let parameters = keys.getCrashParameters();
console.log('39 kept: ' + (parameters[k39] === 'kept'));
console.log('40 refused: ' + !(k40 in parameters));
console.log('last value: ' + parameters.twice);
console.log('cut to: ' + parameters.long.length);
keys.clearCrashParameter('twice');
console.log('cleared: ' + !('twice' in keys.getCrashParameters()));
try { keys.setCrashParameter('number', 5); }
catch (error) { console.log('number value: ' + error.name); }
)";

// After clearing `twice`, the preload asks for the parameters again instead of looking at the
// object it fetched earlier. A value that is not a string differs from an oversized one: it throws
// a TypeError and is not adjusted.
TEST_F(RendererClientsTest, CrashParametersOfARenderer) {
  SetUpPage(kCrashKeysPreload, "<p>page", /*context_isolation=*/false);
  EXPECT_THAT(
      LoadAndCollect(PageUrl(), "number value: TypeError"),
      ElementsAre("39 kept: true", "40 refused: true", "last value: second",
                  "cut to: 20320", "cleared: true", "number value: TypeError"));
}

// Calls `require('path')` directly, so the first line can appear only if Node's `require` works in
// the preload. There is no listener for "loaded" here, which is why the lists expected from this
// preload lack that line.
constexpr char kNodePreload[] = R"(
console.log('preload ' + [process.type, typeof require('path').join,
    process.contextIsolated, process.isMainFrame,
    typeof window.blinkfetch].join(' '));
window.fromPreload = 'preload-value';
for (const event of ['document-start', 'document-end'])
  process.on(event, () => console.log(event));
)";

// Counterpart of the sandboxed lifecycle test with the same page: the preload's value must be
// visible to the page's script, and the document events must surround that script in the same
// order.
TEST_F(RendererClientsTest, ANodePageRunsItsPreloadWithNodeBeforeThePage) {
  // May come before SetUpPage, which adds its switches to those already in the list.
  client_.switches_.push_back({kNodeIntegrationSwitch, ""});
  SetUpPage(kNodePreload, kLifecyclePage, /*context_isolation=*/false);
  EXPECT_THAT(
      LoadAndCollect(PageUrl(), "load"),
      ElementsAre("preload renderer function false true function",
                  "document-start", "page string", "document-end", "load"));
}

TEST_F(RendererClientsTest, AContextIsolatedNodePageHasNodeOnlyInItsOwnWorld) {
  client_.switches_.push_back({kNodeIntegrationSwitch, ""});
  // The page tests three globals with `typeof`, which gives "undefined" for a name that was not
  // declared, where reading the name would throw. The expected "page undefined undefined
  // undefined" stands for `fromPreload`, `require` and `process`, in that order.
  SetUpPage(kNodePreload,
            "<p>text<script>console.log('page ' + typeof window.fromPreload +"
            " ' ' + typeof require + ' ' + typeof process)</script><script>"
            "addEventListener('load', () => console.log('load'))</script>",
            /*context_isolation=*/true);
  EXPECT_THAT(
      LoadAndCollect(PageUrl(), "load"),
      ElementsAre("preload renderer function true true function",
                  "document-start", "page undefined undefined undefined",
                  "document-end", "load"));
}

// Keeps the windows pages open, each with a recorder.
class KeepingHooks : public engine::WebContentsEmbedderHooks {
 public:
  // Recorders go first because each was made on a raw pointer to one of the windows.
  ~KeepingHooks() override {
    recorders.clear();
    windows.clear();
  }
  // Takes over the new window. The pointer arrives by value, so if it were not stored the window
  // would be destroyed when the call ends, before its page could log anything.
  void AddNewContents(engine::WebContents* source,
                      std::unique_ptr<engine::WebContents> new_contents,
                      const engine::NewWindowRequest& request) override {
    // Must come before the move below, after which `new_contents` is null.
    recorders.push_back(std::make_unique<engine::test::WebContentsRecorder>(
        new_contents.get()));
    windows.push_back(std::move(new_contents));
  }
  // Filled together with `recorders`, so the same index in both means the same window.
  std::vector<std::unique_ptr<engine::WebContents>> windows;
  std::vector<std::unique_ptr<engine::test::WebContentsRecorder>> recorders;
};

// A window opened by script for a URL: its opener touching the initial empty
// document gives that document no bindings; the document of the URL gets
// them.
TEST_F(RendererClientsTest, AWindowOpenedForAUrlIsEquippedWithThatDocument) {
  test::WriteBytes(directory_.Child("second.html"),
                   "<script>console.log('second page')</script>");
  SetUpPage("console.log('preload in ' + location.href.split('/').pop())",
            "<script>const opened = window.open('second.html');"
            "console.log('initial ' + opened.document.URL);</script>",
            /*context_isolation=*/false);
  // A local object that the web contents only point to; it is destroyed before the fixture's
  // `contents_`, hence the detaching at the end of the test.
  KeepingHooks hooks;
  // Done by hand instead of through LoadAndCollect, because the hooks have to be set before the
  // page's script calls `window.open`.
  contents_ = engine::WebContents::Create(engine::WebContents::CreateParams());
  contents_->SetEmbedderHooks(&hooks);
  recorder_ =
      std::make_unique<engine::test::WebContentsRecorder>(contents_.get());
  ASSERT_TRUE(contents_->LoadUrl(engine::CanonicalUrl(PageUrl())));
  // Waits for the beginning of the line only; the full text, "initial about:blank", is compared
  // further down.
  ASSERT_TRUE(recorder_->WaitForLine("console 1 initial"));
  // The hook has received the window by the time the opener logs. The assertion also guards the
  // indexing that follows.
  ASSERT_EQ(hooks.recorders.size(), 1u);
  ASSERT_TRUE(hooks.recorders[0]->WaitForLine("console 1 second page"))
      << ::testing::PrintToString(hooks.recorders[0]->log());
  EXPECT_THAT(recorder_->ConsoleTexts(),
              ElementsAre("preload in page.html", "initial about:blank"));
  // A preload run in the initial empty document would show here as a first line naming
  // "about:blank". The list starts with second.html instead, and the preload line comes before the
  // page's own.
  EXPECT_THAT(hooks.recorders[0]->ConsoleTexts(),
              ElementsAre("preload in second.html", "second page"));
  contents_->SetEmbedderHooks(nullptr);
}

// What the frame utility handler hands the web contents' script object.
class RecordingTarget : public FrameUtilityTarget {
 public:
  // Keeps the pointer for comparison only; the frame is not owned here.
  void OnFrameFirstLayout(engine::RenderFrameHost* frame) override {
    first_layouts.push_back(frame);
  }
  void SetTemporaryZoom(double zoom_level) override {}
  std::vector<engine::RenderFrameHost*> first_layouts;
};

// Checks the whole way of the report: from the renderer's first layout, through the handler, to
// the target that the finder names for these web contents.
TEST_F(RendererClientsTest, TheFirstLayoutReachesTheContentsThroughTheHandler) {
  RecordingTarget target;
  engine::WebContents* watched = nullptr;
  // The finder is set on the class and not on one handler. It is bound to the address of
  // `watched`, not its value, so it can be set now and still find the web contents made further
  // down.
  FrameUtilityHandler::SetTargetFinder(engine::BindRepeating(
      [](RecordingTarget* target, engine::WebContents** watched,
         engine::WebContents* contents) -> FrameUtilityTarget* {
        // While `watched` is null, or for other web contents, the answer is no target.
        return contents == *watched ? target : nullptr;
      },
      &target, &watched));
  // The page has visible text, so there is something to lay out. It logs nothing, so the wait
  // below looks at the target instead of the console.
  SetUpPage("", "<p>visible text", /*context_isolation=*/false);
  contents_ = engine::WebContents::Create(engine::WebContents::CreateParams());
  // Set before the load, so that the finder already knows these web contents when the first report
  // arrives.
  watched = contents_.get();
  recorder_ =
      std::make_unique<engine::test::WebContentsRecorder>(contents_.get());
  ASSERT_TRUE(contents_->LoadUrl(engine::CanonicalUrl(PageUrl())));
  ASSERT_TRUE(
      recorder_->WaitUntil([&] { return !target.first_layouts.empty(); }));
  EXPECT_EQ(target.first_layouts.front(), contents_->GetPrimaryMainFrame());
  // No handler outlives its web contents.
  recorder_.reset();
  contents_.reset();
  // The count is for the class as a whole, so the web contents have to be destroyed before it can
  // be expected to be 0.
  EXPECT_EQ(FrameUtilityHandler::live_count_for_testing(), 0);
  // Drops the finder while the locals it is bound to still exist.
  FrameUtilityHandler::SetTargetFinder({});
}

// Chooses `file` for any file input.
class ChoosingHooks : public engine::WebContentsEmbedderHooks {
 public:
  explicit ChoosingHooks(engine::NativePath file) : file_(std::move(file)) {}
  // Answers within the call, whatever the mode and the accepted types. The callback is moved
  // because it runs once.
  void RunFileChooser(engine::RenderFrameHost* frame,
                      engine::FileChooserMode mode,
                      const std::vector<std::string>& accept_types,
                      FileChooserCallback callback) override {
    std::move(callback).Run({file_});
  }

 private:
  const engine::NativePath file_;
};

// The web utilities module gives a chosen File's path; script-made Files,
// Blobs and slices of a chosen file have none; anything else is a TypeError.
TEST_F(RendererClientsTest, WebUtilitiesGiveAChosenFilesPath) {
  // The script under test is in the page itself, so the page's own world needs `process`. This
  // switch without context isolation provides it.
  client_.switches_.push_back({kNodeIntegrationSwitch, ""});
  test::WriteBytes(directory_.Child("chosen.txt"), "chosen bytes");
  // The change listener collects its results into one console message joined by line breaks, then
  // logs "done". The three bad values and the call without an argument give the four TypeErrors
  // expected below. Brackets around the other paths make an empty result visible.
  SetUpPage("", R"(<input type=file id=f><script>
const { pathForFile } = process._linkedBinding('vornelle_web_utilities');
const input = document.getElementById('f');
input.addEventListener('change', () => {
  const file = input.files[0];
  const errors = [undefined, 'a/path', {}].map((value) => {
    try { pathForFile(value); return 'none'; } catch (e) { return e.name; }
  });
  let missing = 'none';
  try { pathForFile(); } catch (e) { missing = e.name; }
  console.log(['chosen ' + pathForFile(file),
               'made [' + pathForFile(new File(['x'], 'x.txt')) + ']',
               'blob [' + pathForFile(new Blob(['x'])) + ']',
               'slice [' + pathForFile(file.slice(1)) + ']',
               'errors ' + errors.join(' ') + ' ' + missing].join('\n'));
  console.log('done');
});
input.focus();
console.log('ready');
</script>)",
            /*context_isolation=*/false);
  ChoosingHooks hooks{engine::NativePath(directory_.Child("chosen.txt"))};
  contents_ = engine::WebContents::Create(engine::WebContents::CreateParams());
  contents_->SetEmbedderHooks(&hooks);
  recorder_ =
      std::make_unique<engine::test::WebContentsRecorder>(contents_.get());
  ASSERT_TRUE(contents_->LoadUrl(engine::CanonicalUrl(PageUrl())));
  // "ready" is logged after the change listener was added, so the choice made by the click cannot
  // arrive unheard.
  ASSERT_TRUE(recorder_->WaitForLine("console 1 ready"));
  engine::RenderWidgetHost* widget = contents_->GetRenderWidgetHost();
  ASSERT_TRUE(widget);
  // Press and release together make a click. They are sent as input events because browsers open a
  // file chooser only on a user's action, which a click made by script alone would not count as.
  for (engine::InputEvent::Type type :
       {engine::InputEvent::kMouseDown, engine::InputEvent::kMouseUp}) {
    engine::MouseEvent click;
    click.type = type;
    click.button = engine::MouseEvent::kLeftButton;
    click.click_count = 1;
    ASSERT_TRUE(widget->ForwardMouseEvent(click));
  }
  // The list ends before "done", so it has two entries: "ready" and the single message of several
  // lines.
  EXPECT_THAT(
      recorder_->WaitForConsoleTextsBefore("done"),
      ElementsAre("ready",
                  "chosen " + directory_.Child("chosen.txt") +
                      "\nmade []\nblob []\nslice []\n"
                      "errors TypeError TypeError TypeError TypeError"));
  // `hooks` is destroyed at the end of this test, before the fixture's web contents, which must
  // not keep pointing to it.
  contents_->SetEmbedderHooks(nullptr);
}

}  // namespace
}  // namespace vornelle
