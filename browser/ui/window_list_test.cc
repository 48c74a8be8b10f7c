// WindowList: the register's order and duplicates, the all-closed and
// close-cancelled notifications, and closing every window while windows and
// observers change under the walk.
#include "browser/ui/window_list.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/ui/test/test_shell_window.h"
#include "browser/ui/window_list_observer.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A window whose Close() runs what the test gives it; by default it closes.
class TestWindow : public TestShellWindow {
 public:
  explicit TestWindow(std::vector<std::string>* log, std::string name)
      : log_(log), name_(std::move(name)) {}

  void Close() override {
    log_->push_back("close " + name_);
    if (on_close)
      on_close();
    else
      NotifyWindowClosed();
  }
  void Focus(bool focus) override {}
  bool IsVisible() const override { return true; }

  std::function<void()> on_close;

 private:
  std::vector<std::string>* log_;
  std::string name_;
};

class RecordingObserver : public WindowListObserver {
 public:
  explicit RecordingObserver(std::vector<std::string>* log, std::string name)
      : log_(log), name_(std::move(name)) {
    WindowList::AddObserver(this);
  }
  ~RecordingObserver() override { WindowList::RemoveObserver(this); }

  void OnWindowCloseCancelled(ShellWindow* window) override {
    log_->push_back(name_ + " cancelled");
  }
  void OnAllWindowsClosed() override {
    log_->push_back(name_ + " all closed");
    if (on_all_closed)
      on_all_closed();
  }

  std::function<void()> on_all_closed;

 private:
  std::vector<std::string>* log_;
  std::string name_;
};

// The list is process-wide: every test starts and must end with it empty.
class WindowListTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(WindowList::IsEmpty()); }
  void TearDown() override { EXPECT_TRUE(WindowList::IsEmpty()); }

  std::vector<std::string> log_;
};

TEST_F(WindowListTest, EmptyListAndOrderOfAddition) {
  EXPECT_THAT(WindowList::GetWindows(), IsEmpty());
  TestWindow first(&log_, "first");
  TestWindow second(&log_, "second");
  EXPECT_FALSE(WindowList::IsEmpty());
  EXPECT_THAT(WindowList::GetWindows(), ElementsAre(&first, &second));
}

TEST_F(WindowListTest, LastRemovalNotifiesEveryObserverAndEmptyRemovalAgain) {
  RecordingObserver a(&log_, "a");
  RecordingObserver b(&log_, "b");
  {
    TestWindow first(&log_, "first");
    TestWindow second(&log_, "second");
    second.NotifyWindowClosed();
    EXPECT_THAT(log_, IsEmpty());
    first.NotifyWindowClosed();
    EXPECT_THAT(log_, ElementsAre("a all closed", "b all closed"));
    log_.clear();
  }
  // The windows' destruction does not report a second close.
  EXPECT_THAT(log_, IsEmpty());
  // Removing a window that is not listed, from an empty list.
  TestWindow stranger(&log_, "stranger");
  stranger.NotifyWindowClosed();
  log_.clear();
  WindowList::RemoveWindow(&stranger);
  EXPECT_THAT(log_, ElementsAre("a all closed", "b all closed"));
}

TEST_F(WindowListTest, WindowAddedTwiceIsListedTwiceAndErasedByOneRemoval) {
  TestWindow first(&log_, "first");
  TestWindow second(&log_, "second");
  WindowList::AddWindow(&first);
  EXPECT_THAT(WindowList::GetWindows(), ElementsAre(&first, &second, &first));
  WindowList::RemoveWindow(&first);
  EXPECT_THAT(WindowList::GetWindows(), ElementsAre(&second));
  // `first` still believes it is open; its destruction removes nothing more.
}

TEST_F(WindowListTest, CloseCancelledReachesObservers) {
  RecordingObserver a(&log_, "a");
  TestWindow window(&log_, "window");
  window.on_close = [&window] { window.NotifyWindowCloseCancelled(); };
  WindowList::CloseAllWindows();
  EXPECT_THAT(log_, ElementsAre("close window", "a cancelled"));
  EXPECT_THAT(WindowList::GetWindows(), ElementsAre(&window));
}

TEST_F(WindowListTest, CloseAllSkipsDestroyedAndClosedWindowsAndKeepsVetoes) {
  auto first = std::make_unique<TestWindow>(&log_, "first");
  auto doomed = std::make_unique<TestWindow>(&log_, "doomed");
  auto closed = std::make_unique<TestWindow>(&log_, "closed");
  auto vetoing = std::make_unique<TestWindow>(&log_, "vetoing");
  auto last = std::make_unique<TestWindow>(&log_, "last");
  // Closing the first window destroys a later one.
  first->on_close = [&] {
    first->NotifyWindowClosed();
    doomed.reset();
  };
  // Marked closed but, for this test, still listed.
  closed->NotifyWindowClosed();
  WindowList::AddWindow(closed.get());
  vetoing->on_close = [] {};

  WindowList::CloseAllWindows();
  EXPECT_THAT(log_, ElementsAre("close first", "close vetoing", "close last"));
  // `closed` was listed again after the others.
  EXPECT_THAT(WindowList::GetWindows(),
              ElementsAre(vetoing.get(), closed.get()));
  WindowList::RemoveWindow(closed.get());
}

TEST_F(WindowListTest, ObserverRemovedDuringNotificationIsNotCalled) {
  RecordingObserver a(&log_, "a");
  auto b = std::make_unique<RecordingObserver>(&log_, "b");
  RecordingObserver c(&log_, "c");
  // `a` removes itself and the next observer.
  a.on_all_closed = [&] {
    WindowList::RemoveObserver(&a);
    b.reset();
  };
  { TestWindow window(&log_, "window"); }
  EXPECT_THAT(log_, ElementsAre("a all closed", "c all closed"));
  log_.clear();
  { TestWindow window(&log_, "window"); }
  EXPECT_THAT(log_, ElementsAre("c all closed"));
}

}  // namespace
}  // namespace vornelle
