// The window's menu bar: buttons and mnemonics, presses and drop-downs,
// keyboard focus and Alt, visibility in the root view, and the sibling
// switch's posted task outliving its drop-down.
#include "browser/ui/window_menu_bar.h"

#include <memory>
#include <string>
#include <vector>

#include "browser/ui/menu_bar_button.h"
#include "browser/ui/shell_menu_model.h"
#include "browser/ui/shell_window_views.h"
#include "browser/ui/window_root_view.h"
#include "engine/base/run_loop.h"
#include "engine/base/test/task_environment.h"
#include "engine/content/common/event_flags.h"
#include "engine/os/os_input_simulator.h"
#include "engine/os/os_window_table.h"
#include "engine/views/accessibility.h"
#include "engine/views/engine_screen.h"
#include "engine/views/focus_manager.h"
#include "engine/views/menu_runner.h"
#include "engine/views/toolkit_state.h"
#include "engine/views/ui_event.h"
#include "engine/views/views_test_api.h"
#include "engine/views/widget.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(MenuBarButtonTest, MnemonicsAndTheirUnderline) {
  // [label, shown text, mnemonic]
  struct Case {
    std::u16string label;
    std::u16string text;
    char16_t mnemonic;
  };
  const Case kCases[] = {
      {u"&file", u"file", u'F'},
      {u"E&xit", u"Exit", u'X'},
      {u"&1 Recent", u"1 Recent", u'1'},
      {u"Plain", u"Plain", 0},
      {u"Tom && Jerry", u"Tom & Jerry", 0},
  };
  for (const Case& c : kCases) {
    MenuBarButton button({}, c.label, 0xFF112233);
    EXPECT_EQ(button.GetText(), c.text);
    EXPECT_EQ(button.mnemonic(), c.mnemonic);
    EXPECT_EQ(button.background_color(), 0xFF112233u);
  }

  // The underline sits under the marked character, centred with the text.
  MenuBarButton button({}, u"E&xit", 0);
  button.SetBounds(0, 0, 48, 20);
  engine::Point start, end;
  EXPECT_FALSE(button.GetMnemonicUnderline(&start, &end));
  button.SetMnemonicVisible(true);
  ASSERT_TRUE(button.GetMnemonicUnderline(&start, &end));
  const int width = MenuBarButton::MeasurePrefix(u"Exit", 4);
  const int offset = (48 - width) / 2;
  EXPECT_EQ(start,
            engine::Point(MenuBarButton::MeasurePrefix(u"Exit", 1) + offset,
                          (16 + 20) / 2 - 2));
  EXPECT_EQ(end.x() - start.x(), MenuBarButton::MeasurePrefix(u"x", 1));
  engine::AxNodeData node;
  button.GetAccessibleNodeData(&node);
  EXPECT_EQ(node.role, engine::AxRole::kPopUpButton);
  EXPECT_EQ(node.name, u"Exit");
  // A label without a mnemonic draws none, shown or not.
  MenuBarButton plain({}, u"Plain", 0);
  plain.SetMnemonicVisible(true);
  EXPECT_FALSE(plain.GetMnemonicUnderline(&start, &end));
  EXPECT_EQ(MenuBarButton::MeasurePrefix(u"ab", 10),
            MenuBarButton::MeasurePrefix(u"ab", 2));
}

// Runs commands into a log; answers every question with yes.
class CommandLog : public ShellMenuModelDelegate {
 public:
  bool IsCommandIdEnabled(int id) const override { return id != kDisabled; }
  bool ShouldRegisterAccelerator(int) const override { return true; }
  void ExecuteCommand(int id, int flags) override {
    log.push_back("run " + std::to_string(id) + " " + std::to_string(flags));
  }
  void MenuClosed(engine::ListMenuModel* source) override {
    log.push_back("closed");
  }

  static constexpr int kDisabled = 99;
  std::vector<std::string> log;
};

class WindowMenuBarTest : public ::testing::Test {
 protected:
  WindowMenuBarTest() {
    file_.AddItem(11, u"Open");
    edit_.AddItem(21, u"Undo");
    menu_.AddSubMenu(1, u"&File", &file_);
    menu_.AddSubMenu(2, u"&Edit", &edit_);
    menu_.AddItem(3, u"&Help");
  }

  void MakeWindow(engine::GenericValue::Dict options = {}) {
    window_ = std::make_unique<ShellWindowViews>(options, nullptr);
    window_->Show();
    window_->Focus(true);
  }
  WindowRootView* root() { return window_->root_view(); }
  WindowMenuBar* bar() { return root()->menu_bar(); }
  engine::FocusManager* focus() { return window_->widget()->GetFocusManager(); }

  engine::test::TaskEnvironment task_environment_;
  engine::OsWindowTable table_;
  engine::EngineScreen screen_;
  engine::ToolkitState toolkit_state_;
  engine::OsInputSimulator input_{&table_};
  CommandLog commands_;
  ShellMenuModel file_{&commands_};
  ShellMenuModel edit_{&commands_};
  ShellMenuModel menu_{&commands_};
  // A content view the test makes; it outlives the window, which shows it.
  std::unique_ptr<engine::View> content_;
  std::unique_ptr<ShellWindowViews> window_;
};

TEST_F(WindowMenuBarTest, ButtonsFollowTheMenuAndTheFrame) {
  MakeWindow();
  EXPECT_EQ(root()->GetMenuBarHeight(), 0);
  window_->SetMenu(&menu_);
  ASSERT_NE(bar(), nullptr);
  EXPECT_TRUE(window_->IsMenuBarShown());
  EXPECT_GT(root()->GetMenuBarHeight(), 0);
  EXPECT_EQ(bar()->GetButton(1)->GetText(), u"Edit");
  EXPECT_TRUE(bar()->HasMnemonic(u'F'));
  EXPECT_FALSE(bar()->HasMnemonic(0));
  engine::AxNodeData node;
  bar()->GetAccessibleNodeData(&node);
  EXPECT_EQ(node.role, engine::AxRole::kMenuBar);
  // The bar is above the content, which takes the rest of the height.
  EXPECT_EQ(root()->children()[0], bar());
  EXPECT_EQ(root()->main_view()->y(), bar()->height());

  ShellMenuModel empty(&commands_);
  window_->SetMenu(&empty);
  EXPECT_EQ(bar()->GetButton(0), nullptr);
  window_->SetMenu(nullptr);
  EXPECT_EQ(bar(), nullptr);
  EXPECT_FALSE(window_->IsMenuBarShown());

  engine::GenericValue::Dict frameless;
  frameless.Set("frame", false);
  MakeWindow(std::move(frameless));
  window_->SetMenu(&menu_);
  EXPECT_EQ(bar(), nullptr);
  EXPECT_FALSE(window_->IsMenuBarShown());
}

TEST_F(WindowMenuBarTest, PressesOpenDropDownsOrRunTheItem) {
  MakeWindow();
  window_->SetMenu(&menu_);
  // A top-level item without a submenu runs at once, with no flags.
  ASSERT_TRUE(engine::ViewsTestApi::PressButton(bar()->GetButton(2),
                                                engine::kEventFlagShiftDown));
  EXPECT_THAT(commands_.log, ElementsAre("run 3 0"));
  EXPECT_EQ(engine::ViewsTestApi::GetActiveMenu(), nullptr);

  ASSERT_TRUE(engine::ViewsTestApi::PressButton(bar()->GetButton(0), 0));
  engine::MenuRunner* runner = engine::ViewsTestApi::GetActiveMenu();
  ASSERT_NE(runner, nullptr);
  const engine::Rect button = bar()->GetScreenBoundsOf(bar()->GetButton(0));
  EXPECT_EQ(runner->last_run().button, bar()->GetButton(0));
  EXPECT_EQ(runner->last_run().anchor,
            engine::Rect(button.x(), button.y(), button.width(),
                         button.height() - 1));
  EXPECT_EQ(runner->last_run().source_type, engine::MenuSourceType::kMouse);
  EXPECT_TRUE(bar()->GetButton(0)->IsMenuShowing());
  ASSERT_TRUE(engine::ViewsTestApi::ChooseMenuItem(11, 0));
  EXPECT_THAT(commands_.log, ElementsAre("run 3 0", "run 11 0", "closed"));
  EXPECT_EQ(bar()->active_menu(), nullptr);
  EXPECT_FALSE(bar()->GetButton(0)->IsMenuShowing());
}

TEST_F(WindowMenuBarTest, AltLikeEscapeLeavesThePaneAndFocusGoesBack) {
  MakeWindow();
  content_ = std::make_unique<engine::View>();
  content_->set_owned_by_client();
  content_->SetFocusBehavior(engine::View::FocusBehavior::kAlways);
  engine::View* field = content_.get();
  window_->SetContentView(field);
  window_->SetMenu(&menu_);
  field->RequestFocus();
  ASSERT_EQ(focus()->GetFocusedView(), field);

  // A lone Alt: pane focus on the first button, underlines shown, Alt then
  // registered as the bar's accelerator.
  ASSERT_TRUE(input_.KeyDown(engine::VK_MENU));
  ASSERT_TRUE(input_.KeyUp(engine::VK_MENU));
  EXPECT_TRUE(bar()->pane_has_focus());
  EXPECT_EQ(focus()->GetFocusedView(), bar()->GetButton(0));
  EXPECT_TRUE(bar()->GetButton(1)->mnemonic_visible());
  EXPECT_TRUE(bar()->alt_accelerator_registered());

  // Alt again leaves it like Escape: focus back on the field.
  ASSERT_TRUE(input_.KeyDown(engine::VK_MENU));
  ASSERT_TRUE(input_.KeyUp(engine::VK_MENU));
  EXPECT_FALSE(bar()->pane_has_focus());
  EXPECT_EQ(focus()->GetFocusedView(), field);
  EXPECT_FALSE(bar()->GetButton(0)->mnemonic_visible());

  // Alt down, another key, Alt up does nothing.
  ASSERT_TRUE(input_.KeyDown(engine::VK_MENU));
  ASSERT_TRUE(input_.KeyDown('Q'));
  ASSERT_TRUE(input_.KeyUp('Q'));
  ASSERT_TRUE(input_.KeyUp(engine::VK_MENU));
  EXPECT_FALSE(bar()->pane_has_focus());
  EXPECT_EQ(focus()->GetFocusedView(), field);
}

TEST_F(WindowMenuBarTest, MnemonicKeysAndAutoHide) {
  MakeWindow();
  window_->SetMenuBarAutoHidden(true);
  window_->SetMenu(&menu_);
  EXPECT_FALSE(window_->IsMenuBarShown());
  // Alt+Shift+F is no mnemonic; Alt+F shows the bar and opens File.
  struct Key {
    int code;
    int modifiers;
    bool opens;
  };
  const Key kKeys[] = {
      {'F', WindowKeyEvent::kAlt | WindowKeyEvent::kShift, false},
      {'F', WindowKeyEvent::kControl, false},
      {'Z', WindowKeyEvent::kAlt, false},
      {'F', WindowKeyEvent::kAlt, true},
  };
  for (const Key& key : kKeys) {
    SCOPED_TRACE(key.code);
    root()->HandleKeyEvent(
        {WindowKeyEvent::kRawKeyDown, key.code, key.modifiers});
    EXPECT_EQ(engine::ViewsTestApi::GetActiveMenu() != nullptr, key.opens);
    EXPECT_EQ(window_->IsMenuBarShown(), key.opens);
  }
  EXPECT_EQ(engine::ViewsTestApi::GetActiveMenu()->last_run().source_type,
            engine::MenuSourceType::kKeyboard);
  // Running an item gives focus back and hides the bar again.
  ASSERT_TRUE(engine::ViewsTestApi::ChooseMenuItem(11, 0));
  EXPECT_FALSE(window_->IsMenuBarShown());
  // Losing activation hides an auto-hidden bar that shows.
  root()->HandleKeyEvent(
      {WindowKeyEvent::kRawKeyDown, 18, WindowKeyEvent::kAlt});
  root()->HandleKeyEvent({WindowKeyEvent::kKeyUp, 18, 0});
  EXPECT_TRUE(window_->IsMenuBarShown());
  ShellWindowViews other(engine::GenericValue::Dict(), nullptr);
  other.Show();
  other.Focus(true);
  ASSERT_FALSE(window_->IsFocused());
  EXPECT_FALSE(window_->IsMenuBarShown());
}

TEST_F(WindowMenuBarTest, SiblingSwitchAndItsTaskAfterTheBarWent) {
  MakeWindow();
  window_->SetMenu(&menu_);
  auto center = [&](size_t index) {
    return bar()->GetScreenBoundsOf(bar()->GetButton(index)).CenterPoint();
  };
  ASSERT_TRUE(engine::ViewsTestApi::PressButton(bar()->GetButton(0), 0));
  // Over the Help item (no submenu) or File itself: no switch.
  engine::ViewsTestApi::MovePointerOutsideActiveMenu(center(2));
  engine::ViewsTestApi::MovePointerOutsideActiveMenu(center(0));
  engine::RunLoop().RunUntilIdle();
  EXPECT_EQ(bar()->active_menu()->button_id(), 0);
  engine::ViewsTestApi::MovePointerOutsideActiveMenu(center(1));
  engine::RunLoop().RunUntilIdle();
  ASSERT_NE(bar()->active_menu(), nullptr);
  EXPECT_EQ(bar()->active_menu()->button_id(), 1);
  EXPECT_TRUE(bar()->GetButton(1)->IsMenuShowing());

  // The switch's cancel is posted; the menu (and the bar) may go first. The
  // open drop-down then closes from its own task, and its model hears it.
  engine::ViewsTestApi::MovePointerOutsideActiveMenu(center(0));
  commands_.log.clear();
  window_->SetMenu(nullptr);
  EXPECT_THAT(commands_.log, IsEmpty());
  engine::RunLoop().RunUntilIdle();
  EXPECT_EQ(engine::ViewsTestApi::GetActiveMenu(), nullptr);
  EXPECT_THAT(commands_.log, ElementsAre("closed"));
}

}  // namespace
}  // namespace vornelle
