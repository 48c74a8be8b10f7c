// Menus end to end: a list model shown through the adapter by a runner,
// items chosen with event flags, refused choices, cancelling, and a delegate
// that deletes its runner when the menu closes.
#include "engine/views/menu_runner.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/base/bind.h"
#include "engine/content/common/event_flags.h"
#include "engine/views/accelerator.h"
#include "engine/views/list_menu_model.h"
#include "engine/views/menu_button.h"
#include "engine/views/menu_item_view.h"
#include "engine/views/menu_model_adapter.h"
#include "engine/views/toolkit_state.h"
#include "engine/views/ui_event.h"
#include "engine/views/views_test_api.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Exercises menus from the model to the executed command, then the list model's answers for bad
// indices and the preset outcomes of drags. The MenuTest fixture gives a main and a nested model
// one shared delegate, whose log records events from both in order. Tests open a MenuRunner
// directly or through a button press, choose or cancel mostly through ViewsTestApi, and compare
// the log and the runner's state. The self-deleting delegate covers a runner destroyed by the last
// callback of its own close.
enum Command {
  kNew = 1,
  kOpen = 2,
  kWrap = 3,
  kHidden = 4,
  kRecent = 10,
  kRecentFile = 11,
};

// Answers for the model and logs what it is told.
class LoggingModelDelegate : public ListMenuModel::Delegate {
 public:
  bool IsCommandIdChecked(int command_id) const override {
    return command_id == kWrap;
  }
  bool IsCommandIdEnabled(int command_id) const override {
    return command_id != kOpen;
  }
  bool IsCommandIdVisible(int command_id) const override {
    return command_id != kHidden;
  }
  void ExecuteCommand(int command_id, int event_flags) override {
    log.push_back("execute " + std::to_string(command_id) + " flags " +
                  std::to_string(event_flags));
  }
  void MenuWillShow(ListMenuModel* source) override {
    log.push_back("will-show");
  }
  void MenuClosed(ListMenuModel* source) override { log.push_back("closed"); }
  // Only kNew has a shortcut; for other commands |accelerator| is left unwritten. Letter index 13,
  // counting A as 0, is N, which the adapter test reads back as "Ctrl+N".
  bool GetAcceleratorForCommandId(int command_id,
                                  Accelerator* accelerator) const override {
    if (command_id != kNew)
      return false;
    *accelerator = Accelerator(LetterKeyboardCode(13), kEventFlagControlDown);
    return true;
  }

  // One log serves both models, so entries from the main menu and the nested one appear in the
  // order they happened.
  std::vector<std::string> log;
};

// File menu:
//   New (Ctrl+N) | Open (disabled) | --- | Recent > a.txt | Wrap (checked)
//   | Hidden
class MenuTest : public testing::Test {
 protected:
  // Both models keep to the one delegate, which is declared before them and so is constructed
  // first and destroyed last.
  MenuTest() : model_(&delegate_), recent_(&delegate_) {
    recent_.AddItem(kRecentFile, u"a.txt");
    model_.AddItem(kNew, u"New");
    model_.AddItem(kOpen, u"Open");
    model_.AddSeparator();
    model_.AddSubMenu(kRecent, u"Recent", &recent_);
    model_.AddCheckItem(kWrap, u"Wrap");
    model_.AddItem(kHidden, u"Hidden");
  }

  // Runners are locals of the test bodies, so they leave the registry while this state still
  // exists, even in a test that ends with its menu open.
  ToolkitState toolkit_state_;
  LoggingModelDelegate delegate_;
  ListMenuModel model_;
  ListMenuModel recent_;
};

// Writes a menu as one line: "|" and the command id for an item, "|---" for a separator, and a
// submenu's items in parentheses by recursion. Recent (10) holding a.txt (11) becomes "|10(|11)".
std::string Describe(const MenuItemView* menu) {
  std::string out;
  for (const auto& item : menu->items()) {
    if (item->GetType() == MenuModel::kSeparator) {
      out += "|---";
      continue;
    }
    out += "|" + std::to_string(item->GetCommand());
    if (item->HasSubmenu())
      out += "(" + Describe(item.get()) + ")";
  }
  return out;
}

TEST_F(MenuTest, AdapterBuildsTheVisibleItemsAndAnswersFromTheModel) {
  MenuModelAdapter adapter(&model_);
  std::unique_ptr<MenuItemView> menu = adapter.CreateMenu();
  // Hidden (4) is missing because invisible items are not built, while Open (2) is present
  // although it is disabled.
  EXPECT_EQ(Describe(menu.get()), "|1|2|---|10(|11)|3");
  EXPECT_TRUE(adapter.IsCommandEnabled(kNew));
  EXPECT_FALSE(adapter.IsCommandEnabled(kOpen));
  EXPECT_TRUE(adapter.IsItemChecked(kWrap));
  EXPECT_FALSE(adapter.IsItemChecked(kNew));
  Accelerator accelerator;
  ASSERT_TRUE(adapter.GetAccelerator(kNew, &accelerator));
  EXPECT_EQ(accelerator.GetShortcutText(), "Ctrl+N");
  EXPECT_FALSE(adapter.GetAccelerator(kWrap, &accelerator));
  // Commands in submenus run on the submenu's model.
  adapter.ExecuteCommand(kRecentFile, kEventFlagShiftDown);
  // Nothing showed a menu here, so the log holds the command alone, with kEventFlagShiftDown
  // written as 2.
  EXPECT_EQ(delegate_.log, std::vector<std::string>{"execute 11 flags 2"});
}

TEST_F(MenuTest, ChoosingAnItemRunsItWithItsFlagsThenCloses) {
  MenuButton button;
  MenuRunner runner(&model_,
                    MenuRunner::kHasMnemonics | MenuRunner::kContextMenu);
  ASSERT_TRUE(runner.RunMenuAt(nullptr, &button, Rect(10, 20, 30, 15),
                               MenuAnchorPosition::kTopRight,
                               MenuSourceType::kKeyboard));
  EXPECT_TRUE(runner.IsRunning());
  EXPECT_TRUE(button.IsMenuShowing());
  // The runner's lock on the button shows as the pressed state for as long as the menu is open.
  EXPECT_EQ(button.GetState(), Button::State::kPressed);
  EXPECT_EQ(runner.last_run().anchor, Rect(10, 20, 30, 15));
  EXPECT_EQ(runner.last_run().position, MenuAnchorPosition::kTopRight);
  EXPECT_EQ(runner.last_run().source_type, MenuSourceType::kKeyboard);
  // kHasMnemonics is 1 << 0 and kContextMenu is 1 << 3, so the constructor's flags copied into the
  // record are 1 + 8 = 9.
  EXPECT_EQ(runner.last_run().run_flags, 9);
  EXPECT_EQ(ViewsTestApi::GetActiveMenu(), &runner);
  // A second run while open is refused.
  EXPECT_FALSE(runner.RunMenuAt(nullptr, nullptr, Rect(),
                                MenuAnchorPosition::kTopLeft,
                                MenuSourceType::kMouse));

  const int flags = kEventFlagControlDown | kEventFlagLeftMouseButton;
  // a.txt sits in the Recent submenu, so this also shows that the id lookup from the root item
  // reaches nested items.
  ASSERT_TRUE(ViewsTestApi::ChooseMenuItem(kRecentFile, flags));
  EXPECT_EQ(
      delegate_.log,
      (std::vector<std::string>{
          "will-show", "execute 11 flags " + std::to_string(flags), "closed"}));
  EXPECT_FALSE(runner.IsRunning());
  EXPECT_EQ(runner.last_close_reason(), MenuRunner::CloseReason::kItemChosen);
  // Close released the lock, so the button is back to normal without any call from the test.
  EXPECT_FALSE(button.IsMenuShowing());
  EXPECT_EQ(button.GetState(), Button::State::kNormal);
  EXPECT_EQ(ViewsTestApi::GetActiveMenu(), nullptr);

  // It opens again.
  EXPECT_TRUE(runner.RunMenuAt(nullptr, nullptr, Rect(),
                               MenuAnchorPosition::kTopLeft,
                               MenuSourceType::kMouse));
  // Three calls were made to RunMenuAt, but the refused one returned before the counter moved,
  // which leaves 2.
  EXPECT_EQ(runner.run_count(), 2);
}

TEST_F(MenuTest, AMenuButtonPressOpensItsMenu) {
  MenuRunner runner(&model_, MenuRunner::kHasMnemonics);
  // The callback has to exist before the button it opens the menu from, so it is bound to the
  // address of this pointer, which is filled in once the button is built.
  MenuButton* pressed_button = nullptr;
  MenuButton button(BindRepeating(
      [](MenuRunner* runner, MenuButton** pressed, const UiEvent& event) {
        runner->RunMenuAt(nullptr, *pressed, Rect(0, 0, 40, 20),
                          MenuAnchorPosition::kTopLeft,
                          event.IsKeyEvent() ? MenuSourceType::kKeyboard
                                             : MenuSourceType::kMouse);
      },
      Unretained(&runner), Unretained(&pressed_button)));
  // Must come before the first press: until then the callback would run the menu with a null
  // button and take no lock.
  pressed_button = &button;
  ASSERT_TRUE(ViewsTestApi::PressButton(&button, kEventFlagShiftDown));
  ASSERT_EQ(ViewsTestApi::GetActiveMenu(), &runner);
  // The simulated press arrives as an event that is not a key event, so the callback picks kMouse.
  EXPECT_EQ(runner.last_run().source_type, MenuSourceType::kMouse);
  EXPECT_TRUE(button.IsMenuShowing());
  ASSERT_TRUE(ViewsTestApi::ChooseMenuItem(kNew, kEventFlagAltDown));
  // The 8 is kEventFlagAltDown from the choice; the Shift held during the button press does not
  // carry over into the command.
  EXPECT_EQ(delegate_.log, (std::vector<std::string>{
                               "will-show", "execute 1 flags 8", "closed"}));
  // A key press opens it from the keyboard.
  ASSERT_TRUE(button.OnKeyPressed(
      UiKeyEvent(UiEventType::kKeyPressed, KeyboardCode::kSpace, 0)));
  EXPECT_EQ(runner.last_run().source_type, MenuSourceType::kKeyboard);
  // Ends the second run while the button still exists, since the button is declared after the
  // runner and is destroyed before it.
  ViewsTestApi::CancelAllMenus();
}

TEST_F(MenuTest, ItemsThatCannotBeChosenLeaveTheMenuOpen) {
  MenuRunner runner(&model_, MenuRunner::kNoFlags);
  // Asked of the runner directly, because a runner that has not been started is not in the
  // registry. SelectItem returns before it looks for the item.
  EXPECT_FALSE(runner.SelectItem(kNew, 0)) << "not running yet";
  ASSERT_TRUE(runner.RunMenuAt(nullptr, nullptr, Rect(),
                               MenuAnchorPosition::kTopLeft,
                               MenuSourceType::kMouse));
  // Drops the "will-show" entry, so the empty log at the end speaks for the refused choices alone.
  delegate_.log.clear();
  // Covers a disabled item, a submenu's parent, a hidden item that was never built, and two ids
  // the fixture does not add. The int{} conversions give the list a single element type, which a
  // braced list in a range-for needs.
  for (int refused : {int{kOpen}, int{kRecent}, int{kHidden}, -1, 99}) {
    SCOPED_TRACE(refused);
    EXPECT_FALSE(ViewsTestApi::ChooseMenuItem(refused, 0));
    EXPECT_TRUE(runner.IsRunning());
  }
  EXPECT_TRUE(delegate_.log.empty());
}

TEST_F(MenuTest, CancelClosesWithoutACommand) {
  MenuRunner runner(&model_, MenuRunner::kNoFlags);
  // Runs over the nested model, whose delegate is the same object, so the two menus can be open
  // together and share the log.
  MenuRunner other(&recent_, MenuRunner::kIsNested);
  ASSERT_TRUE(runner.RunMenuAt(nullptr, nullptr, Rect(),
                               MenuAnchorPosition::kTopLeft,
                               MenuSourceType::kMouse));
  ASSERT_TRUE(other.RunMenuAt(nullptr, nullptr, Rect(),
                              MenuAnchorPosition::kTopLeft,
                              MenuSourceType::kMouse));
  // With two menus open, the one started last counts as the active one.
  EXPECT_EQ(ViewsTestApi::GetActiveMenu(), &other);
  ViewsTestApi::CancelAllMenus();
  EXPECT_FALSE(runner.IsRunning());
  EXPECT_FALSE(other.IsRunning());
  EXPECT_EQ(runner.last_close_reason(), MenuRunner::CloseReason::kCancelled);
  // Each runner contributes one "will-show" and one "closed". The entries do not name their menu,
  // so this does not fix which of the two closed first.
  EXPECT_EQ(delegate_.log, (std::vector<std::string>{"will-show", "will-show",
                                                     "closed", "closed"}));
}

TEST_F(MenuTest, ARunnerOverAModelTellsEachCloseAfterTheModel) {
  int closes = 0;
  // The closure is a repeating one because the same runner is opened and closed twice below. It
  // writes to the delegate's log so that its place relative to "closed" can be checked.
  MenuRunner runner(&model_, MenuRunner::kContextMenu,
                    BindRepeating(
                        [](LoggingModelDelegate* delegate, int* closes) {
                          delegate->log.push_back("runner closed");
                          ++*closes;
                        },
                        Unretained(&delegate_), Unretained(&closes)));
  // The first pass ends by a choice and the second by Cancel, since both ways must reach the
  // closure.
  for (bool choose : {true, false}) {
    ASSERT_TRUE(runner.RunMenuAt(nullptr, nullptr, Rect(),
                                 MenuAnchorPosition::kTopLeft,
                                 MenuSourceType::kMouse));
    if (choose)
      ASSERT_TRUE(runner.SelectItem(kNew, 0));
    else
      runner.Cancel();
  }
  EXPECT_EQ(closes, 2);
  EXPECT_EQ(delegate_.log.back(), "runner closed");
  // The last two entries are "closed" and then "runner closed", which shows that the model hears
  // of the close before the runner's owner does.
  EXPECT_EQ(delegate_.log[delegate_.log.size() - 2], "closed");
}

// Owns its runner and deletes itself, runner and all, when the menu closes,
// as a menu bar's drop-down does.
class SelfDeletingDelegate : public MenuDelegate {
 public:
  // The menu needs this object as its delegate and the runner needs the menu, so both are made in
  // the body, and the runner then takes over the menu.
  SelfDeletingDelegate(std::vector<std::string>* log, bool* deleted)
      : log_(log), deleted_(deleted) {
    auto menu = std::make_unique<MenuItemView>(this);
    menu->AppendMenuItem(7, u"Seven");
    runner_ = std::make_unique<MenuRunner>(std::move(menu),
                                           MenuRunner::kHasMnemonics);
  }
  // The flag is written in the destructor body, before runner_ is destroyed as a member.
  ~SelfDeletingDelegate() override { *deleted_ = true; }

  MenuRunner* runner() { return runner_.get(); }
  void ExecuteCommand(int command_id, int event_flags) override {
    log_->push_back("execute " + std::to_string(command_id));
  }
  void OnMenuClosed(MenuItemView* menu) override {
    log_->push_back("closed");
    // Destroys runner_ while its Close is still on the call stack. That works because this call is
    // the last thing Close does and its callers touch no member afterwards; nothing may follow
    // this line here either.
    delete this;
  }

 private:
  // Both pointers refer to locals of the test, not owned, so the results can still be read once
  // this object is gone.
  std::vector<std::string>* log_;
  bool* deleted_;
  std::unique_ptr<MenuRunner> runner_;
};

TEST_F(MenuTest, ADelegateMayDeleteTheRunnerWhenTheMenuCloses) {
  for (bool choose : {true, false}) {
    SCOPED_TRACE(choose);
    std::vector<std::string> log;
    bool deleted = false;
    // Held by a raw pointer because the object deletes itself in OnMenuClosed; the test must not
    // use it after the menu has closed.
    auto* delegate = new SelfDeletingDelegate(&log, &deleted);
    ASSERT_TRUE(delegate->runner()->RunMenuAt(nullptr, nullptr, Rect(),
                                              MenuAnchorPosition::kTopLeft,
                                              MenuSourceType::kMouse));
    if (choose)
      EXPECT_TRUE(ViewsTestApi::ChooseMenuItem(7, 0));
    else
      ViewsTestApi::CancelAllMenus();
    EXPECT_TRUE(deleted);
    // Choosing runs the command and then closes, while cancelling gives "closed" alone.
    std::vector<std::string> expected = {"execute 7", "closed"};
    if (!choose)
      expected = {"closed"};
    EXPECT_EQ(log, expected);
    // Close takes the runner out of the registry before it calls the delegate, so no entry is left
    // for the deleted runner.
    EXPECT_EQ(ViewsTestApi::GetActiveMenu(), nullptr);
  }
}

TEST_F(MenuTest, ARunnerDestroyedWhileOpenLeavesTheRegistryAndTheButton) {
  MenuButton button;
  {
    // The inner scope ends the runner before the button, so the button can be asked afterwards
    // whether its lock was released.
    MenuRunner runner(&model_, MenuRunner::kNoFlags);
    ASSERT_TRUE(runner.RunMenuAt(nullptr, &button, Rect(),
                                 MenuAnchorPosition::kTopLeft,
                                 MenuSourceType::kMouse));
  }
  EXPECT_EQ(ViewsTestApi::GetActiveMenu(), nullptr);
  EXPECT_FALSE(button.IsMenuShowing());
}

TEST(ListMenuModelTest, OutOfRangeIndicesAnswerAsNothing) {
  // The model has no delegate, so the answers below come from the model alone. Its single item
  // makes index 0 the only valid one, and 3 is well past the end.
  ListMenuModel model(nullptr);
  model.AddItem(5, u"Five");
  EXPECT_EQ(model.GetItemCount(), 1u);
  EXPECT_EQ(model.GetTypeAt(3), MenuModel::kSeparator);
  EXPECT_EQ(model.GetCommandIdAt(3), -1);
  EXPECT_EQ(model.GetLabelAt(3), u"");
  EXPECT_FALSE(model.IsEnabledAt(3));
  EXPECT_FALSE(model.IsVisibleAt(3));
  EXPECT_EQ(model.GetSubmenuModelAt(3), nullptr);
  EXPECT_FALSE(model.RemoveItemAt(3));
  EXPECT_FALSE(model.SetLabel(3, u"x"));
  // Activating a missing item has to do nothing; the check is simply that the call returns.
  model.ActivatedAt(3, 0);
  // Without a delegate an item is enabled and visible.
  EXPECT_TRUE(model.IsEnabledAt(0));
  EXPECT_TRUE(model.IsVisibleAt(0));
  // The flag stored on the item decides when there is no delegate to ask.
  model.SetEnabledAt(0, false);
  EXPECT_FALSE(model.IsEnabledAt(0));
  size_t index = 0;
  EXPECT_TRUE(model.GetIndexOfCommandId(5, &index));
  EXPECT_EQ(index, 0u);
  EXPECT_FALSE(model.GetIndexOfCommandId(6, &index));
}

TEST(DragClientTest, ADragGetsThePresetOutcomeWhenTheSourceAllowsIt) {
  // A plain TEST has no fixture to supply the toolkit state, so it makes its own, and the drags
  // run below are recorded in this state's client.
  ToolkitState toolkit_state;
  DragClient& drag = toolkit_state.drag_client();
  DragData data;
  data.text = u"dragged";
  // The preset outcome counts only when it is among the allowed operations: a preset move with
  // only copy allowed ends as kDragNone, while a preset copy with copy and move allowed ends as
  // kDragCopy.
  struct Case {
    int preset;
    int allowed;
    int expected;
  } cases[] = {
      {kDragNone, kDragCopy | kDragMove, kDragNone},
      {kDragCopy, kDragCopy | kDragMove, kDragCopy},
      {kDragMove, kDragCopy, kDragNone},
  };
  for (const Case& c : cases) {
    ViewsTestApi::SetDragOutcome(c.preset);
    EXPECT_EQ(ViewsTestApi::RunDrag(data, nullptr, Point(3, 4), c.allowed),
              c.expected);
  }
  // Three drags are recorded for three cases, so a drag that ended as kDragNone is kept as well.
  ASSERT_EQ(drag.drags().size(), 3u);
  EXPECT_EQ(drag.drags()[0].data.text, u"dragged");
  EXPECT_EQ(drag.drags()[0].screen_location, Point(3, 4));
  EXPECT_FALSE(drag.IsDragging());
}

}  // namespace
}  // namespace engine
