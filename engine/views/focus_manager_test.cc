// Focus traversal, the key routing order, the accelerator table and pane
// focus.
#include "engine/views/focus_manager.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/common/event_flags.h"
#include "engine/views/accessible_pane_view.h"
#include "engine/views/button.h"
#include "engine/views/ui_event.h"
#include "engine/views/view.h"
#include "engine/views/view_tracker.h"
#include "engine/views/views_test_api.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Letters count from A at 0, so 1 is B and 18 is S, while function keys count from 1.
constexpr KeyboardCode kKeyB = LetterKeyboardCode(1);
constexpr KeyboardCode kKeyS = LetterKeyboardCode(18);
constexpr KeyboardCode kKeyF5 = FunctionKeyboardCode(5);
constexpr KeyboardCode kKeyF6 = FunctionKeyboardCode(6);

UiKeyEvent Press(KeyboardCode key, int flags = 0) {
  return UiKeyEvent(UiEventType::kKeyPressed, key, flags);
}

// A focusable view that logs the keys it gets and takes the ones it is told
// to.
class KeyView : public View {
 public:
  KeyView(std::string name, std::vector<std::string>* log)
      : name_(std::move(name)), log_(log) {
    SetFocusBehavior(FocusBehavior::kAlways);
  }
  const char* GetClassName() const override { return "KeyView"; }
  bool OnKeyPressed(const UiKeyEvent& event) override {
    // Logged before the decision, so the log also shows a view that saw the key and let it pass.
    log_->push_back(name_ + " key");
    return event.key_code() == takes_;
  }
  bool SkipDefaultKeyEventProcessing(const UiKeyEvent& event) override {
    return event.key_code() == wants_first_;
  }
  bool AcceleratorPressed(const Accelerator& accelerator) override {
    // The shortcut text in the entry lets a test tell an accelerator from a key delivered through
    // OnKeyPressed.
    log_->push_back(name_ + " accelerator " + accelerator.GetShortcutText());
    return true;
  }

  // Tests set these directly. As long as they stay kUnknown, the view takes none of the keys
  // pressed here and claims none ahead of traversal.
  KeyboardCode takes_ = KeyboardCode::kUnknown;
  KeyboardCode wants_first_ = KeyboardCode::kUnknown;

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

// A target outside the view tree with a fixed answer. It logs its name when asked, so a target
// that was skipped leaves no entry.
class RecordingTarget : public AcceleratorTarget {
 public:
  RecordingTarget(std::string name, std::vector<std::string>* log, bool takes)
      : name_(std::move(name)), log_(log), takes_(takes) {}
  bool AcceleratorPressed(const Accelerator& accelerator) override {
    log_->push_back(name_);
    // Runs in the middle of ProcessAccelerator(), which lets a test change the registrations
    // during the walk.
    if (on_pressed_)
      on_pressed_();
    return takes_;
  }
  bool CanHandleAccelerators() const override { return can_handle_; }

  bool can_handle_ = true;
  std::function<void()> on_pressed_;

 private:
  std::string name_;
  std::vector<std::string>* log_;
  bool takes_;
};

class RecordingUnhandledKeyHandler : public UnhandledKeyHandler {
 public:
  explicit RecordingUnhandledKeyHandler(std::vector<std::string>* log)
      : log_(log) {}
  bool HandleUnhandledKey(const UiKeyEvent& event) override {
    log_->push_back("unhandled");
    // Taking the key makes DispatchKeyEvent() return true even when no view wanted it.
    return true;
  }

 private:
  std::vector<std::string>* log_;
};

// root
//   a (focusable)
//   b (not focusable)
//   c (focusable, hidden)
//   d
//     e (focusable, disabled)
//     f (focusable)
//   g (focusable only for assistive technology)
class FocusTreeTest : public testing::Test {
 protected:
  // The manager is made on an empty root, so these views join a tree that already has one. The
  // tree owns them and the members only point at them.
  FocusTreeTest() : focus_manager_(&root_) {
    a_ = root_.AddChildView(std::make_unique<KeyView>("a", &log_));
    b_ = root_.AddChildView(std::make_unique<View>());
    c_ = root_.AddChildView(std::make_unique<KeyView>("c", &log_));
    c_->SetVisible(false);
    d_ = root_.AddChildView(std::make_unique<View>());
    e_ = d_->AddChildView(std::make_unique<KeyView>("e", &log_));
    e_->SetEnabled(false);
    f_ = d_->AddChildView(std::make_unique<KeyView>("f", &log_));
    g_ = root_.AddChildView(std::make_unique<KeyView>("g", &log_));
    // SetFocusedView() accepts this view but traversal passes over it, which separates the two
    // focus checks.
    g_->SetFocusBehavior(View::FocusBehavior::kAccessibleOnly);
  }

  // The order of these members matters. They are destroyed in reverse, so the manager clears its
  // pointer in a root that still exists, and the log outlives the views that write to it.
  std::vector<std::string> log_;
  View root_;
  FocusManager focus_manager_;
  KeyView* a_;
  View* b_;
  KeyView* c_;
  View* d_;
  KeyView* e_;
  KeyView* f_;
  KeyView* g_;
};

// The drawn order is root, a, b, d, e, f, g, without the hidden c. From a at index 1, Tab passes
// b, d and the disabled e and stops at f. From g at index 6 the walk wraps to the root and stops
// at a.
TEST_F(FocusTreeTest, TabTraversalSkipsWhatCannotTakeFocusAndWraps) {
  struct Case {
    View* focused;
    bool reverse;
    View* expected;
  } cases[] = {
      {nullptr, false, a_},
      {nullptr, true, f_},
      {a_, false, f_},
      {f_, false, a_},
      {a_, true, f_},
      {f_, true, a_},
      // Focus given to an accessibility-only view: Tab leaves it in order.
      {g_, false, a_},
  };
  for (const Case& c : cases) {
    // Null clears focus for the first two cases. Where a case starts at the view the one before
    // ended on, this changes nothing.
    focus_manager_.SetFocusedView(c.focused);
    // Stops the test if the start was refused, since the Tab result would then say nothing about
    // this case.
    ASSERT_EQ(focus_manager_.GetFocusedView(), c.focused);
    EXPECT_TRUE(focus_manager_.DispatchKeyEvent(Press(
        KeyboardCode::kTab, c.reverse ? kEventFlagShiftDown : kEventFlagNone)));
    EXPECT_EQ(focus_manager_.GetFocusedView(), c.expected);
    EXPECT_EQ(focus_manager_.focus_change_reason(),
              FocusManager::FocusChangeReason::kTraversal);
  }
  // After f only g is left, and traversal does not stop there. Going on would wrap to a, so
  // without looping the answer is null.
  EXPECT_EQ(focus_manager_.GetNextFocusableView(f_, false, /*dont_loop=*/true),
            nullptr);
}

// Each view is refused for its own reason: c is hidden, e is disabled, b has no focus behavior and
// the last is not in this tree.
TEST_F(FocusTreeTest, RefusedFocusLeavesFocusWhereItWas) {
  focus_manager_.SetFocusedView(a_);
  View outside;
  // Made focusable so that being outside the tree is what refuses it.
  outside.SetFocusBehavior(View::FocusBehavior::kAlways);
  // The casts give the braced list a single element type, which the loop needs to deduce it.
  for (View* refused :
       {static_cast<View*>(c_), static_cast<View*>(e_), b_, &outside}) {
    EXPECT_FALSE(focus_manager_.SetFocusedView(refused));
    EXPECT_EQ(focus_manager_.GetFocusedView(), a_);
  }
}

TEST_F(FocusTreeTest, FocusLeavesViewsThatGoHiddenDisabledOrAway) {
  focus_manager_.SetFocusedView(f_);
  // Hiding the parent is enough: f itself is not changed but loses focus with it.
  d_->SetVisible(false);
  EXPECT_EQ(focus_manager_.GetFocusedView(), nullptr);
  d_->SetVisible(true);

  // Showing d again does not bring focus back, so it is set anew before the next step.
  focus_manager_.SetFocusedView(f_);
  f_->SetEnabled(false);
  EXPECT_EQ(focus_manager_.GetFocusedView(), nullptr);
  f_->SetEnabled(true);

  focus_manager_.SetFocusedView(f_);
  focus_manager_.StoreFocusedView();
  EXPECT_EQ(focus_manager_.GetFocusedView(), nullptr);
  EXPECT_TRUE(focus_manager_.RestoreFocusedView());
  EXPECT_EQ(focus_manager_.GetFocusedView(), f_);

  ViewTracker tracker(f_);
  // Focus is now only stored, so the removal below tests the stored pointer and not the focused
  // one. The view removed is d, the parent of the stored f.
  focus_manager_.StoreFocusedView();
  std::unique_ptr<View> removed = root_.RemoveChildViewT(d_);
  EXPECT_EQ(focus_manager_.GetStoredFocusView(), nullptr);
  // Destroys d and f with it, as the tracker confirms. The restore that follows must fail without
  // touching f.
  removed.reset();
  EXPECT_EQ(tracker.view(), nullptr);
  EXPECT_FALSE(focus_manager_.RestoreFocusedView());
}

TEST_F(FocusTreeTest, KeysAreRoutedInOrder) {
  RecordingUnhandledKeyHandler unhandled(&log_);
  focus_manager_.set_unhandled_key_handler(&unhandled);
  // The accelerator belongs to a while f has focus, so the first case shows that a shortcut does
  // not depend on which view is focused.
  a_->AddAccelerator(Accelerator(kKeyS, kEventFlagControlDown));
  f_->takes_ = KeyboardCode::kA;
  // f asks for Tab first but takes only A. Tab therefore reaches f, is declined and ends at the
  // unhandled-key handler.
  f_->wants_first_ = KeyboardCode::kTab;
  focus_manager_.SetFocusedView(f_);

  struct Case {
    UiKeyEvent event;
    std::vector<std::string> expected;
  } cases[] = {
      // The accelerator runs before the focused view sees the key.
      {Press(kKeyS, kEventFlagControlDown), {"a accelerator Ctrl+S"}},
      // The focused view takes its key.
      {Press(KeyboardCode::kA), {"f key"}},
      // Nothing takes B: the view, then the unhandled-key handler.
      {Press(kKeyB), {"f key", "unhandled"}},
      // The focused view asked for Tab itself: no traversal.
      {Press(KeyboardCode::kTab), {"f key", "unhandled"}},
  };
  for (const Case& c : cases) {
    log_.clear();
    EXPECT_TRUE(focus_manager_.DispatchKeyEvent(c.event));
    // Comparing the whole log also proves that no later step saw a key that was already taken.
    EXPECT_EQ(log_, c.expected);
    // For the Tab case this is the proof that no traversal took place.
    EXPECT_EQ(focus_manager_.GetFocusedView(), f_);
  }

  // Without the handler, an unhandled key is reported as not handled.
  focus_manager_.set_unhandled_key_handler(nullptr);
  // The view f still sees B and declines it, and no step is left after that.
  EXPECT_FALSE(focus_manager_.DispatchKeyEvent(Press(kKeyB)));
}

TEST_F(FocusTreeTest, ViewAcceleratorsFollowTheViewInAndOutOfTheTree) {
  const Accelerator save(kKeyS, kEventFlagControlDown);
  auto detached = std::make_unique<KeyView>("detached", &log_);
  // Added before the view has a tree, so the manager cannot know of it until the view joins.
  detached->AddAccelerator(save);
  EXPECT_FALSE(focus_manager_.IsAcceleratorRegistered(save));
  KeyView* added = d_->AddChildView(std::move(detached));
  EXPECT_EQ(focus_manager_.GetCurrentTargetForAccelerator(save), added);
  EXPECT_EQ(ViewsTestApi::DescribeAccelerators(focus_manager_),
            std::vector<std::string>{"Ctrl+S"});

  // A hidden view cannot take it.
  d_->SetVisible(false);
  EXPECT_FALSE(focus_manager_.ProcessAccelerator(save));
  d_->SetVisible(true);
  // Hiding only kept the target from being asked. The registration stayed, so showing the parent
  // is enough to make it work again.
  EXPECT_TRUE(focus_manager_.ProcessAccelerator(save));

  std::unique_ptr<View> removed = d_->RemoveChildViewT(added);
  EXPECT_FALSE(focus_manager_.IsAcceleratorRegistered(save));
  // Added back at the end of the children, which makes it the last child that is deleted below.
  d_->AddChildView(std::move(removed));
  EXPECT_TRUE(focus_manager_.IsAcceleratorRegistered(save));
  // Destroying the view unregisters it.
  delete d_->children().back();
  EXPECT_FALSE(focus_manager_.IsAcceleratorRegistered(save));
}

TEST(AcceleratorTest, KeepsOnlyShortcutModifiersAndOrders) {
  // Caps Lock, mouse buttons and Fn do not make a different accelerator.
  EXPECT_EQ(Accelerator(KeyboardCode::kA,
                        kEventFlagControlDown | kEventFlagCapsLockOn |
                            kEventFlagLeftMouseButton | kEventFlagFunctionDown),
            Accelerator(KeyboardCode::kA, kEventFlagControlDown));
  // All sixteen low bits go in and only bits 1 to 6 come out, since 0x7E is binary 0111 1110.
  EXPECT_EQ(Accelerator(KeyboardCode::kA, 0xFFFF).modifiers(), 0x7E);
  // Key first, then modifiers, then key state.
  std::vector<Accelerator> sorted = {
      Accelerator(KeyboardCode::kA, 0),
      Accelerator(KeyboardCode::kA, 0, Accelerator::KeyState::kReleased),
      Accelerator(KeyboardCode::kA, kEventFlagShiftDown),
      Accelerator(kKeyB, 0),
  };
  // Comparing neighbors is enough for a strict order. The index is printed to show which pair
  // failed.
  for (size_t i = 1; i < sorted.size(); ++i)
    EXPECT_LT(sorted[i - 1], sorted[i]) << i;

  KeyboardAccelerator record;
  record.key_code = kKeyF5;
  record.modifiers = kEventFlagAltDown | kEventFlagCapsLockOn;
  Accelerator from = Accelerator::FromKeyboardAccelerator(record);
  EXPECT_EQ(from, Accelerator(kKeyF5, kEventFlagAltDown));
  EXPECT_EQ(from.GetShortcutText(), "Alt+F5");
  // The modifiers were already filtered when the accelerator was made, so nothing is lost on the
  // way to a record and back.
  EXPECT_EQ(Accelerator::FromKeyboardAccelerator(from.ToKeyboardAccelerator()),
            from);
}

// Registered as first, unable, high, second, the targets are kept as high, first, unable, second,
// because only the high one moves ahead.
TEST(AcceleratorTest, TargetsAreAskedByPriorityThenRegistrationOrder) {
  View root;
  FocusManager focus_manager(&root);
  std::vector<std::string> log;
  const Accelerator key(kKeyF6, 0);
  RecordingTarget first("first", &log, false);
  RecordingTarget high("high", &log, false);
  RecordingTarget second("second", &log, false);
  RecordingTarget unable("unable", &log, true);
  // This target would take the key if asked, so both the false result and its missing log entry
  // show that it was skipped.
  unable.can_handle_ = false;
  focus_manager.RegisterAccelerator(
      key, FocusManager::AcceleratorPriority::kNormal, &first);
  focus_manager.RegisterAccelerator(
      key, FocusManager::AcceleratorPriority::kNormal, &unable);
  focus_manager.RegisterAccelerator(
      key, FocusManager::AcceleratorPriority::kHigh, &high);
  focus_manager.RegisterAccelerator(
      key, FocusManager::AcceleratorPriority::kNormal, &second);
  // Registering again keeps one entry.
  focus_manager.RegisterAccelerator(
      key, FocusManager::AcceleratorPriority::kNormal, &first);
  // The high target was registered third, yet it must be at the front for this to hold.
  EXPECT_TRUE(focus_manager.HasPriorityHandler(key));

  EXPECT_FALSE(focus_manager.ProcessAccelerator(key));
  EXPECT_EQ(log, (std::vector<std::string>{"high", "first", "second"}));

  // A target that unregisters a later one while it runs: that one is not
  // asked.
  log.clear();
  // The walk has already copied its targets when this runs, so second is left out only because
  // registration is checked again before each call.
  first.on_pressed_ = [&] { focus_manager.UnregisterAccelerators(&second); };
  EXPECT_FALSE(focus_manager.ProcessAccelerator(key));
  EXPECT_EQ(log, (std::vector<std::string>{"high", "first"}));

  // The first target that takes it ends the walk.
  log.clear();
  RecordingTarget taker("taker", &log, true);
  // With high gone the list starts with first. The taker then goes in ahead of it, and its answer
  // ends the walk before first is asked.
  focus_manager.UnregisterAccelerator(key, &high);
  focus_manager.RegisterAccelerator(
      key, FocusManager::AcceleratorPriority::kHigh, &taker);
  EXPECT_TRUE(focus_manager.ProcessAccelerator(key));
  EXPECT_EQ(log, std::vector<std::string>{"taker"});
  // The key state is part of the accelerator, so a release does not find targets registered for
  // the press.
  EXPECT_FALSE(focus_manager.ProcessAccelerator(
      Accelerator(kKeyF6, 0, Accelerator::KeyState::kReleased)));
}

// A pane with three buttons beside a view that had focus before.
class PaneTest : public testing::Test {
 protected:
  PaneTest() : focus_manager_(&root_) {
    before_ = root_.AddChildView(std::make_unique<Button>());
    pane_ = root_.AddChildView(std::make_unique<AccessiblePaneView>());
    for (int i = 0; i < 3; ++i) {
      buttons_.push_back(pane_->AddChildView(std::make_unique<Button>()));
      // IDs 1 to 3 follow the button order, so the steps below can name the expected button by
      // number.
      buttons_.back()->SetID(i + 1);
    }
  }

  View root_;
  FocusManager focus_manager_;
  Button* before_;
  AccessiblePaneView* pane_;
  std::vector<Button*> buttons_;
};

TEST_F(PaneTest, ArrowsMoveInsideThePaneAndEscapeGivesFocusBack) {
  focus_manager_.SetFocusedView(before_);
  // The default is the first button, which is why the first Right in the steps lands on 2.
  ASSERT_TRUE(pane_->SetPaneFocusAndFocusDefault());
  EXPECT_TRUE(pane_->pane_has_focus());
  struct Step {
    KeyboardCode key;
    int focused_id;
  } steps[] = {
      {KeyboardCode::kRight, 2}, {KeyboardCode::kRight, 3},
      {KeyboardCode::kRight, 1}, {KeyboardCode::kLeft, 3},
      {KeyboardCode::kHome, 1},  {KeyboardCode::kEnd, 3},
  };
  // Each step starts where the last one ended: Right goes 2, 3 and wraps to 1, Left wraps back to
  // 3, then Home and End jump to 1 and 3.
  for (const Step& step : steps) {
    EXPECT_TRUE(focus_manager_.DispatchKeyEvent(Press(step.key)));
    // Stops the test before the next line reads an ID through a null pointer.
    ASSERT_TRUE(focus_manager_.GetFocusedView());
    EXPECT_EQ(focus_manager_.GetFocusedView()->GetID(), step.focused_id);
  }
  EXPECT_TRUE(focus_manager_.DispatchKeyEvent(Press(KeyboardCode::kEscape)));
  EXPECT_FALSE(pane_->pane_has_focus());
  // Escape returns to the view focused before the pane, not to a button inside it.
  EXPECT_EQ(focus_manager_.GetFocusedView(), before_);
  // The pane's keys are gone with pane focus.
  EXPECT_FALSE(focus_manager_.IsAcceleratorRegistered(
      Accelerator(KeyboardCode::kLeft, 0)));
}

TEST_F(PaneTest, FocusMovingOutEndsPaneFocus) {
  // Starts at the button it is given instead of the default first one.
  ASSERT_TRUE(pane_->SetPaneFocus(buttons_[1]));
  EXPECT_EQ(focus_manager_.GetFocusedView(), buttons_[1]);
  // No Escape is pressed here: a plain focus change to a view outside must end pane focus and
  // remove its keys.
  focus_manager_.SetFocusedView(before_);
  EXPECT_FALSE(pane_->pane_has_focus());
  EXPECT_FALSE(focus_manager_.IsAcceleratorRegistered(
      Accelerator(KeyboardCode::kEscape, 0)));
}

TEST_F(PaneTest, APaneWithNothingFocusableRefuses) {
  for (Button* button : buttons_)
    button->SetEnabled(false);
  EXPECT_FALSE(pane_->SetPaneFocusAndFocusDefault());
  EXPECT_FALSE(pane_->pane_has_focus());
  // This pane does have an enabled button, but it is in no tree with a focus manager, so it has to
  // refuse as well.
  AccessiblePaneView detached;
  detached.AddChildView(std::make_unique<Button>());
  EXPECT_FALSE(detached.SetPaneFocusAndFocusDefault());
}

TEST_F(PaneTest, RemovingThePaneWhileItHasFocusUnregistersItsKeys) {
  ASSERT_TRUE(pane_->SetPaneFocusAndFocusDefault());
  std::unique_ptr<View> removed = root_.RemoveChildViewT(pane_);
  EXPECT_EQ(focus_manager_.GetFocusedView(), nullptr);
  // The whole table is empty, so no key of the pane is left behind with a target that is about to
  // be destroyed.
  EXPECT_TRUE(focus_manager_.GetRegisteredAccelerators().empty());
  removed.reset();
  // With no accelerator, no focused view and no unhandled-key handler, no step can take the key.
  EXPECT_FALSE(focus_manager_.DispatchKeyEvent(Press(KeyboardCode::kLeft)));
}

}  // namespace
}  // namespace engine
