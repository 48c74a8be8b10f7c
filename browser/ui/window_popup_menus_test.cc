// Popups of one menu in windows: where they open, one per window with a
// replaced popup closing first, callbacks once per popup, and a menu
// destroyed while a popup is open.
#include "browser/ui/window_popup_menus.h"

#include <memory>
#include <string>
#include <vector>

#include "browser/ui/shell_window_views.h"
#include "engine/base/bind.h"
#include "engine/base/run_loop.h"
#include "engine/base/test/task_environment.h"
#include "engine/os/os_input_simulator.h"
#include "engine/os/os_window_table.h"
#include "engine/views/engine_screen.h"
#include "engine/views/list_menu_model.h"
#include "engine/views/toolkit_state.h"
#include "engine/views/views_test_api.h"
#include "engine/views/widget.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Opens popups of a one-item menu in windows and checks their place, order and end. The delegate
// logs the commands that run and the closures from Closed() log their popup's name, both into one
// vector, so the order of its entries shows what happened first. Each test makes its own
// WindowPopupMenus as a local, which therefore goes before the fixture's model, window and log.
class CommandLog : public engine::ListMenuModel::Delegate {
 public:
  void ExecuteCommand(int command_id, int event_flags) override {
    log->push_back("execute " + std::to_string(command_id));
  }
  std::vector<std::string>* log = nullptr;
};

// Member order matters here: the task environment, window table, screen and toolkit state are
// built before the window, and commands_ before the model that takes its address. Destruction runs
// the other way.
class WindowPopupMenusTest : public ::testing::Test {
 protected:
  WindowPopupMenusTest() {
    // The delegate starts with a null log and would crash on the first command without this.
    commands_.log = &log_;
    model_.AddItem(1, u"Copy");
    window_.SetBounds(engine::Rect(100, 100, 400, 300), false);
    window_.Show();
  }

  // Unretained is enough because log_ belongs to the fixture and outlives the popups that hold the
  // closure.
  engine::OnceClosure Closed(std::string name) {
    return engine::BindOnce(
        [](std::vector<std::string>* log, std::string name) {
          log->push_back(name + " closed");
        },
        engine::Unretained(&log_), std::move(name));
  }

  engine::test::TaskEnvironment task_environment_;
  engine::OsWindowTable table_;
  engine::EngineScreen screen_;
  engine::ToolkitState toolkit_state_;
  std::vector<std::string> log_;
  CommandLog commands_;
  engine::ListMenuModel model_{&commands_};
  ShellWindowViews window_{engine::GenericValue::Dict(), nullptr};
};

TEST_F(WindowPopupMenusTest, AnchorAtAPointOrThePointer) {
  WindowPopupMenus menus(&model_);
  ASSERT_TRUE(menus.PopupAt(&window_, 1, engine::Point(10, 20),
                            engine::MenuSourceType::kMouse, Closed("a")));
  // The requested point counts from the client area's origin, so (10, 20) is added to it; the
  // anchor itself has no size.
  const engine::Point client =
      window_.widget()->GetClientAreaBoundsInScreen().origin();
  const engine::MenuRunner* runner = menus.GetRunner(1);
  ASSERT_NE(runner, nullptr);
  EXPECT_EQ(runner->last_run().anchor,
            engine::Rect(client.x() + 10, client.y() + 20, 0, 0));
  EXPECT_EQ(runner->last_run().parent, window_.widget());
  EXPECT_EQ(runner->run_flags(), engine::MenuRunner::kHasMnemonics |
                                     engine::MenuRunner::kContextMenu);

  engine::OsInputSimulator input(&table_);
  ASSERT_TRUE(input.MouseMove(engine::Point(250, 260)));
  // Only x is -1, yet the whole point is ignored and the popup opens where the pointer was just
  // moved. It also replaces popup "a", as both use id 1.
  ASSERT_TRUE(menus.PopupAt(&window_, 1, engine::Point(-1, 5),
                            engine::MenuSourceType::kKeyboard, Closed("b")));
  EXPECT_EQ(menus.GetRunner(1)->last_run().anchor.origin(),
            screen_.GetCursorScreenPoint());
}

TEST_F(WindowPopupMenusTest, AReplacedPopupClosesFirstAndLeavesItsSuccessor) {
  WindowPopupMenus menus(&model_);
  ShellWindowViews other(engine::GenericValue::Dict(), nullptr);
  ASSERT_TRUE(menus.PopupAt(&window_, 7, engine::Point(1, 1),
                            engine::MenuSourceType::kMouse, Closed("first")));
  ASSERT_TRUE(menus.PopupAt(&other, 3, engine::Point(1, 1),
                            engine::MenuSourceType::kMouse, Closed("other")));
  // Kept only to compare addresses. The ended runner stays in finished_ until the loop runs, so
  // the new runner cannot be given the same address.
  engine::MenuRunner* first = menus.GetRunner(7);
  ASSERT_TRUE(menus.PopupAt(&window_, 7, engine::Point(2, 2),
                            engine::MenuSourceType::kMouse, Closed("second")));
  // Only the popup under id 7 is replaced; the one under id 3 stays open, which leaves two
  // entries.
  EXPECT_THAT(log_, ElementsAre("first closed"));
  EXPECT_EQ(menus.open_count(), 2u);
  engine::MenuRunner* second = menus.GetRunner(7);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_TRUE(second->IsRunning());

  // Choosing in the newer popup runs the command, then its callback once.
  ASSERT_TRUE(second->SelectItem(1, 0));
  // Also runs the posted task that destroys the ended runners; the popup under id 3 must survive
  // it.
  engine::RunLoop().RunUntilIdle();
  EXPECT_THAT(log_, ElementsAre("first closed", "execute 1", "second closed"));
  EXPECT_EQ(menus.GetRunner(7), nullptr);
  EXPECT_NE(menus.GetRunner(3), nullptr);
}

TEST_F(WindowPopupMenusTest, ClosedWindowsAndDestroyedMenus) {
  auto menus = std::make_unique<WindowPopupMenus>(&model_);
  ASSERT_TRUE(menus->PopupAt(&window_, 1, engine::Point(1, 1),
                             engine::MenuSourceType::kMouse, Closed("a")));
  // The menu goes while its popup is open: the popup closes silently.
  menus.reset();
  EXPECT_THAT(engine::ViewsTestApi::GetActiveMenu(), nullptr);
  // The closure for "a" is dropped unrun, because the destructor cuts the weak callback before it
  // destroys the runner.
  EXPECT_THAT(log_, IsEmpty());

  WindowPopupMenus again(&model_);
  window_.CloseNow();
  engine::ViewsTestApi::FlushPendingCloses();
  // Both calls are refused before anything is stored, so no entry is left behind and their
  // closures never run.
  EXPECT_FALSE(again.PopupAt(&window_, 1, engine::Point(1, 1),
                             engine::MenuSourceType::kMouse, Closed("b")));
  EXPECT_FALSE(again.PopupAt(nullptr, 1, engine::Point(1, 1),
                             engine::MenuSourceType::kMouse, Closed("c")));
  EXPECT_EQ(again.open_count(), 0u);
}

}  // namespace
}  // namespace vornelle
