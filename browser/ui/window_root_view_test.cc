// The menu accelerators of a window's root view: the table's order and
// overwrites, disabled items, and keys pressed on the window reaching the
// menu item through the focus manager.
#include "browser/ui/window_root_view.h"

#include <memory>
#include <string>
#include <vector>

#include "browser/ui/shell_window_views.h"
#include "engine/base/test/task_environment.h"
#include "engine/content/common/event_flags.h"
#include "engine/os/os_input_simulator.h"
#include "engine/os/os_window_table.h"
#include "engine/views/engine_screen.h"
#include "engine/views/list_menu_model.h"
#include "engine/views/toolkit_state.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using engine::Accelerator;
using engine::KeyboardCode;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr int kCtrl = engine::kEventFlagControlDown;

KeyboardCode Letter(char letter) {
  return static_cast<KeyboardCode>(letter);
}

// Runs commands into a log; accelerators by command id.
class MenuDelegate : public engine::ListMenuModel::Delegate {
 public:
  void ExecuteCommand(int command_id, int event_flags) override {
    executed.push_back(std::to_string(command_id) + " flags " +
                       std::to_string(event_flags));
  }
  bool GetAcceleratorForCommandId(int command_id,
                                  Accelerator* accelerator) const override {
    auto it = accelerators.find(command_id);
    if (it == accelerators.end())
      return false;
    *accelerator = it->second;
    return true;
  }

  std::map<int, Accelerator> accelerators;
  std::vector<std::string> executed;
};

TEST(AcceleratorTableTest, OrderOverwritesAndDisabledItems) {
  MenuDelegate delegate;
  engine::ListMenuModel submenu(&delegate);
  engine::ListMenuModel menu(&delegate);
  menu.AddItem(1, u"Save");
  menu.AddItem(2, u"Open");
  menu.AddSubMenu(3, u"More", &submenu);
  submenu.AddItem(4, u"Save again");  // same shortcut as 1, later: wins
  submenu.AddItem(5, u"Print");
  menu.AddItem(6, u"No shortcut");
  delegate.accelerators = {
      {1, Accelerator(Letter('S'), kCtrl)},
      {2, Accelerator(Letter('O'), kCtrl)},
      {3, Accelerator(Letter('M'), kCtrl)},  // a submenu item: no entry
      {4, Accelerator(Letter('S'), kCtrl)},
      {5, Accelerator(Letter('P'), kCtrl)},
  };

  AcceleratorTable table;
  BuildAcceleratorTable(&table, &menu);
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table.at(Accelerator(Letter('S'), kCtrl)).model, &submenu);

  // Modifier bits an accelerator does not keep make no difference.
  const int caps_lock = 1 << 0;
  EXPECT_TRUE(TriggerAcceleratorFromTable(
      table, Accelerator(Letter('S'), kCtrl | caps_lock)));
  EXPECT_FALSE(
      TriggerAcceleratorFromTable(table, Accelerator(Letter('M'), kCtrl)));
  EXPECT_FALSE(TriggerAcceleratorFromTable(table, Accelerator(Letter('S'), 0)));
  submenu.SetEnabledAt(1, false);
  EXPECT_FALSE(
      TriggerAcceleratorFromTable(table, Accelerator(Letter('P'), kCtrl)));
  EXPECT_TRUE(
      TriggerAcceleratorFromTable(table, Accelerator(Letter('O'), kCtrl)));
  EXPECT_THAT(delegate.executed,
              ElementsAre("4 flags " + std::to_string(kCtrl),
                          "2 flags " + std::to_string(kCtrl)));

  // A table built over a menu that then shrank answers nothing for the
  // items that went.
  menu.Clear();
  EXPECT_FALSE(
      TriggerAcceleratorFromTable(table, Accelerator(Letter('O'), kCtrl)));
}

TEST(WindowRootViewTest, KeysOnTheWindowActivateMenuItems) {
  engine::test::TaskEnvironment task_environment;
  engine::OsWindowTable table;
  engine::EngineScreen screen;
  engine::ToolkitState toolkit_state;
  MenuDelegate delegate;
  engine::ListMenuModel menu(&delegate);
  menu.AddItem(7, u"Save");
  delegate.accelerators = {{7, Accelerator(Letter('S'), kCtrl)}};

  ShellWindowViews window(engine::GenericValue::Dict(), nullptr);
  window.Show();
  window.SetMenu(&menu);
  ASSERT_NE(window.root_view(), nullptr);
  EXPECT_EQ(window.root_view()->accelerator_table().size(), 1u);

  engine::OsInputSimulator input(&table);
  auto press_ctrl_s = [&] {
    ASSERT_TRUE(input.KeyDown(engine::VK_CONTROL));
    ASSERT_TRUE(input.KeyDown('S'));
    ASSERT_TRUE(input.KeyUp('S'));
    ASSERT_TRUE(input.KeyUp(engine::VK_CONTROL));
  };
  press_ctrl_s();
  EXPECT_THAT(delegate.executed,
              ElementsAre("7 flags " + std::to_string(kCtrl)));

  // Without a menu the keys do nothing.
  window.SetMenu(nullptr);
  EXPECT_THAT(window.root_view()->accelerator_table(), IsEmpty());
  press_ctrl_s();
  EXPECT_EQ(delegate.executed.size(), 1u);
}

}  // namespace
}  // namespace vornelle
