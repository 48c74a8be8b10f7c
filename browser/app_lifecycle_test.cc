// AppLifecycle: the quit road through observers and windows, the last window
// closing without a quit, the ready promise, the user-data directory, the
// name and version fallbacks and the main loop's quit closure.
#include "browser/app_lifecycle.h"

#include <memory>
#include <string>
#include <vector>

#include "browser/app_lifecycle_observer.h"
#include "browser/ui/test/test_shell_window.h"
#include "browser/ui/window_list.h"
#include "common/api/app_lifecycle_hooks.h"
#include "common/api/application_identity.h"
#include "common/app_lifecycle_probe.h"
#include "common/record_converters/startup_launch_settings.h"
#include "common/test/node_test_environment.h"
#include "engine/base/base_paths.h"
#include "engine/base/bind.h"
#include "engine/base/file_util.h"
#include "engine/base/native_path.h"
#include "engine/base/scoped_path_override.h"
#include "engine/base/scoped_temp_dir.h"
#include "engine/base/test/task_environment.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Records every notification; prevents where it is told to.
class RecordingObserver : public AppLifecycleObserver {
 public:
  // The log is borrowed and must outlive the observer. Sharing one log with the test windows is
  // what lets a test check the order of notifications and window closes together.
  explicit RecordingObserver(std::vector<std::string>* log) : log_(log) {}

  // The call is logged before the switch is read, so a prevented step still appears in the log.
  // The flag is left alone unless preventing, since other observers share it.
  void QuitRequested(bool* prevent) override {
    log_->push_back("quit-requested");
    if (prevent_requested)
      *prevent = true;
  }
  void QuitConfirming(bool* prevent) override {
    log_->push_back("quit-confirming");
    if (prevent_confirming)
      *prevent = true;
  }
  void LastWindowClosed() override { log_->push_back("last-window-closed"); }
  void ShuttingDown() override { log_->push_back("shutting-down"); }
  void LaunchWillFinish() override { log_->push_back("launch-will-finish"); }
  // The launch information is dropped: these tests check only when the notification comes.
  void LaunchFinished(engine::GenericValue::Dict launch_info) override {
    log_->push_back("launch-finished");
  }
  void MainLoopAboutToRun() override { log_->push_back("main-loop"); }
  void ThreadsAboutToStart() override { log_->push_back("threads"); }

  // Read at the moment of each notification, so a test may change them between two quits on the
  // same observer.
  bool prevent_requested = false;
  bool prevent_confirming = false;

 private:
  std::vector<std::string>* log_;
};

// How a test window answers a request to close.
enum class OnClose { kClose, kVeto, kLater };

// A window whose answer to Close() is fixed when it is built. It never deletes itself, so a test
// can still use its pointer after it has reported itself closed.
class TestWindow : public TestShellWindow {
 public:
  TestWindow(std::vector<std::string>* log, OnClose on_close, bool visible)
      : log_(log), on_close_(on_close), visible_(visible) {}

  // kClose and kVeto answer before Close() returns, so the quit road moves on inside the call.
  // kLater reports nothing: the road stays open until the test calls NotifyWindowClosed() itself.
  void Close() override {
    log_->push_back("window-close");
    if (on_close_ == OnClose::kClose)
      NotifyWindowClosed();
    else if (on_close_ == OnClose::kVeto)
      NotifyWindowCloseCancelled();
  }
  // Only remembers the last request, for focused() to report.
  void Focus(bool focus) override { focused_ = focus; }
  bool IsVisible() const override { return visible_; }

  bool focused() const { return focused_; }

 private:
  std::vector<std::string>* log_;
  OnClose on_close_;
  bool visible_;
  bool focused_ = false;
};

// Gives each test one live AppLifecycle with a logging observer and a counting quit closure. A
// test that replaces the lifecycle must add the observer again, and set a new closure if it counts
// quit runs.
class AppLifecycleTest : public ::testing::Test {
 protected:
  // The observer may take the address of log_ because log_ is declared, and so constructed, before
  // it. The closure keeps a plain pointer to quit_runs_, which therefore has to live as long as
  // the closure can run.
  AppLifecycleTest() : observer_(&log_) {
    lifecycle_ = std::make_unique<AppLifecycle>();
    lifecycle_->AddObserver(&observer_);
    lifecycle_->SetMainLoopQuitClosure(engine::BindOnce(
        [](int* runs) { ++*runs; }, engine::Unretained(&quit_runs_)));
  }
  // The observer is unregistered while the lifecycle still exists, so lifecycle_ must not be null
  // when a test ends. The name and version overrides live outside the lifecycle and would carry
  // over into the next test if they were not cleared.
  ~AppLifecycleTest() override {
    lifecycle_->RemoveObserver(&observer_);
    windows_.clear();
    lifecycle_.reset();
    GetApplicationNameOverride().clear();
    GetApplicationVersionOverride().clear();
  }

  // The fixture owns the window; the returned pointer stays good until windows_ is cleared. Adding
  // more windows does not move earlier ones, since the vector holds pointers.
  TestWindow* AddWindow(OnClose on_close, bool visible = true) {
    windows_.push_back(std::make_unique<TestWindow>(&log_, on_close, visible));
    return windows_.back().get();
  }

  // Declared first and so destroyed last, after the members that may post tasks to it. Posted
  // work, such as the quit closure, waits until a test calls RunUntilIdle().
  engine::test::TaskEnvironment task_environment_;
  std::vector<std::string> log_;
  RecordingObserver observer_;
  std::unique_ptr<AppLifecycle> lifecycle_;
  std::vector<std::unique_ptr<TestWindow>> windows_;
  // How often the fixture's quit closure has run; the tests expect at most one run for each
  // lifecycle.
  int quit_runs_ = 0;
};

// One row of the quit table: the windows and prevent switches going in, then the exact log and the
// state expected right after Quit().
struct QuitCase {
  const char* name;
  std::vector<OnClose> windows;
  bool prevent_requested;
  bool prevent_confirming;
  std::vector<std::string> events;
  bool quitting;
  bool shutting_down;
  // Windows still listed afterwards.
  size_t windows_left;
};

// In the row where the second window cancels, the first closes and leaves the list, then the
// second vetoes. The log holds two window closes but no confirmation, IsQuitting() is false again
// and one window is left.
TEST_F(AppLifecycleTest, QuitRoadTable) {
  const QuitCase cases[] = {
      {"no windows",
       {},
       false,
       false,
       {"quit-requested", "quit-confirming", "shutting-down"},
       true,
       true,
       0},
      {"prevented when requested",
       {OnClose::kClose},
       true,
       false,
       {"quit-requested"},
       false,
       false,
       1},
      {"prevented when confirming",
       {},
       false,
       true,
       {"quit-requested", "quit-confirming"},
       false,
       false,
       0},
      {"two windows close",
       {OnClose::kClose, OnClose::kClose},
       false,
       false,
       {"quit-requested", "window-close", "window-close", "quit-confirming",
        "shutting-down"},
       true,
       true,
       0},
      {"second window cancels its close",
       {OnClose::kClose, OnClose::kVeto},
       false,
       false,
       {"quit-requested", "window-close", "window-close"},
       false,
       false,
       1},
      {"windows closed, then confirm prevented",
       {OnClose::kClose},
       false,
       true,
       {"quit-requested", "window-close", "quit-confirming"},
       false,
       false,
       0},
  };
  for (const QuitCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh lifecycle per case, with its quit closure.
    lifecycle_->RemoveObserver(&observer_);
    // Windows from the row before, such as one that vetoed, must go first, or they would be asked
    // to close again and be counted in windows_left.
    windows_.clear();
    // The old lifecycle is destroyed before the new one is built. Assigning directly would
    // construct the second while the first was still installed.
    lifecycle_.reset();
    lifecycle_ = std::make_unique<AppLifecycle>();
    lifecycle_->AddObserver(&observer_);
    // The row before may have run its closure, and this row counts from zero.
    quit_runs_ = 0;
    lifecycle_->SetMainLoopQuitClosure(engine::BindOnce(
        [](int* runs) { ++*runs; }, engine::Unretained(&quit_runs_)));
    for (OnClose on_close : c.windows)
      AddWindow(on_close);
    observer_.prevent_requested = c.prevent_requested;
    observer_.prevent_confirming = c.prevent_confirming;
    // Drops whatever the set-up logged, so the comparison covers only what Quit() causes.
    log_.clear();

    // No row uses kLater, so every window answers within this call and the road has either
    // finished or stopped when it returns.
    lifecycle_->Quit();
    EXPECT_THAT(log_, ElementsAreArray(c.events));
    EXPECT_EQ(lifecycle_->IsQuitting(), c.quitting);
    EXPECT_EQ(lifecycle_->IsShuttingDown(), c.shutting_down);
    // The probe in common/ has to agree with the lifecycle object, both when the quit goes through
    // and when it is stopped.
    EXPECT_EQ(IsAppShuttingDown(), c.shutting_down);
    EXPECT_EQ(WindowList::GetWindows().size(), c.windows_left);
    // The main loop ends from a task, never inside the notification.
    EXPECT_EQ(quit_runs_, 0);
    task_environment_.RunUntilIdle();
    // A stopped quit must leave the main loop running, so its closure is still unused even after
    // all tasks have run.
    EXPECT_EQ(quit_runs_, c.shutting_down ? 1 : 0);
  }
  observer_.prevent_requested = false;
  observer_.prevent_confirming = false;
}

TEST_F(AppLifecycleTest, QuitTwiceWhileWindowsCloseRunsTheRoadOnce) {
  // This window does not answer Close(), which holds the road open between the request and the
  // confirmation.
  TestWindow* window = AddWindow(OnClose::kLater);
  lifecycle_->Quit();
  // With a quit already waiting, the second call neither notifies the observers nor asks the
  // window again; the log keeps its two entries.
  lifecycle_->Quit();
  EXPECT_THAT(log_, ElementsAre("quit-requested", "window-close"));
  EXPECT_TRUE(lifecycle_->IsQuitting());
  EXPECT_FALSE(lifecycle_->IsShuttingDown());

  // The late close resumes the road by itself: confirmation and shutdown follow from the window's
  // report, without another Quit().
  window->NotifyWindowClosed();
  EXPECT_THAT(log_, ElementsAre("quit-requested", "window-close",
                                "quit-confirming", "shutting-down"));
  // Shutting down: a further quit changes nothing.
  lifecycle_->Quit();
  EXPECT_EQ(log_.size(), 4u);
  task_environment_.RunUntilIdle();
  EXPECT_EQ(quit_runs_, 1);
}

TEST_F(AppLifecycleTest, QuitAfterACancelledQuitRunsTheWholeRoadAgain) {
  AddWindow(OnClose::kClose);
  AddWindow(OnClose::kVeto);
  lifecycle_->Quit();
  // The veto must have ended the first quit. Were it still under way, the second Quit() would be
  // ignored and the rest of the test would prove nothing.
  ASSERT_FALSE(lifecycle_->IsQuitting());
  log_.clear();
  // The window that closed stays closed; the vetoing one is asked again.
  lifecycle_->Quit();
  EXPECT_THAT(log_, ElementsAre("quit-requested", "window-close"));
  EXPECT_FALSE(lifecycle_->IsQuitting());
}

// An exiting process asks nobody: not the observers that would prevent the
// quit, not the windows, also when a quit road is waiting for a window.
TEST_F(AppLifecycleTest, ShutDownForExitSkipsTheQuitRoad) {
  // The first pass exits with no quit under way and a window that would veto; the second exits
  // while a quit waits for a window that has not answered.
  for (bool quit_first : {false, true}) {
    SCOPED_TRACE(quit_first);
    log_.clear();
    quit_runs_ = 0;
    windows_.clear();
    lifecycle_->RemoveObserver(&observer_);
    lifecycle_.reset();
    lifecycle_ = std::make_unique<AppLifecycle>();
    lifecycle_->AddObserver(&observer_);
    lifecycle_->SetMainLoopQuitClosure(engine::BindOnce(
        [](int* runs) { ++*runs; }, engine::Unretained(&quit_runs_)));
    // Would stop an ordinary quit at its confirmation, so reaching shutdown shows that the
    // observer was not asked.
    observer_.prevent_confirming = true;
    AddWindow(quit_first ? OnClose::kLater : OnClose::kVeto);
    if (quit_first) {
      lifecycle_->Quit();
      ASSERT_THAT(log_, ElementsAre("quit-requested", "window-close"));
      // Removes the entries of the waiting quit, so that the expectation below is the same for
      // both passes.
      log_.clear();
    }
    // Only the first of these three calls has an effect: the log gets one shutdown entry and the
    // closure runs once.
    lifecycle_->ShutDownForExit();
    lifecycle_->ShutDownForExit();
    lifecycle_->Quit();
    EXPECT_THAT(log_, ElementsAre("shutting-down"));
    EXPECT_TRUE(lifecycle_->IsShuttingDown());
    EXPECT_TRUE(IsAppShuttingDown());
    task_environment_.RunUntilIdle();
    EXPECT_EQ(quit_runs_, 1);
  }
  observer_.prevent_confirming = false;
}

TEST_F(AppLifecycleTest, LastWindowClosedWithoutQuitKeepsRunning) {
  TestWindow* window = AddWindow(OnClose::kClose);
  // The close is reported directly, without Close() being called, which is why the log has no
  // window-close entry.
  window->NotifyWindowClosed();
  EXPECT_THAT(log_, ElementsAre("last-window-closed"));
  EXPECT_FALSE(lifecycle_->IsQuitting());
  EXPECT_FALSE(lifecycle_->IsShuttingDown());
  task_environment_.RunUntilIdle();
  EXPECT_EQ(quit_runs_, 0);
}

TEST_F(AppLifecycleTest, QuitClosureHandedOverAfterShutdownIsPostedAtOnce) {
  lifecycle_->Quit();
  task_environment_.RunUntilIdle();
  ASSERT_EQ(quit_runs_, 1);
  int late_runs = 0;
  // The fixture's closure has already been used up by the shutdown. One set now must still run,
  // but from a task: the count is 0 when the setter returns and 1 once the tasks have run.
  lifecycle_->SetMainLoopQuitClosure(engine::BindOnce(
      [](int* runs) { ++*runs; }, engine::Unretained(&late_runs)));
  EXPECT_EQ(late_runs, 0);
  task_environment_.RunUntilIdle();
  EXPECT_EQ(late_runs, 1);
}

TEST_F(AppLifecycleTest, QuitClosureReplacedBeforeShutdownRunsOnlyTheNewOne) {
  int replacement_runs = 0;
  // Setting a second closure drops the fixture's: only one is kept, so quit_runs_ stays 0 while
  // the replacement runs once.
  lifecycle_->SetMainLoopQuitClosure(engine::BindOnce(
      [](int* runs) { ++*runs; }, engine::Unretained(&replacement_runs)));
  lifecycle_->Quit();
  task_environment_.RunUntilIdle();
  EXPECT_EQ(quit_runs_, 0);
  EXPECT_EQ(replacement_runs, 1);
}

TEST_F(AppLifecycleTest, StartUpNotificationsAndUserDataDirectory) {
  engine::ScopedTempDir temp;
  ASSERT_TRUE(temp.CreateUniqueTempDir());
  // Neither "a" nor "user data" exists yet, so the launch has to create the parent as well, and
  // cope with a space in the name.
  const engine::NativePath user_data = temp.GetPath().Append("a/user data");
  // The override is told not to create the directory; otherwise the check after the launch would
  // pass without the lifecycle doing anything.
  engine::ScopedPathOverride override_user_data(engine::DIR_USER_DATA,
                                                user_data, /*is_absolute=*/true,
                                                /*create=*/false);
  ASSERT_FALSE(engine::DirectoryExists(user_data));

  lifecycle_->NotifyThreadsAboutToStart();
  lifecycle_->NotifyLaunchWillFinish();
  // The earlier notifications do not make the application ready; only NotifyLaunchFinished() does.
  EXPECT_FALSE(lifecycle_->IsReady());
  lifecycle_->NotifyLaunchFinished(engine::GenericValue::Dict());
  lifecycle_->NotifyMainLoopAboutToRun();
  EXPECT_THAT(log_, ElementsAre("threads", "launch-will-finish",
                                "launch-finished", "main-loop"));
  EXPECT_TRUE(lifecycle_->IsReady());
  // Code that knows only the hooks in common/ must see the same readiness as code that holds the
  // lifecycle.
  EXPECT_TRUE(GetAppLifecycleHooks().IsReady());
  EXPECT_TRUE(engine::DirectoryExists(user_data));

  // Already there: nothing to create, and launching still finishes.
  AppLifecycle::Get()->RemoveObserver(&observer_);
  lifecycle_.reset();
  lifecycle_ = std::make_unique<AppLifecycle>();
  lifecycle_->AddObserver(&observer_);
  lifecycle_->NotifyLaunchFinished(engine::GenericValue::Dict());
  EXPECT_TRUE(lifecycle_->IsReady());
}

TEST_F(AppLifecycleTest, UnusableUserDataDirectoryDoesNotStopTheLaunch) {
  engine::ScopedTempDir temp;
  ASSERT_TRUE(temp.CreateUniqueTempDir());
  // A file where the directory should be.
  const engine::NativePath file = temp.GetPath().Append("taken");
  ASSERT_TRUE(engine::WriteFile(file, "x"));
  // The path runs through a regular file, so creating the directory must fail. The launch is still
  // expected to notify the observer and become ready.
  engine::ScopedPathOverride override_user_data(
      engine::DIR_USER_DATA, file.Append("user"), /*is_absolute=*/true,
      /*create=*/false);
  lifecycle_->NotifyLaunchFinished(engine::GenericValue::Dict());
  EXPECT_TRUE(lifecycle_->IsReady());
  EXPECT_THAT(log_, ElementsAre("launch-finished"));
}

TEST_F(AppLifecycleTest, FocusGoesToTheFirstVisibleWindowOnly) {
  // The hidden window is added first, so focusing simply the first listed window would fail here.
  // The second visible one shows that the search stops at the first match.
  TestWindow* hidden = AddWindow(OnClose::kClose, /*visible=*/false);
  TestWindow* first_visible = AddWindow(OnClose::kClose);
  TestWindow* second_visible = AddWindow(OnClose::kClose);
  lifecycle_->FocusFirstVisibleWindow();
  EXPECT_FALSE(hidden->focused());
  EXPECT_TRUE(first_visible->focused());
  EXPECT_FALSE(second_visible->focused());
}

TEST_F(AppLifecycleTest, NameAndVersionFallBackWhenTheOverrideIsEmpty) {
  // Nothing has set an override yet, so the built-in product name and version are expected.
  EXPECT_EQ(lifecycle_->GetName(), kProductName);
  EXPECT_EQ(lifecycle_->GetVersion(), kProductVersion);
  lifecycle_->SetName("Sketch Pad");
  lifecycle_->SetVersion("2.1.0");
  EXPECT_EQ(lifecycle_->GetName(), "Sketch Pad");
  // The free function and the hooks must give the values set through the lifecycle, so that all
  // callers agree on one name and version.
  EXPECT_EQ(GetApplicationName(), "Sketch Pad");
  EXPECT_EQ(GetAppLifecycleHooks().GetVersion(), "2.1.0");
  // Assigning the override to itself keeps it.
  lifecycle_->SetName(GetApplicationNameOverride());
  EXPECT_EQ(lifecycle_->GetName(), "Sketch Pad");
  // An empty string counts as no override, which makes it the way back to the product defaults.
  lifecycle_->SetName("");
  lifecycle_->SetVersion("");
  EXPECT_EQ(lifecycle_->GetName(), kProductName);
  EXPECT_EQ(lifecycle_->GetVersion(), kProductVersion);
}

TEST_F(AppLifecycleTest, HooksAndProbeAreInstalledWhileTheLifecycleLives) {
  EXPECT_EQ(AppLifecycle::Get(), lifecycle_.get());
  // The cast gives the address of the hooks base inside the lifecycle, which is what the installed
  // hooks must refer to.
  EXPECT_EQ(&GetAppLifecycleHooks(),
            static_cast<const AppLifecycleHooks*>(lifecycle_.get()));
  lifecycle_->RemoveObserver(&observer_);
  lifecycle_.reset();
  EXPECT_EQ(AppLifecycle::Get(), nullptr);
  // With the lifecycle gone, the hooks can still be asked and answer that the application is not
  // ready, so callers need no check of their own.
  EXPECT_FALSE(GetAppLifecycleHooks().IsReady());
  EXPECT_FALSE(IsAppShuttingDown());
  // The fixture's destructor uses lifecycle_ to remove the observer, so the test must leave a live
  // one behind.
  lifecycle_ = std::make_unique<AppLifecycle>();
  lifecycle_->AddObserver(&observer_);
}

TEST(StartupLaunchRecordsTest, FreshRecordsAreEnabledWithEveryOtherFlagOff) {
  // Default-constructed on purpose: the checks are about the initial values of the members.
  const StartupLaunchSettings settings;
  EXPECT_TRUE(settings.enabled);
  EXPECT_FALSE(settings.open_at_login || settings.open_as_hidden ||
               settings.restore_state || settings.was_opened_at_login ||
               settings.was_opened_as_hidden ||
               settings.executable_will_launch_at_login);
  EXPECT_TRUE(StartupLaunchEntry().enabled);
}

// Runs with a script isolate, which the ready promise needs. Its tests build their own lifecycle
// on the stack instead of sharing the other fixture's.
class AppLifecycleScriptTest : public test::NodeTest {
 protected:
  // Turns the state into a word so that a failed expectation is readable.
  std::string PromiseState(v8::Local<v8::Promise> promise) {
    switch (promise->State()) {
      case v8::Promise::kPending:
        return "pending";
      case v8::Promise::kFulfilled:
        return "fulfilled";
      case v8::Promise::kRejected:
        return "rejected";
    }
    // Reached only for a value outside the three states.
    return "?";
  }

  engine::test::TaskEnvironment task_environment_;
  // Launching creates the user-data directory: a temporary one.
  engine::ScopedPathOverride user_data_{engine::DIR_USER_DATA};
};

TEST_F(AppLifecycleScriptTest, ReadyPromiseAskedBeforeLaunchSettlesAtLaunch) {
  AppLifecycle lifecycle;
  v8::Local<v8::Promise> before = lifecycle.GetReadyPromise(isolate());
  EXPECT_EQ(PromiseState(before), "pending");
  lifecycle.NotifyLaunchFinished(engine::GenericValue::Dict());
  EXPECT_EQ(PromiseState(before), "fulfilled");
  // Asking again must return the very same promise, not another that is also fulfilled; comparing
  // handles compares the objects they refer to.
  EXPECT_TRUE(lifecycle.GetReadyPromise(isolate()) == before);
}

TEST_F(AppLifecycleScriptTest, ReadyPromiseAskedAfterLaunchIsAlreadySettled) {
  AppLifecycle lifecycle;
  // No promise has been asked for yet, so the launch has none to settle; the one created
  // afterwards must come out already fulfilled.
  lifecycle.NotifyLaunchFinished(engine::GenericValue::Dict());
  v8::Local<v8::Promise> after = lifecycle.GetReadyPromise(isolate());
  EXPECT_EQ(PromiseState(after), "fulfilled");
  EXPECT_TRUE(lifecycle.GetReadyPromise(isolate()) == after);
}

}  // namespace
}  // namespace vornelle
