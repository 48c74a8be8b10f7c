// The auto-updater object, driven by a test updater (the test calling the
// delegate as the platform updater would): events with their arguments, and
// the restart road with and without open windows.
#include "browser/api/js_auto_updater.h"

#include <functional>
#include <string>
#include <vector>

#include "browser/auto_updater.h"
#include "browser/ui/shell_window.h"
#include "browser/ui/test/test_shell_window.h"
#include "browser/ui/window_list.h"
#include "common/event_emitter.h"
#include "common/test/node_test_environment.h"
#include "engine/base/test/task_environment.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

// A window that closes when asked, unless told to refuse.
class TestWindow : public TestShellWindow {
 public:
  void Close() override {
    if (refuse)
      NotifyWindowCloseCancelled();
    else
      NotifyWindowClosed();
  }

  bool refuse = false;
};

class JsAutoUpdaterTest : public test::NodeTest {
 protected:
  void SetUp() override {
    test::NodeTest::SetUp();
    AutoUpdater::ResetForTesting();
    v8::HandleScope scope(isolate());
    SetEventEmitterPrototype(
        isolate(), Run("require('events').prototype").As<v8::Object>());
    updater_ = new JsAutoUpdater();
    node_env().SetGlobal(
        "updater", updater_->GetOrCreateWrapper(isolate()).ToLocalChecked());
    Run(R"js(
      require('events').call(updater);
      globalThis.events = [];
      for (const name of ['updater-error', 'checking-for-update',
                          'update-available', 'update-not-available',
                          'before-update-install']) {
        updater.on(name, (...args) => {
          events.push([name, ...args.map((a) =>
              a instanceof Error ? `Error(${a.message},${a.code},${a.domain})`
              : (a && a.preventDefault) ? 'event' : a)]);
        });
      }
      updater.on('update-ready', (event, notes, name, date, url, restart) => {
        globalThis.restart = restart;
        events.push(['update-ready', notes, name, date.toISOString(), url,
                     typeof restart]);
      });
    )js");
  }

  void TearDown() override {
    delete updater_;
    AutoUpdater::ResetForTesting();
    test::NodeTest::TearDown();
  }

  std::string TakeEvents() {
    return RunToString(
        "(() => { const text = JSON.stringify(events); events = []; "
        "return text; })()");
  }

  engine::test::TaskEnvironment task_environment_;
  JsAutoUpdater* updater_ = nullptr;
};

TEST_F(JsAutoUpdaterTest, NotificationsBecomeEvents) {
  ASSERT_EQ(AutoUpdater::GetDelegate(), updater_);
  AutoUpdaterDelegate* updater = AutoUpdater::GetDelegate();
  updater->OnCheckingForUpdate();
  updater->OnUpdateAvailable();
  updater->OnUpdateNotAvailable();
  updater->OnErrorMessage("plain");
  updater->OnErrorDetails("detailed", 7, "net");
  EXPECT_EQ(
      TakeEvents(),
      R"j([["checking-for-update","event"],["update-available","event"],)j"
      R"j(["update-not-available","event"],)j"
      R"j(["updater-error","Error(plain,undefined,undefined)","plain"],)j"
      R"j(["updater-error","Error(detailed,7,net)","detailed"]])j");
  // The Linux updater cannot check: it says so as an error.
  Run("updater.checkForUpdates()");
  EXPECT_EQ(TakeEvents(), std::string(R"j([["updater-error","Error()j") +
                              kUpdatesUnsupportedError +
                              ",undefined,undefined)\",\"" +
                              kUpdatesUnsupportedError + "\"]]");
  Run("updater.setFeedUrl('https://updates.example/feed')");
  EXPECT_EQ(RunToString("updater.getFeedUrl()"),
            "https://updates.example/feed");
  EXPECT_TRUE(Run("(() => { try { updater.setFeedUrl(5); } catch (e) { "
                  "return e instanceof TypeError; } return false; })()")
                  ->IsTrue());
}

TEST_F(JsAutoUpdaterTest, RestartWithoutWindowsInstallsAtOnceAndOnlyOnce) {
  AutoUpdater::GetDelegate()->OnUpdateReady(
      "notes", "1.2.3", engine::Time::FromMillisecondsSinceUnixEpoch(0),
      "https://updates.example/1.2.3");
  EXPECT_EQ(TakeEvents(),
            R"j([["update-ready","notes","1.2.3","1970-01-01T00:00:00.000Z",)j"
            R"j("https://updates.example/1.2.3","function"]])j");
  Run("restart()");
  EXPECT_EQ(TakeEvents(), R"j([["before-update-install","event"]])j");
  EXPECT_EQ(AutoUpdater::install_count_for_testing(), 1);
  // A second call runs nothing.
  Run("try { restart(); } catch {}");
  EXPECT_EQ(TakeEvents(), "[]");
  EXPECT_EQ(AutoUpdater::install_count_for_testing(), 1);
  EXPECT_FALSE(updater_->watching_window_list());
}

TEST_F(JsAutoUpdaterTest, RestartClosesTheWindowsThenInstallsOnce) {
  TestWindow first;
  TestWindow second;
  second.refuse = true;
  updater_->RestartToInstall();
  // The refusing window keeps the restart waiting.
  EXPECT_EQ(TakeEvents(), R"j([["before-update-install","event"]])j");
  EXPECT_EQ(AutoUpdater::install_count_for_testing(), 0);
  EXPECT_TRUE(updater_->watching_window_list());
  // A second restart while waiting does not watch twice (a second
  // registration would be a CHECK in the window list).
  updater_->RestartToInstall();
  EXPECT_EQ(TakeEvents(), R"j([["before-update-install","event"]])j");
  second.refuse = false;
  second.Close();
  EXPECT_EQ(TakeEvents(), R"j([["before-update-install","event"]])j");
  EXPECT_EQ(AutoUpdater::install_count_for_testing(), 1);
  // Installed: the updater no longer watches, so a later emptying of the
  // window list installs nothing.
  EXPECT_FALSE(updater_->watching_window_list());
  TestWindow later;
  later.Close();
  EXPECT_EQ(TakeEvents(), "[]");
  EXPECT_EQ(AutoUpdater::install_count_for_testing(), 1);
}

TEST_F(JsAutoUpdaterTest, DestructionLeavesTheSlotAndTheWindowList) {
  TestWindow window;
  window.refuse = true;
  updater_->RestartToInstall();
  ASSERT_TRUE(updater_->watching_window_list());
  delete updater_;
  updater_ = nullptr;
  EXPECT_EQ(AutoUpdater::GetDelegate(), nullptr);
  // The list no longer reaches the destroyed object.
  window.refuse = false;
  window.Close();
  EXPECT_EQ(AutoUpdater::install_count_for_testing(), 0);
}

}  // namespace
}  // namespace vornelle
