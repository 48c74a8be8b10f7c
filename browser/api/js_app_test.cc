// The application object: lifecycle notifications as events (and what a
// prevented event does), its members seen from script, and the argument
// rules of its bound members.
#include "browser/api/js_app.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/app_lifecycle.h"
#include "browser/app_process_hooks.h"
#include "browser/embedder_browser_client.h"
#include "common/api/application_identity.h"
#include "common/embedder_path_keys.h"
#include "common/event_emitter.h"
#include "common/structured_clone.h"
#include "common/test/node_test_environment.h"
#include "engine/base/base_paths.h"
#include "engine/base/command_line.h"
#include "engine/base/environment.h"
#include "engine/base/path_service.h"
#include "engine/base/run_loop.h"
#include "engine/base/scoped_path_override.h"
#include "engine/base/test/task_environment.h"
#include "engine/content/browser/gpu_state_registry.h"
#include "engine/content/common/structured_clone_message.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

// Drives a JsApp inside a live Node environment: a test sends lifecycle notifications or runs
// script against `app`, then compares the recorded events, the thrown messages or the native
// state. Tests that use `app` from script call CreateWrappedApp() first; it stores the event
// emitter's prototype, makes the object and replaces `emit` with a recorder that TakeEvents()
// reads and empties. It is kept out of SetUp() so that a test can also run without a stored
// prototype or use JsApp::Get(). The object observes the lifecycle, so it is deleted first, and
// both go before the Node environment and its isolate.
class JsAppTest : public test::NodeTest {
 protected:
  void SetUp() override {
    test::NodeTest::SetUp();
    lifecycle_ = std::make_unique<AppLifecycle>();
  }

  // Undoes in dependency order what the test made, then clears the process-wide state that would
  // otherwise reach the next test: the GPU registry, the name and version overrides and the path
  // overrides. The base class comes last because the wrapper needs the isolate while its object is
  // deleted.
  void TearDown() override {
    // Null in tests that made no object here or already deleted it, which makes this a no-op. A
    // test that deletes the object early must therefore set app_ back to null.
    delete app_;
    lifecycle_.reset();
    engine::GpuStateRegistry::DestroyForTesting();
    GetApplicationNameOverride().clear();
    GetApplicationVersionOverride().clear();
    engine::PathService::RemoveOverrideForTesting(DIR_APP_LOGS);
    engine::PathService::RemoveOverrideForTesting(engine::DIR_APP_DATA);
    test::NodeTest::TearDown();
  }

  // The application object of this test's lifecycle as the global `app`,
  // with `events` recording every event (name and arguments after the event
  // object).
  void CreateWrappedApp() {
    v8::HandleScope scope(isolate());
    // Has to precede GetOrCreateWrapper(), which returns an empty handle while no prototype is
    // stored; ToLocalChecked() would then abort the process.
    SetEventEmitterPrototype(
        isolate(), Run("require('events').prototype").As<v8::Object>());
    app_ = new JsApp(lifecycle_.get());
    node_env().SetGlobal("app",
                         app_->GetOrCreateWrapper(isolate()).ToLocalChecked());
    // Calling the emitter's constructor on `app` sets up its listener state. The own `emit`
    // property then shadows the inherited one, so native emissions pass through it too. It records
    // the event before any listener runs, so nested emissions are listed after the outer one, and
    // it prevents the events named in `preventing` before handing on to the real `emit`.
    Run(R"js(
      require('events').call(app);
      globalThis.events = [];
      globalThis.preventing = new Set();
      const emit = app.emit;
      app.emit = function(name, event, ...args) {
        events.push([name, ...args]);
        if (preventing.has(name)) event.preventDefault();
        return emit.call(this, name, event, ...args);
      };
    )js");
  }

  // Returns the recorded events as JSON and empties the list, so each call reports only what
  // happened since the last one. With one exit recorded the text is [["exiting",7]].
  std::string TakeEvents() {
    return RunToString(
        "(() => { const text = JSON.stringify(events); events = []; "
        "return text; })()");
  }

  engine::test::TaskEnvironment task_environment_;
  // Has to exist before the JsApp is constructed, since the constructor makes itself the delegate
  // of the current browser client. As a member it also outlives app_, which TearDown() deletes.
  EmbedderBrowserClient browser_client_;
  std::unique_ptr<AppLifecycle> lifecycle_;
  // Owned; deleted before the lifecycle (its observer) and the isolate.
  JsApp* app_ = nullptr;
};

TEST_F(JsAppTest, EveryNotificationBecomesItsEvent) {
  CreateWrappedApp();
  // Gives no event, and neither does NotifyMainLoopAboutToRun() below; those two only do native
  // set-up. That is why six notifications leave four entries.
  lifecycle_->NotifyThreadsAboutToStart();
  lifecycle_->NotifyLaunchWillFinish();
  lifecycle_->NotifyLaunchFinished(engine::GenericValue::Dict());
  lifecycle_->NotifyMainLoopAboutToRun();
  lifecycle_->NotifyAccessibilitySupportChanged();
  // Only announces that the windows are gone: the expected list holds no quit event after it, so
  // the Quit() below starts from an application that is still running.
  lifecycle_->LastWindowClosed();
  EXPECT_EQ(TakeEvents(),
            R"([["launch-starting"],["launch-finished",{}],)"
            R"(["accessibility-changed",false],["all-windows-closed"]])");

  // A quit with no windows asks twice, then shuts down with exit code 0.
  lifecycle_->Quit();
  EXPECT_EQ(TakeEvents(),
            R"([["quit-requested"],["quit-confirming"],["exiting",0]])");
  EXPECT_TRUE(lifecycle_->IsShuttingDown());
}

TEST_F(JsAppTest, PreventedEventsSetTheFlagAndOthersLeaveIt) {
  CreateWrappedApp();
  // The methods are called directly through member pointers, without the lifecycle, so that the
  // incoming value of the flag can be chosen. The rows with flag_before true and no prevention
  // check that an allowed event leaves true in place instead of writing false.
  const struct {
    const char* name;
    void (JsApp::*notify)(bool*);
    bool prevented_by_script;
    bool flag_before;
    bool flag_after;
  } kCases[] = {
      {"quit-requested", &JsApp::QuitRequested, true, false, true},
      {"quit-requested", &JsApp::QuitRequested, false, false, false},
      // Never reset: another observer may have prevented already.
      {"quit-requested", &JsApp::QuitRequested, false, true, true},
      {"quit-confirming", &JsApp::QuitConfirming, true, false, true},
      {"quit-confirming", &JsApp::QuitConfirming, false, false, false},
      {"quit-confirming", &JsApp::QuitConfirming, false, true, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.name) +
                 (c.prevented_by_script ? " prevented" : " allowed"));
    // Builds new Set(['quit-requested']) for a prevented row and new Set() for an allowed one, so
    // no row inherits the prevention of the row before.
    Run(std::string("preventing = new Set(") +
        (c.prevented_by_script ? "['" + std::string(c.name) + "']" : "") + ")");
    bool flag = c.flag_before;
    (app_->*c.notify)(&flag);
    EXPECT_EQ(flag, c.flag_after);
  }

  // Through the lifecycle: a prevented request keeps the application running,
  // and the next quit, allowed, ends it. Preventing "exiting" changes nothing.
  Run("preventing = new Set(['quit-requested', 'exiting'])");
  lifecycle_->Quit();
  // A prevented request has to take back the quitting state as well; if it stayed set, the
  // application would count as quitting while it goes on running.
  EXPECT_FALSE(lifecycle_->IsQuitting());
  EXPECT_FALSE(lifecycle_->IsShuttingDown());
  Run("preventing.delete('quit-requested')");
  // 'exiting' is still in the set here, so reaching shutdown also shows that preventing that event
  // has no effect.
  lifecycle_->Quit();
  EXPECT_TRUE(lifecycle_->IsShuttingDown());
}

TEST_F(JsAppTest, ExitSkipsThePreventableEventsAndCarriesItsCode) {
  CreateWrappedApp();
  // Both events would stop the exit if they were emitted, so reaching shutdown with "exiting" as
  // the single entry shows that they were skipped, not merely allowed.
  Run("preventing = new Set(['quit-requested', 'quit-confirming'])");
  Run("app.lifecycleOperation(7)");
  EXPECT_TRUE(lifecycle_->IsShuttingDown());
  EXPECT_EQ(TakeEvents(), R"([["exiting",7]])");
}

TEST_F(JsAppTest, AnExitInsideExitingKeepsTheReportedCode) {
  CreateWrappedApp();
  // The listener runs while the exit with code 3 is being emitted, so its own call with 5 arrives
  // after the code has been reported. It must neither emit a second "exiting" nor replace the 3.
  Run("app.on('exiting', () => app.lifecycleOperation(5));");
  Run("app.lifecycleOperation(3)");
  EXPECT_EQ(TakeEvents(), R"([["exiting",3]])");
  // Later shutdown notifications report the same code.
  app_->ShuttingDown();
  EXPECT_EQ(TakeEvents(), R"([["exiting",3]])");
}

TEST_F(JsAppTest, ExitWithoutACodeExitsWithZero) {
  CreateWrappedApp();
  // An unconvertible code counts as none.
  Run("app.lifecycleOperation('seven')");
  EXPECT_EQ(TakeEvents(), R"([["exiting",0]])");
}

TEST_F(JsAppTest, WithoutAWrapperNothingIsEmittedOrPrevented) {
  // The event emitter's prototype was never stored in this isolate: no
  // wrapper can be made, so a preventable notification counts as allowed.
  app_ = new JsApp(lifecycle_.get());
  bool flag = false;
  // EmitWithEvent() finds no wrapper and returns false before emitting, so the flag keeps its
  // false.
  app_->QuitRequested(&flag);
  EXPECT_FALSE(flag);
  EXPECT_FALSE(app_->EmitWithEvent(kQuitConfirmingEvent));
  lifecycle_->Quit();
  EXPECT_TRUE(lifecycle_->IsShuttingDown());
  // The failed attempts above must not leave a half-made wrapper behind.
  EXPECT_TRUE(app_->GetExistingWrapper(isolate()).IsEmpty());
}

TEST_F(JsAppTest, NameVersionAndLaunchState) {
  CreateWrappedApp();
  Run("app.writeName('Sample'); app.writeVersion('1.2.3')");
  EXPECT_EQ(RunToString("[app.readName(), app.readVersion()].join()"),
            "Sample,1.2.3");
  // An empty name removes the override instead of storing an empty string, so the next read gives
  // the built-in product name.
  Run("app.writeName('')");
  EXPECT_EQ(RunToString("app.readName()"), kProductName);

  // The promise is taken before launch so that the test sees it pending first. `settled` counts
  // the reactions that ran: 0 while pending, and 1 once launch has resolved it.
  Run(R"js(
    globalThis.first = app.launchedPromise();
    globalThis.settled = 0;
    first.then(() => ++settled);
  )js");
  EXPECT_EQ(RunToString("[app.hasLaunched(), settled].join()"), "false,0");
  lifecycle_->NotifyLaunchFinished(engine::GenericValue::Dict());
  // Promise reactions do not run inside the notification itself; the loop has to turn before
  // `settled` can become 1.
  node_env().SpinLoop();
  EXPECT_EQ(RunToString("[app.hasLaunched(), settled, "
                        "app.launchedPromise() === first].join()"),
            "true,1,true");
}

TEST_F(JsAppTest, BadgeCountAndAboutOptions) {
  CreateWrappedApp();
  // The rows run in order on one lifecycle, and `stored` is the count after the call. The refused
  // -1 therefore still shows the 3 of the first row. 2 ** 40 is 1099511627776 and is clamped to
  // 2147483647. The string '5' is not converted to 5 but treated like a missing argument, which
  // sets 0.
  const struct {
    const char* call;
    const char* result;
    int stored;
  } kCases[] = {
      {"app.setBadge(3)", "true", 3},
      {"app.setBadge(-1)", "false", 3},
      // Numbers beyond 32 bits saturate, never wrap.
      {"app.setBadge(2 ** 40)", "true", 2147483647},
      {"app.setBadge()", "true", 0},
      {"app.setBadge('5')", "true", 0},
      {"app.setBadge(0)", "true", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(RunToString(c.call), c.result);
    EXPECT_EQ(lifecycle_->badge_count(), c.stored);
    EXPECT_EQ(RunToString("app.badgeValue()"), std::to_string(c.stored));
  }

  Run("app.setAboutOptions({applicationName: 'Sample', version: '1.0'})");
  const std::string* name =
      lifecycle_->about_panel_options().FindString("applicationName");
  ASSERT_TRUE(name);
  EXPECT_EQ(*name, "Sample");
  // rfind() with position 0 gives 0 only when the text starts with the prefix, so the check fixes
  // the error's type and leaves its wording open.
  EXPECT_EQ(RunExpectingException("app.setAboutOptions('text')")
                .rfind("TypeError:", 0),
            0u);
  // The options of the earlier call survive, so a rejected argument must not clear them first.
  EXPECT_TRUE(lifecycle_->about_panel_options().FindString("applicationName"));
}

TEST_F(JsAppTest, PathMembers) {
  CreateWrappedApp();
  // Order matters, because overrides last from row to row: 'logs' has to fail before the later row
  // that sets it. An unknown name with a relative path reports the path, so the path is checked
  // before the name. For setLogsFolder(), undefined and 5 count as no path, while null and ''
  // count as a path that is not absolute.
  const struct {
    const char* source;
    const char* result;  // "Name: message" when the call throws.
  } kCases[] = {
      {"app.lookUpPath('nope')", "Error: Failed to get 'nope' path"},
      {"app.lookUpPath('recent')", "Error: Failed to get 'recent' path"},
      {"app.lookUpPath('logs')", "Error: Failed to get 'logs' path"},
      {"app.overridePath('nope', 'relative')", "Error: Path must be absolute"},
      {"app.overridePath('nope', '/abs')",
       "Error: Failed to set the path: the name is unknown or the path cannot "
       "be used"},
      {"app.overridePath('appData', '/tmp/app-data'); "
       "app.lookUpPath('appData')",
       "/tmp/app-data"},
      // No path and no user-data folder: nothing happens.
      {"app.setLogsFolder()", "undefined"},
      {"app.setLogsFolder(undefined)", "undefined"},
      // Unconvertible counts as absent.
      {"app.setLogsFolder(5)", "undefined"},
      {"app.setLogsFolder(null)", "Error: Path must be absolute"},
      {"app.setLogsFolder('')", "Error: Path must be absolute"},
      {"app.setLogsFolder('/tmp/app-logs'); app.lookUpPath('logs')",
       "/tmp/app-logs"},
      {"app.lookUpPath()", "TypeError: Not enough arguments."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.source);
    std::string exception;
    v8::HandleScope scope(isolate());
    v8::Local<v8::Value> result;
    // An empty result means that the script threw and `exception` was filled, so one expected
    // column serves both outcomes. A call that returns nothing is compared as the text
    // "undefined".
    if (node_env().RunScript(c.source, &exception).ToLocal(&result)) {
      EXPECT_EQ(*v8::String::Utf8Value(isolate(), result),
                std::string(c.result));
    } else {
      EXPECT_EQ(exception, c.result);
    }
  }
}

TEST_F(JsAppTest, ReadyStateDecidesWhichMembersRun) {
  CreateWrappedApp();
  EXPECT_EQ(RunExpectingException("app.systemLocaleName()"),
            "Error: app.systemLocaleName() can only be called after the "
            "application has launched");
  EXPECT_EQ(RunExpectingException("app.setAccessibilityEnabled(true)"),
            "Error: app.setAccessibilityEnabled() can only be called after the "
            "application has launched");

  // GPU switches before launch: pending until the registry exists.
  Run("app.turnOffGpuAcceleration(); app.turnOff3dApiBlocking()");
  // With no registry to tell, the calls leave only these flags; NotifyThreadsAboutToStart() below
  // creates the registry, hands both requests over and clears the GPU flag.
  EXPECT_TRUE(app_->gpu_disable_pending());
  EXPECT_TRUE(app_->blocking_3d_disable_pending());
  EXPECT_FALSE(engine::GpuStateRegistry::Get());
  lifecycle_->NotifyThreadsAboutToStart();
  ASSERT_TRUE(engine::GpuStateRegistry::Get());
  EXPECT_TRUE(
      engine::GpuStateRegistry::Get()->hardware_acceleration_disabled());
  EXPECT_TRUE(
      engine::GpuStateRegistry::Get()->domain_blocking_for_3d_apis_disabled());
  EXPECT_FALSE(app_->gpu_disable_pending());
  // Once the registry exists it is told at once.
  engine::GpuStateRegistry::DestroyForTesting();
  // The fresh registry has not seen the earlier request, so the check below passes only if the new
  // call reaches it directly. The pending flag staying false shows that the request was not queued
  // as well.
  engine::GpuStateRegistry::Create();
  Run("app.turnOffGpuAcceleration()");
  EXPECT_TRUE(
      engine::GpuStateRegistry::Get()->hardware_acceleration_disabled());
  EXPECT_FALSE(app_->gpu_disable_pending());

  lifecycle_->NotifyLaunchFinished(engine::GenericValue::Dict());
  // Drops the launch event so that the comparison further down sees only the accessibility events.
  TakeEvents();
  EXPECT_EQ(RunExpectingException("app.turnOffGpuAcceleration()"),
            "Error: app.turnOffGpuAcceleration() can only be called before "
            "the application has launched");
  EXPECT_EQ(RunExpectingException("app.turnOff3dApiBlocking()"),
            "Error: app.turnOff3dApiBlocking() can only be called before the "
            "application has launched");
  // The refused call must throw before it records a request, since launch has passed and nothing
  // should be left waiting.
  EXPECT_FALSE(app_->gpu_disable_pending());

  // Accessibility, by the argument's truthiness, is announced by its event.
  Run("app.setAccessibilityEnabled(1)");
  EXPECT_EQ(RunToString("app.accessibilityEnabled()"), "true");
  Run("app.setAccessibilityEnabled('')");
  EXPECT_EQ(RunToString("app.accessibilityEnabled()"), "false");
  EXPECT_EQ(
      TakeEvents(),
      R"([["accessibility-changed",true],["accessibility-changed",false]])");
  EXPECT_EQ(RunExpectingException("app.setAccessibilityEnabled()"),
            "TypeError: Not enough arguments.");
}

TEST_F(JsAppTest, LocaleMembersFollowTheEnvironment) {
  CreateWrappedApp();
  // systemLocaleName() throws until the application has launched.
  lifecycle_->NotifyLaunchFinished(engine::GenericValue::Dict());
  const std::optional<std::string> saved =
      engine::ProcessEnvironment::Get("LC_ALL");
  // In pt_BR.UTF-8 the encoding is dropped, BR becomes the country and the locale is joined with a
  // hyphen. "sv" names no country, so that column is empty and not guessed from the language.
  const struct {
    const char* lc_all;
    const char* country;
    const char* locale;
  } kCases[] = {
      {"pt_BR.UTF-8", "BR", "pt-BR"},
      {"sv", "", "sv"},
      // The engine's system locale falls back to its default; the country
      // is only ever the one the environment names.
      {"C", "", "en-US"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.lc_all);
    // Set between calls within one process, so both members have to read the environment each
    // time; a cached first answer would fail the second row.
    engine::ProcessEnvironment::Set("LC_ALL", c.lc_all);
    EXPECT_EQ(RunToString("app.countryCode()"), c.country);
    EXPECT_EQ(RunToString("app.systemLocaleName()"), c.locale);
  }
  // LC_ALL belongs to the whole process. If it was unset before, it is removed again, since an
  // empty value is not the same as none.
  if (saved)
    engine::ProcessEnvironment::Set("LC_ALL", *saved);
  else
    engine::ProcessEnvironment::Unset("LC_ALL");
}

TEST_F(JsAppTest, BoundMembersReadTheirArgumentsOrRunNothing) {
  CreateWrappedApp();
  // A known value to compare against: after each rejected call the folder must still read
  // '/first', which shows that the member did not run with partial arguments.
  Run("app.setAppFolder('/first')");
  // Object.create(app) inherits the members but is not itself the wrapper, so being on the
  // prototype chain is not enough for a receiver to be accepted.
  const struct {
    const char* source;
    const char* exception;
  } kCases[] = {
      // Another receiver: the class is named and nothing runs.
      {"app.setAppFolder.call({}, '/other')",
       "TypeError: Illegal invocation: the receiver is not an instance of the "
       "class App"},
      {"app.appFolder.call(Object.create(app))",
       "TypeError: Illegal invocation: the receiver is not an instance of the "
       "class App"},
      {"app.setAppFolder()", "TypeError: Not enough arguments."},
      {"app.overridePath('userData')", "TypeError: Not enough arguments."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(RunExpectingException(c.source), c.exception);
    EXPECT_EQ(RunToString("app.appFolder()"), "/first");
  }
  std::string conversion = RunExpectingException("app.setAppFolder(5)");
  EXPECT_EQ(conversion.rfind("TypeError:", 0), 0u) << conversion;
  EXPECT_EQ(RunToString("app.appFolder()"), "/first");

  // Extra arguments are ignored.
  Run("app.setAppFolder('/second', 'extra', 3)");
  EXPECT_EQ(app_->app_folder().value(), "/second");
  // Members bound to the lifecycle do not look at the receiver.
  Run("app.writeName.call(null, 'Unbound')");
  // The name written through a null receiver is read back through an undefined one, so both calls
  // reach the same lifecycle without `this`.
  EXPECT_EQ(RunToString("app.readName.call(undefined)"), "Unbound");

  // Read-only properties.
  EXPECT_EQ(RunToString("[app.emulatedOnArm64, typeof app.runsPackaged]"),
            "false,boolean");
  // The assignment neither throws here nor changes the value.
  Run("app.emulatedOnArm64 = true");
  EXPECT_EQ(RunToString("app.emulatedOnArm64"), "false");
}

TEST_F(JsAppTest, MembersOfAnEndedLifecycleThrow) {
  CreateWrappedApp();
  // Binding keeps the function callable after the native object has gone. It fails on the ended
  // lifecycle, while appFolder() below needs the JsApp itself and fails on the destroyed object,
  // hence the two different messages.
  Run("globalThis.requestQuit = app.requestQuit.bind(app)");
  app_->LastWindowClosed();  // Still observing: nothing breaks.
  delete app_;
  // Keeps TearDown() from deleting the object a second time.
  app_ = nullptr;
  lifecycle_.reset();
  // The member table captured the lifecycle that is gone.
  EXPECT_EQ(RunExpectingException("requestQuit()"),
            "Error: The application's lifecycle has ended");
  // The wrapper outlives its native object and reads as destroyed.
  EXPECT_EQ(RunExpectingException("app.appFolder()"),
            "TypeError: Object has been destroyed");
}

TEST_F(JsAppTest, BrowserClientDelegateAndUserAgent) {
  CreateWrappedApp();
  EXPECT_EQ(browser_client_.delegate(), app_);
  // Read before any override is set, so that the check after the empty string can tell that the
  // default came back.
  const std::string default_agent = browser_client_.GetUserAgent();
  EXPECT_EQ(RunToString("app.fallbackUserAgent"), default_agent);
  Run("app.fallbackUserAgent = 'Sample/1.0'");
  EXPECT_EQ(browser_client_.GetUserAgent(), "Sample/1.0");
  // A value that does not convert throws and keeps the override.
  EXPECT_EQ(
      RunExpectingException("app.fallbackUserAgent = 5").rfind("TypeError:", 0),
      0u);
  EXPECT_EQ(RunToString("app.fallbackUserAgent"), "Sample/1.0");
  // An empty string removes the override; it does not make the user agent empty.
  Run("app.fallbackUserAgent = ''");
  EXPECT_EQ(RunToString("app.fallbackUserAgent"), default_agent);

  delete app_;
  app_ = nullptr;
  // The destructor has to withdraw the delegate, because the browser client lives on and would
  // otherwise call into a deleted object.
  EXPECT_EQ(browser_client_.delegate(), nullptr);
}

TEST_F(JsAppTest, ModuleExportsTheProcessInstanceOnce) {
  v8::HandleScope scope(isolate());
  v8::Local<v8::Object> exports = v8::Object::New(isolate());
  {
    // Before the prototype is stored the module refuses, and nothing is made.
    v8::TryCatch try_catch(isolate());
    // The initialiser throws while no prototype is stored; the TryCatch keeps that exception from
    // staying pending when the second attempt below runs on the same `exports`.
    InitializeAppModule(exports, v8::Undefined(isolate()), context(), nullptr);
    EXPECT_TRUE(try_catch.HasCaught());
  }
  SetEventEmitterPrototype(isolate(),
                           Run("require('events').prototype").As<v8::Object>());
  InitializeAppModule(exports, v8::Undefined(isolate()), context(), nullptr);
  node_env().SetGlobal("exports", exports);
  EXPECT_EQ(RunToString("exports.app instanceof require('events')"), "true");
  EXPECT_EQ(RunToString("exports.app.constructor.name"), "App");
  v8::Local<v8::Object> again = v8::Object::New(isolate());
  InitializeAppModule(again, v8::Undefined(isolate()), context(), nullptr);
  node_env().SetGlobal("again", again);
  // Each initialisation fills its own exports object, but both hold the one wrapper of the process
  // instance, so script can compare `app` by identity.
  EXPECT_EQ(RunToString("again.app === exports.app"), "true");
  // The process instance is never destroyed; this test's isolate goes, so it
  // is deleted here by hand (its wrapper reads as destroyed afterwards).
  delete JsApp::Get();
}

}  // namespace
}  // namespace vornelle

namespace vornelle {
namespace {

TEST_F(JsAppTest, ForceSandboxDropsOnlyTheExactSwitch) {
  // Static because SetAppProcessHooks() is given its address. The switch is named without dashes
  // here and appears in the command line as --enable-sandbox.
  static constexpr AppProcessHooks kHooks = {.sandbox_switch =
                                                 "enable-sandbox"};
  const AppProcessHooks* previous_hooks = GetAppProcessHooks();
  SetAppProcessHooks(&kHooks);
  // The command line is shared by the whole process, so a copy is kept and put back at the end; if
  // there was none, it is left reset.
  const bool had_command_line =
      engine::ProcessCommandLine::InitializedForCurrentProcess();
  std::optional<engine::ProcessCommandLine> saved;
  if (had_command_line)
    saved = *engine::ProcessCommandLine::ForCurrentProcess();
  engine::ProcessCommandLine::Reset();
  // "--no-sandbox" appears twice to show that every occurrence goes, and "--no-sandboxing" shares
  // its prefix to show that the whole argument is compared. Five arguments lose two and gain the
  // hooks' switch at the end, which leaves four.
  const char* const argv[] = {"/app/vornelle", "--no-sandbox",
                              "--no-sandboxing", "--no-sandbox", "file"};
  ASSERT_TRUE(engine::ProcessCommandLine::Init(5, argv));
  CreateWrappedApp();
  Run("app.forceSandbox()");
  EXPECT_EQ(engine::ProcessCommandLine::ForCurrentProcess()->argv(),
            (std::vector<std::string>{"/app/vornelle", "--no-sandboxing",
                                      "file", "--enable-sandbox"}));
  lifecycle_->NotifyLaunchFinished(engine::GenericValue::Dict());
  EXPECT_EQ(RunExpectingException("app.forceSandbox()"),
            "Error: app.forceSandbox() can only be called before the "
            "application has launched");
  engine::ProcessCommandLine::Reset();
  if (saved) {
    // These pointers refer to the strings inside `saved`, which therefore has to stay alive and
    // unchanged until Init() has returned.
    std::vector<const char*> old_argv;
    for (const std::string& argument : saved->argv())
      old_argv.push_back(argument.c_str());
    engine::ProcessCommandLine::Init(static_cast<int>(old_argv.size()),
                                     old_argv.data());
  }
  SetAppProcessHooks(previous_hooks);
}

}  // namespace
}  // namespace vornelle

namespace vornelle {
namespace {

TEST_F(JsAppTest, AnotherInstanceIsAnnouncedByTheLaunchState) {
  CreateWrappedApp();
  // A value as the other process serialised it: the number 42.
  v8::HandleScope scope(isolate());
  engine::StructuredCloneMessage message;
  ASSERT_TRUE(SerializeScriptValue(isolate(), Run("42"), &message));
  // Copies the serialised bytes into the plain vector that OnOtherInstance() takes, so it has to
  // turn them back into 42 by itself.
  const std::vector<uint8_t> data(message.data(),
                                  message.data() + message.size());
  const std::vector<std::string> argv = {"/app/vornelle", "--second"};
  const engine::NativePath cwd("/work/dir");

  // Before launch: taken, and emitted from a later task.
  EXPECT_TRUE(app_->OnOtherInstance(argv, cwd, data));
  // Still empty although the message was accepted: the emission waits in a posted task until the
  // run loop below runs it.
  EXPECT_EQ(TakeEvents(), "[]");
  engine::RunLoop().RunUntilIdle();
  EXPECT_EQ(TakeEvents(),
            R"([["other-instance-launched",["/app/vornelle","--second"],)"
            R"("/work/dir",42]])");

  // After launch: at once. Bytes that are not a message arrive as null.
  lifecycle_->NotifyLaunchFinished(engine::GenericValue::Dict());
  TakeEvents();
  // Two bytes that do not decode and an empty vector both arrive as null, and neither stops the
  // event or makes the call return false.
  EXPECT_TRUE(app_->OnOtherInstance(argv, cwd, {0x01, 0x02}));
  EXPECT_TRUE(app_->OnOtherInstance(argv, cwd, {}));
  EXPECT_EQ(TakeEvents(),
            R"([["other-instance-launched",["/app/vornelle","--second"],)"
            R"("/work/dir",null],["other-instance-launched",)"
            R"(["/app/vornelle","--second"],"/work/dir",null]])");

  // While shutting down: refused, nothing emitted.
  lifecycle_->Quit();
  TakeEvents();
  ASSERT_TRUE(lifecycle_->IsShuttingDown());
  EXPECT_FALSE(app_->OnOtherInstance(argv, cwd, data));
  // Runs whatever was posted, so the empty list also rules out an event that was merely delayed,
  // as happens before launch.
  engine::RunLoop().RunUntilIdle();
  EXPECT_EQ(TakeEvents(), "[]");
}

}  // namespace
}  // namespace vornelle
