// Widgets over the window table: program calls and user actions change the
// OS window, the widget reads its state back, and observers hear each change
// from the window's messages; DIPs on scaled displays, displays coming and
// going, size limits during a user resize, modal owners, closing, frames and
// input.
#include "engine/views/widget.h"

#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/test/task_environment.h"
#include "engine/content/common/event_flags.h"
#include "engine/os/os_input_simulator.h"
#include "engine/os/os_user_actions.h"
#include "engine/os/os_window_table.h"
#include "engine/views/button.h"
#include "engine/views/desktop_window_tree_host.h"
#include "engine/views/engine_screen.h"
#include "engine/views/focus_manager.h"
#include "engine/views/non_client_view.h"
#include "engine/views/root_view.h"
#include "engine/views/toolkit_state.h"
#include "engine/views/ui_event.h"
#include "engine/views/views_test_api.h"
#include "engine/views/widget_observer.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Runs widgets against the window table owned by the fixture and checks results on both sides, in
// the table's record of the window and in the widget's own answers. Observers write short strings
// to a log that the tests drain, so the order of calls and the absence of extra ones are compared
// too. User input enters as gestures, as simulated keys and clicks, or as messages sent straight
// to the window. Close takes effect only after a flush or a pumped task, while CloseNow needs
// neither. Frame geometry is tested on bare views without a window.
const char* StateName(WidgetShowState state) {
  switch (state) {
    case WidgetShowState::kNormal:
      return "normal";
    case WidgetShowState::kMinimized:
      return "minimized";
    case WidgetShowState::kMaximized:
      return "maximized";
    case WidgetShowState::kFullscreen:
      return "fullscreen";
  }
  // Reached only by a value outside the enumerators, which an enum with a fixed underlying type
  // can hold. Without it such a value would run off the end of a function that must return
  // something.
  return "?";
}

// Turns each callback into one string, so that a test compares a whole sequence at once. It
// registers on construction and hears nothing from before: a test that builds it after Show starts
// with an empty log.
class RecordingObserver : public WidgetObserver {
 public:
  explicit RecordingObserver(Widget* widget) : widget_(widget) {
    widget_->AddObserver(this);
  }
  ~RecordingObserver() override {
    // Null once the window has been destroyed, because OnWidgetDestroyed already took this
    // observer off the list. Otherwise the observer goes before its widget, as a local declared
    // after it, and the pointer is still good.
    if (widget_)
      widget_->RemoveObserver(this);
  }

  // Moving out of the vector leaves it empty, so each call returns only what was logged since the
  // previous one.
  std::vector<std::string> Take() { return std::move(log_); }

  void OnWidgetClosing(Widget* widget) override { log_.push_back("closing"); }
  void OnWidgetVisibilityChanged(Widget* widget, bool visible) override {
    log_.push_back(visible ? "shown" : "hidden");
  }
  void OnWidgetActivationChanged(Widget* widget, bool active) override {
    log_.push_back(active ? "activated" : "deactivated");
  }
  void OnWidgetBoundsChanged(Widget* widget, const Rect& bounds) override {
    // The text reads like "bounds 100,100 400x300", origin then size, in screen DIPs. Expectations
    // built from a computed rectangle use the same ToString, so both sides share one format.
    log_.push_back("bounds " + bounds.ToString());
  }
  void OnWidgetShowStateChanged(Widget* widget,
                                WidgetShowState state) override {
    log_.push_back(std::string("state ") + StateName(state));
  }
  void OnWidgetDestroying(Widget* widget) override {
    log_.push_back("destroying");
  }
  void OnWidgetDestroyed(Widget* widget) override {
    log_.push_back("destroyed");
    // This is the last moment at which an observer may leave the list. Clearing the pointer
    // afterwards keeps the destructor from reaching for a widget that may no longer exist.
    widget_->RemoveObserver(this);
    widget_ = nullptr;
  }

 private:
  Widget* widget_;
  std::vector<std::string> log_;
};

// The fields are read each time the widget asks, so a test can change an answer between two user
// actions. Widgets do not own their delegate: tests declare it before the widget, so it is
// destroyed after it.
class TestDelegate : public WidgetDelegate {
 public:
  std::u16string GetWindowTitle() const override { return u"Test window"; }
  ModalType GetModalType() const override { return modal; }
  bool OnCloseRequested(ClosedReason reason) override { return may_close; }

  ModalType modal = ModalType::kNone;
  bool may_close = true;
};

class WidgetTest : public testing::Test {
 protected:
  // Returns a hidden widget with default type and options. The check is an EXPECT because ASSERT
  // cannot be used in a function that returns a value, so after a failed Init the caller still
  // gets a widget, one without a window.
  std::unique_ptr<Widget> MakeWidget(const Rect& bounds,
                                     const std::string& name,
                                     WidgetDelegate* delegate = nullptr,
                                     Widget* parent = nullptr) {
    Widget::InitParams params;
    params.bounds = bounds;
    params.name = name;
    params.delegate = delegate;
    params.parent = parent;
    auto widget = std::make_unique<Widget>();
    EXPECT_TRUE(widget->Init(std::move(params)));
    return widget;
  }

  OsMonitorHandle PrimaryHandle() { return table_.displays().primary().handle; }

  // Members are built in this order and destroyed in reverse, so the task environment and the
  // table exist before the screen and the toolkit state and outlast them. Widgets are locals of
  // the test bodies and go before all of these.
  test::TaskEnvironment task_environment_;
  OsWindowTable table_;
  EngineScreen screen_;
  ToolkitState toolkit_state_;
};

TEST_F(WidgetTest, WindowMadeFromTheParametersAndDelegate) {
  TestDelegate delegate;
  auto widget = MakeWidget(Rect(100, 50, 400, 300), "main", &delegate);
  OsWindowHandle window = widget->GetNativeWindow();
  // Handle 0 means no window, and the checks below would then query the table about nothing, so
  // the test stops here.
  ASSERT_NE(window, 0u);
  EXPECT_EQ(table_.GetClassName(window), "VornelleWindow");
  EXPECT_EQ(table_.GetTitle(window), u"Test window");
  // The display's scale is 1 here, so the DIPs asked for and the table's pixels are the same
  // numbers.
  EXPECT_EQ(table_.GetWindowRect(window), Rect(100, 50, 400, 300));
  uint32_t style = table_.GetStyle(window);
  for (uint32_t bit : {WS_CAPTION, WS_SYSMENU, WS_THICKFRAME, WS_MINIMIZEBOX,
                       WS_MAXIMIZEBOX}) {
    EXPECT_TRUE(style & bit) << std::hex << bit;
  }
  EXPECT_FALSE(style & WS_POPUP);
  EXPECT_FALSE(widget->IsVisible());
  EXPECT_EQ(Widget::GetWidgetForNativeWindow(window), widget.get());
  EXPECT_NE(widget->desktop_window_tree_host(), nullptr);

  // The masks name only the bits a case is about: those in style_has and ex_style_has must be
  // present, those in ex_style_lacks must be absent, and 0 asks nothing. The tooltip case shows
  // that WS_EX_TOPMOST can come from the type alone, since its z-order level is kNormal.
  struct Case {
    const char* name;
    Widget::Type type;
    bool frameless;
    bool skip_taskbar;
    double opacity;
    Widget::ZOrderLevel z_order;
    uint32_t style_has;
    uint32_t ex_style_has;
    uint32_t ex_style_lacks;
  } cases[] = {
      {"popup", Widget::Type::kPopup, false, false, 1.0,
       Widget::ZOrderLevel::kNormal, WS_POPUP, 0, WS_EX_LAYERED},
      {"menu", Widget::Type::kMenu, false, false, 1.0,
       Widget::ZOrderLevel::kNormal, WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST,
       0},
      {"tooltip", Widget::Type::kTooltip, false, false, 1.0,
       Widget::ZOrderLevel::kNormal, WS_POPUP,
       WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, 0},
      {"frameless", Widget::Type::kWindow, true, false, 1.0,
       Widget::ZOrderLevel::kNormal, WS_POPUP | WS_THICKFRAME, 0, 0},
      {"skip taskbar", Widget::Type::kWindow, false, true, 1.0,
       Widget::ZOrderLevel::kNormal, WS_CAPTION, WS_EX_TOOLWINDOW, 0},
      {"translucent", Widget::Type::kWindow, false, false, 0.5,
       Widget::ZOrderLevel::kNormal, WS_CAPTION, WS_EX_LAYERED, 0},
      {"NaN opacity is opaque", Widget::Type::kWindow, false, false, NAN,
       Widget::ZOrderLevel::kNormal, WS_CAPTION, 0, WS_EX_LAYERED},
      {"infinite opacity is opaque", Widget::Type::kWindow, false, false,
       INFINITY, Widget::ZOrderLevel::kNormal, WS_CAPTION, 0, WS_EX_LAYERED},
      {"always on top", Widget::Type::kWindow, false, false, 1.0,
       Widget::ZOrderLevel::kFloatingWindow, WS_CAPTION, WS_EX_TOPMOST, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Widget::InitParams params(c.type);
    params.bounds = Rect(10, 10, 100, 100);
    params.frameless = c.frameless;
    params.skip_taskbar = c.skip_taskbar;
    params.opacity = c.opacity;
    params.z_order = c.z_order;
    // Lives for one pass of the loop; its destructor closes the window before the next case makes
    // another.
    Widget other;
    ASSERT_TRUE(other.Init(std::move(params)));
    OsWindowHandle handle = other.GetNativeWindow();
    // Comparing with the mask itself demands all of its bits. A plain truth test would accept a
    // frameless window that has WS_POPUP but lacks WS_THICKFRAME.
    EXPECT_EQ(table_.GetStyle(handle) & c.style_has, c.style_has);
    EXPECT_EQ(table_.GetExtendedStyle(handle) & c.ex_style_has, c.ex_style_has);
    EXPECT_EQ(table_.GetExtendedStyle(handle) & c.ex_style_lacks, 0u);
    // NaN and infinity read back as 1.0. Comparing with c.opacity directly could not work for NaN,
    // which is unequal even to itself.
    EXPECT_EQ(other.GetOpacity(), std::isfinite(c.opacity) ? c.opacity : 1.0);
  }
}

TEST_F(WidgetTest, InitRefusesWithoutAParentOrTable) {
  Widget::InitParams child;
  child.native_widget = Widget::NativeWidgetKind::kChild;
  Widget orphan;
  // A child window needs a parent's window to live in, so Init refuses before there is a handle.
  // The widget object stays valid, and its destructor later runs without a window as well.
  EXPECT_FALSE(orphan.Init(std::move(child)));
  EXPECT_EQ(orphan.GetNativeWindow(), 0u);
  // Calls on a widget without a window do nothing.
  orphan.Show();
  orphan.Maximize();
  orphan.SetBounds(Rect(1, 2, 3, 4));
  orphan.Close();
  EXPECT_FALSE(orphan.IsVisible());
  // Bounds are read from the window; with none to ask, the answer is the default, empty rectangle.
  EXPECT_EQ(orphan.GetWindowBoundsInScreen(), Rect());
}

// The steps form one chain: each starts from the state the one before it left, so they cannot be
// reordered or run alone. Each expected list is the step's complete log, which also catches a
// change reported twice.
TEST_F(WidgetTest, ShowStatesReadBackWithObserverSequences) {
  // Shown first, so that a second window exists to take the activation away from the one under
  // test.
  auto other = MakeWidget(Rect(700, 100, 300, 200), "other");
  other->Show();
  auto widget = MakeWidget(Rect(100, 100, 400, 300), "main");
  RecordingObserver observer(widget.get());
  const Rect normal(100, 100, 400, 300);
  // The desktop's own rectangles: maximised over the work area with the
  // frame outside, minimised parked far off screen.
  const std::string maximized = "bounds -8,-8 1936x1056";
  // Shared by both minimise steps, since coming from normal or from maximised gives the same
  // calls: the state first, the loss of activation last.
  const std::vector<std::string> kMinimized = {
      "state minimized", "bounds -32000,-32000 160x28", "deactivated"};

  // The state, visibility and activation are read back from the widget apart from the log. Two
  // combinations may surprise: a minimised window still counts as visible, and a hidden one keeps
  // its maximised state, so ShowInactive brings it back maximised.
  struct Step {
    const char* name;
    std::function<void()> act;
    std::vector<std::string> expected;
    WidgetShowState state;
    bool visible;
    bool active;
  } steps[] = {
      {"show",
       [&] { widget->Show(); },
       {"activated", "shown"},
       WidgetShowState::kNormal,
       true,
       true},
      {"activate the other",
       [&] { other->Activate(); },
       {"deactivated"},
       WidgetShowState::kNormal,
       true,
       false},
      {"activate",
       [&] { widget->Activate(); },
       {"activated"},
       WidgetShowState::kNormal,
       true,
       true},
      {"maximize",
       [&] { widget->Maximize(); },
       {"state maximized", maximized},
       WidgetShowState::kMaximized,
       true,
       true},
      {"restore",
       [&] { widget->Restore(); },
       {"state normal", "bounds 100,100 400x300"},
       WidgetShowState::kNormal,
       true,
       true},
      {"minimize", [&] { widget->Minimize(); }, kMinimized,
       WidgetShowState::kMinimized, true, false},
      {"restore from minimized",
       [&] { widget->Restore(); },
       {"activated", "state normal", "bounds 100,100 400x300"},
       WidgetShowState::kNormal,
       true,
       true},
      {"maximize again",
       [&] { widget->Maximize(); },
       {"state maximized", maximized},
       WidgetShowState::kMaximized,
       true,
       true},
      {"minimize from maximized", [&] { widget->Minimize(); }, kMinimized,
       WidgetShowState::kMinimized, true, false},
      {"restore goes back to maximized",
       [&] { widget->Restore(); },
       {"activated", "state maximized", maximized},
       WidgetShowState::kMaximized,
       true,
       true},
      {"hide",
       [&] { widget->Hide(); },
       {"hidden", "deactivated"},
       WidgetShowState::kMaximized,
       false,
       false},
      {"show inactive",
       [&] { widget->ShowInactive(); },
       {"shown"},
       WidgetShowState::kMaximized,
       true,
       false},
  };
  for (Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    // Drained on every step, so that a stray call is blamed on the step that caused it and not on
    // the next one.
    std::vector<std::string> log = observer.Take();
    // Only feeds the failure message, where it shows the actual log in the quoted form the
    // expected lists are written in.
    std::string joined;
    for (const std::string& entry : log)
      joined += "\"" + entry + "\", ";
    EXPECT_EQ(log, step.expected) << joined;
    EXPECT_EQ(widget->GetShowState(), step.state);
    EXPECT_EQ(widget->IsVisible(), step.visible);
    EXPECT_EQ(widget->IsActive(), step.active);
    // The restored bounds stay through every state.
    EXPECT_EQ(widget->GetRestoredBounds(), normal);
  }
}

// The gestures must produce the very strings that Maximize and Restore give above. The maximise
// button and the double click both toggle, so what a step does depends on the state left by the
// one before it.
TEST_F(WidgetTest, UserActionsTellObserversAsProgramCallsDo) {
  auto widget = MakeWidget(Rect(100, 100, 400, 300), "main");
  widget->Show();
  RecordingObserver observer(widget.get());
  OsUserActions user(&table_);
  const OsWindowHandle window = widget->GetNativeWindow();
  // The work area is 1920x1040 at the origin. With 8 units of frame outside it on each side, the
  // window starts at -8,-8 and measures 1920 + 16 by 1040 + 16, which is 1936x1056.
  const std::vector<std::string> maximized = {"state maximized",
                                              "bounds -8,-8 1936x1056"};
  const std::vector<std::string> restored = {"state normal",
                                             "bounds 100,100 400x300"};
  struct Step {
    const char* name;
    std::function<bool()> act;
    std::vector<std::string> expected;
  } steps[] = {
      {"maximize button",
       [&] { return user.ClickCaptionButton(window, HTMAXBUTTON); }, maximized},
      {"double click restores",
       [&] { return user.DoubleClickTitleBar(window); }, restored},
      {"system menu maximize",
       [&] { return user.ChooseSystemMenuItem(window, SC_MAXIMIZE); },
       maximized},
      {"restore button",
       [&] { return user.ClickCaptionButton(window, HTMAXBUTTON); }, restored},
      {"title bar drag",
       [&] {
         // Each point is an offset from the start of the drag, not from the previous point. The
         // left edge goes from 100 to 110 and then to 130, the top from 100 to 105, with one
         // bounds call for each move.
         return user.DragTitleBar(window, {Point(10, 0), Point(30, 5)});
       },
       {"bounds 110,100 400x300", "bounds 130,105 400x300"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // Stops at the first gesture that fails, because the steps after it would start from the wrong
    // state.
    ASSERT_TRUE(step.act());
    EXPECT_EQ(observer.Take(), step.expected);
  }
  // In the normal state the restored bounds follow the window, so the drag has replaced the
  // 100,100 that the widget was created with.
  EXPECT_EQ(widget->GetRestoredBounds(), Rect(130, 105, 400, 300));
}

TEST_F(WidgetTest, FullscreenCoversTheMonitorAndRestoresTheBoundsAndState) {
  auto widget = MakeWidget(Rect(100, 100, 400, 300), "main");
  widget->Show();
  RecordingObserver observer(widget.get());
  // The whole monitor, not its work area: a fullscreen window also covers the strip that a
  // maximised one leaves free.
  const Rect monitor = table_.displays().primary().bounds;

  widget->SetFullscreen(true);
  EXPECT_TRUE(widget->IsFullscreen());
  EXPECT_EQ(widget->GetWindowBoundsInScreen(), monitor);
  EXPECT_TRUE(table_.GetStyle(widget->GetNativeWindow()) & WS_POPUP);
  EXPECT_FALSE(table_.GetStyle(widget->GetNativeWindow()) & WS_CAPTION);
  // The window itself now has the monitor's rectangle, so this answer has to come from what the
  // widget saved on entering fullscreen.
  EXPECT_EQ(widget->GetRestoredBounds(), Rect(100, 100, 400, 300));
  // The swap of styles adds no entry of its own; observers hear one state change and one bounds
  // change, in that order.
  EXPECT_EQ(observer.Take(),
            (std::vector<std::string>{"state fullscreen",
                                      "bounds " + monitor.ToString()}));

  widget->SetFullscreen(false);
  EXPECT_EQ(widget->GetWindowBoundsInScreen(), Rect(100, 100, 400, 300));
  EXPECT_TRUE(table_.GetStyle(widget->GetNativeWindow()) & WS_CAPTION);
  EXPECT_EQ(observer.Take(), (std::vector<std::string>{
                                 "state normal", "bounds 100,100 400x300"}));

  // From maximised, fullscreen goes back to maximised, keeping the normal
  // bounds for a later restore.
  widget->Maximize();
  // Read before entering fullscreen, to check that leaving it brings back the same rectangle and
  // not just the maximised flag.
  Rect maximized = widget->GetWindowBoundsInScreen();
  widget->SetFullscreen(true);
  EXPECT_EQ(widget->GetWindowBoundsInScreen(), monitor);
  EXPECT_EQ(widget->GetRestoredBounds(), Rect(100, 100, 400, 300));
  widget->Restore();  // leaves fullscreen
  EXPECT_FALSE(widget->IsFullscreen());
  EXPECT_TRUE(widget->IsMaximized());
  EXPECT_EQ(widget->GetWindowBoundsInScreen(), maximized);
  // The two restores peel off one layer each: the first ended fullscreen and fell back to
  // maximised, this one goes to the normal bounds. They are still 100,100 400x300, so fullscreen
  // did not overwrite them.
  widget->Restore();
  EXPECT_EQ(widget->GetWindowBoundsInScreen(), Rect(100, 100, 400, 300));
}

TEST_F(WidgetTest, BoundsCentringAndAlwaysOnTopGoThroughTheTable) {
  auto widget = MakeWidget(Rect(0, 0, 100, 100), "main");
  RecordingObserver observer(widget.get());
  widget->SetBounds(Rect(20, 30, 200, 150));
  EXPECT_EQ(table_.GetWindowRect(widget->GetNativeWindow()),
            Rect(20, 30, 200, 150));
  // The widget has not been shown yet; bounds changes are reported for a hidden window too.
  EXPECT_EQ(observer.Take(), std::vector<std::string>{"bounds 20,30 200x150"});
  widget->CenterWindow(Size(400, 200));
  const Rect work = table_.displays().primary().work_area;
  // With a work area of 1920x1040 this gives (1920 - 400) / 2 = 760 and (1040 - 200) / 2 = 420.
  // The formula adds no origin, because the primary work area starts at 0,0.
  EXPECT_EQ(
      widget->GetWindowBoundsInScreen(),
      Rect((work.width() - 400) / 2, (work.height() - 200) / 2, 400, 200));
  // The root view follows the client area.
  EXPECT_EQ(widget->GetRootView()->size(),
            widget->GetClientAreaBoundsInScreen().size());

  widget->SetZOrderLevel(Widget::ZOrderLevel::kFloatingWindow);
  EXPECT_TRUE(widget->IsAlwaysOnTop());
  widget->SetZOrderLevel(Widget::ZOrderLevel::kNormal);
  EXPECT_FALSE(widget->IsAlwaysOnTop());

  // Any pointer would do as the value; the address of the observer is just one that is easy to
  // recognise. Setting null clears the entry.
  widget->SetNativeWindowProperty("key", &observer);
  EXPECT_EQ(widget->GetNativeWindowProperty("key"), &observer);
  widget->SetNativeWindowProperty("key", nullptr);
  EXPECT_EQ(widget->GetNativeWindowProperty("key"), nullptr);
}

TEST_F(WidgetTest, CloseIsAsynchronousAndCloseNowImmediate) {
  auto widget = MakeWidget(Rect(0, 0, 100, 100), "main");
  OsWindowHandle window = widget->GetNativeWindow();
  widget->Show();
  RecordingObserver observer(widget.get());
  widget->Close();
  EXPECT_EQ(observer.Take(), std::vector<std::string>{"closing"});
  // Between Close and the later task the widget is in between: observers have heard of the
  // closing, but the window and its handle are still valid and IsClosed is false.
  EXPECT_TRUE(table_.IsWindow(window));
  EXPECT_FALSE(widget->IsClosed());
  // Carries out the waiting close at once, while the task that Close posted is still in the queue.
  ViewsTestApi::FlushPendingCloses();
  EXPECT_FALSE(table_.IsWindow(window));
  EXPECT_TRUE(widget->IsClosed());
  // The window was visible and active, so observers hear it lose both before its destruction is
  // reported.
  EXPECT_EQ(observer.Take(),
            (std::vector<std::string>{"hidden", "deactivated", "destroying",
                                      "destroyed"}));
  // The posted close finds nothing left to do.
  task_environment_.RunUntilIdle();

  // The posted task closes too.
  auto second = MakeWidget(Rect(0, 0, 100, 100), "second");
  // No flush this time, so that the posted task alone has to do the closing.
  second->Close();
  task_environment_.RunUntilIdle();
  EXPECT_TRUE(second->IsClosed());
  // Both widget objects are still alive at this point; the description leaves them out because
  // their windows are gone.
  EXPECT_TRUE(ViewsTestApi::DescribeWidgets().empty());
}

TEST_F(WidgetTest, TheUsersCloseAsksTheDelegate) {
  TestDelegate delegate;
  delegate.may_close = false;
  auto widget = MakeWidget(Rect(0, 0, 100, 100), "main", &delegate);
  OsWindowHandle window = widget->GetNativeWindow();
  widget->Show();
  OsUserActions user(&table_);
  // The gesture itself succeeds even though the delegate is about to refuse the close; the
  // assertion only makes sure that the click was delivered.
  ASSERT_TRUE(user.ClickCaptionButton(window, HTCLOSE));
  // Rules out a close that was accepted and is merely waiting. Without the flush, the checks below
  // would pass in that case too.
  ViewsTestApi::FlushPendingCloses();
  EXPECT_TRUE(table_.IsWindow(window));
  EXPECT_FALSE(widget->IsClosed());

  delegate.may_close = true;
  // The system menu is a second way to the same question, and the delegate now answers yes.
  // Agreement still goes through the delayed close, so the window survives this call.
  ASSERT_TRUE(user.ChooseSystemMenuItem(window, SC_CLOSE));
  EXPECT_TRUE(table_.IsWindow(window)) << "closes on a later task";
  task_environment_.RunUntilIdle();
  EXPECT_FALSE(table_.IsWindow(window));
  EXPECT_TRUE(widget->IsClosed());
}

TEST_F(WidgetTest, ModalChildDisablesItsOwnerUntilItCloses) {
  auto owner = MakeWidget(Rect(0, 0, 600, 400), "owner");
  owner->Show();
  TestDelegate modal_delegate;
  modal_delegate.modal = ModalType::kWindow;
  auto dialog = MakeWidget(Rect(100, 100, 200, 100), "dialog", &modal_delegate,
                           owner.get());
  EXPECT_EQ(table_.GetOwner(dialog->GetNativeWindow()),
            owner->GetNativeWindow());
  // Having a modal dialog is not enough: the owner is disabled when the dialog is shown, not when
  // it is created.
  EXPECT_TRUE(table_.IsEnabled(owner->GetNativeWindow()));
  dialog->Show();
  EXPECT_FALSE(table_.IsEnabled(owner->GetNativeWindow()));
  EXPECT_TRUE(dialog->IsActive());
  // The disabled owner cannot be activated.
  owner->Activate();
  EXPECT_TRUE(dialog->IsActive());

  dialog->CloseNow();
  // As checked above, a disabled owner cannot take the activation, so it has to be enabled again
  // before the activation can return to it.
  EXPECT_TRUE(table_.IsEnabled(owner->GetNativeWindow()));
  EXPECT_TRUE(owner->IsActive());
}

TEST_F(WidgetTest, SizeConstraintsHoldDuringAUserResize) {
  // A 400x300 window dragged by 50,20 at scale 1 ends at 450x320, inside the limits. Dragged by
  // -500,-500 it would become negative and stops at 300x200. At 1.5 the limits become 450x300 and
  // 900x675 pixels.
  struct Case {
    float scale;
    Point drag;
    Size expected_pixels;
  } cases[] = {
      {1.0f, Point(-500, -500), Size(300, 200)},
      {1.0f, Point(1000, 1000), Size(600, 450)},
      {1.0f, Point(50, 20), Size(450, 320)},
      // The limits are DIPs: 150 % makes them half as large again in pixels.
      {1.5f, Point(-500, -500), Size(450, 300)},
      {1.5f, Point(1000, 1000), Size(900, 675)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    const OsMonitor& primary = table_.displays().primary();
    // The scale outlives a single pass, so each case sets its own, and does so before the widget
    // is made: at 1.5 its 400x300 DIPs then become a window of 600x450 pixels.
    ASSERT_TRUE(table_.displays().UpdateMonitor(primary.handle,
                                                primary.work_area, c.scale, 0));
    Widget widget;
    Widget::InitParams params;
    params.bounds = Rect(10, 10, 400, 300);
    ASSERT_TRUE(widget.Init(std::move(params)));
    widget.SetSizeConstraints(Size(300, 200), Size(600, 450));
    widget.Show();
    OsWindowHandle window = widget.GetNativeWindow();
    Rect start = table_.GetWindowRect(window);
    OsUserActions user(&table_);
    ASSERT_TRUE(user.ResizeBorder(window, HTBOTTOMRIGHT, {c.drag}));
    Rect end = table_.GetWindowRect(window);
    EXPECT_EQ(end.size(), c.expected_pixels);
    // The corner opposite the dragged one must stay put. A limit that corrected the rectangle from
    // the wrong side would give the right size in the wrong place.
    EXPECT_EQ(end.origin(), start.origin());
    widget.CloseNow();
  }
}

TEST_F(WidgetTest, AspectRatioHoldsDuringAUserResize) {
  auto widget = MakeWidget(Rect(10, 10, 400, 300), "main");
  widget->SetAspectRatio(2.0);
  widget->Show();
  OsWindowHandle window = widget->GetNativeWindow();
  OsUserActions user(&table_);
  ASSERT_TRUE(user.ResizeBorder(window, HTRIGHT, {Point(200, 0)}));
  // The right edge sets the width, 400 + 200 = 600, and the height follows as 600 / 2 = 300.
  EXPECT_EQ(table_.GetWindowRect(window).size(), Size(600, 300));
  ASSERT_TRUE(user.ResizeBorder(window, HTBOTTOM, {Point(0, 100)}));
  // The bottom edge sets the height, 300 + 100 = 400, and now the width follows as 400 * 2 = 800,
  // although the user did not touch that side.
  EXPECT_EQ(table_.GetWindowRect(window).size(), Size(800, 400));
  // A ratio that is not a positive finite number means none.
  widget->SetAspectRatio(-1.0);
  // The bad value clears the 2.0 set earlier; it is not ignored in favour of the old ratio.
  EXPECT_FALSE(widget->aspect_ratio());
  widget->SetAspectRatio(NAN);
  EXPECT_FALSE(widget->aspect_ratio());
}

TEST_F(WidgetTest, DipsAndPixelsOnAScaledDisplay) {
  const OsMonitor& primary = table_.displays().primary();
  ASSERT_TRUE(table_.displays().UpdateMonitor(primary.handle, primary.work_area,
                                              1.5f, 0));
  DisplayInfo display = screen_.GetPrimaryDisplay();
  // The monitor is 1920x1080 pixels, and dividing by 1.5 gives 1280x720. The work area's height
  // does not divide evenly: 1040 / 1.5 is 693.33, which becomes 693.
  EXPECT_EQ(display.bounds, Rect(0, 0, 1280, 720));
  EXPECT_EQ(display.work_area, Rect(0, 0, 1280, 693));
  EXPECT_EQ(display.device_scale_factor, 1.5f);

  auto widget = MakeWidget(Rect(100, 60, 400, 300), "main");
  OsWindowHandle window = widget->GetNativeWindow();
  // Origin and size are both scaled: 100,60 becomes 150,90 and 400x300 becomes 600x450. The next
  // check reads the same rectangle back in DIPs without any rounding loss.
  EXPECT_EQ(table_.GetWindowRect(window), Rect(150, 90, 600, 450));
  EXPECT_EQ(widget->GetWindowBoundsInScreen(), Rect(100, 60, 400, 300));
  EXPECT_EQ(widget->GetScaleFactor(), 1.5f);
  widget->SetBounds(Rect(10, 20, 200, 100));
  EXPECT_EQ(table_.GetWindowRect(window), Rect(15, 30, 300, 150));
  EXPECT_EQ(screen_.DipToScreenRect(window, Rect(10, 20, 200, 100)),
            Rect(15, 30, 300, 150));
  EXPECT_EQ(screen_.ScreenToDipRect(window, Rect(15, 30, 300, 150)),
            Rect(10, 20, 200, 100));
  EXPECT_EQ(screen_.ScreenToDipPoint(Point(300, 150)), Point(200, 100));
  EXPECT_EQ(screen_.DipToScreenPoint(Point(200, 100)), Point(300, 150));
  // The table holds the cursor in pixels and the screen answers in DIPs: 600,300 divided by 1.5 is
  // 400,200.
  table_.SetCursorPosition(Point(600, 300));
  EXPECT_EQ(screen_.GetCursorScreenPoint(), Point(400, 200));
  EXPECT_EQ(screen_.GetDisplayNearestWindow(window).id, display.id);

  // Coordinates at the ends of the range saturate instead of overflowing;
  // the table keeps windows within its limits.
  const int kMax = std::numeric_limits<int>::max();
  const int kMin = std::numeric_limits<int>::min();
  // These rectangles overflow an int in several ways: by adding the width to the origin, by
  // scaling with 1.5, and by negating or subtracting from the smallest value.
  for (const Rect& wild : {Rect(kMax - 10, kMin, kMax, kMax),
                           Rect(kMin, kMax, 5, 5), Rect(kMin, kMin, 0, 0)}) {
    SCOPED_TRACE(wild.ToString());
    widget->SetBounds(wild);
    Rect pixels = table_.GetWindowRect(window);
    // Widened to 64 bits before taking the absolute value, because the absolute value of the
    // smallest int does not fit in an int.
    EXPECT_LE(std::abs(static_cast<int64_t>(pixels.x())), 1000000);
    EXPECT_LE(std::abs(static_cast<int64_t>(pixels.y())), 1000000);
    // The results are not compared; these calls only have to return for extreme input. A handle of
    // 0 asks for the conversion without a window.
    screen_.DipToScreenRect(0, wild);
    screen_.ScreenToDipRect(0, wild);
    screen_.DipToScreenPoint(wild.origin());
    screen_.ScreenToDipPoint(wild.origin());
    screen_.GetDisplayMatching(wild);
  }
}

class RecordingDisplayObserver : public DisplayChangeObserver {
 public:
  // Each entry carries the display's id, and a metrics change adds its mask as a decimal number.
  // Unlike the widget observer above, this one does not register itself: the test adds it and must
  // remove it, because the screen outlives it.
  void OnDisplayAdded(const DisplayInfo& display) override {
    log.push_back("added " + std::to_string(display.id));
  }
  void OnDisplayRemoved(const DisplayInfo& display) override {
    log.push_back("removed " + std::to_string(display.id));
  }
  void OnDisplayMetricsChanged(const DisplayInfo& display,
                               uint32_t changed) override {
    log.push_back("changed " + std::to_string(display.id) + " " +
                  std::to_string(changed));
  }
  std::vector<std::string> log;
};

TEST_F(WidgetTest, DisplaysAddedAndRemovedMoveWidgetsOntoTheRemainingOne) {
  RecordingDisplayObserver displays;
  screen_.AddObserver(&displays);
  OsMonitor second;
  second.id = 2;
  second.bounds = Rect(1920, 0, 1280, 1024);
  second.work_area = Rect(1920, 0, 1280, 984);
  second.scale = 2.0f;
  OsMonitorHandle added = table_.displays().AddMonitor(second);
  ASSERT_NE(added, 0u);
  EXPECT_EQ(displays.log, std::vector<std::string>{"added 2"});
  EXPECT_EQ(screen_.GetNumDisplays(), 2);
  // DIP bounds keep the monitor's origin; the size is halved.
  EXPECT_EQ(screen_.GetDisplayWithId(2)->bounds, Rect(1920, 0, 640, 512));
  EXPECT_EQ(screen_.GetDisplayNearestPoint(Point(2000, 100)).id, 2);
  // The rectangle spans 1900 to 2100 and the second display begins at 1920, so 20 DIPs of its
  // width lie on the first display and 180 on the second. The larger overlap decides.
  EXPECT_EQ(screen_.GetDisplayMatching(Rect(1900, 10, 200, 100)).id, 2);

  auto widget = MakeWidget(Rect(2000, 100, 300, 200), "main");
  widget->Show();
  OsWindowHandle window = widget->GetNativeWindow();
  // Only the distance from the display's origin is scaled: 2000 lies 80 DIPs past 1920, which is
  // 160 pixels at scale 2, so the window starts at 1920 + 160 = 2080. The size doubles to 600x400.
  EXPECT_EQ(table_.GetWindowRect(window), Rect(2080, 200, 600, 400));
  EXPECT_EQ(widget->GetWindowBoundsInScreen(), Rect(2000, 100, 300, 200));
  RecordingObserver observer(widget.get());

  displays.log.clear();
  ASSERT_TRUE(table_.displays().RemoveMonitor(added));
  EXPECT_EQ(displays.log, std::vector<std::string>{"removed 2"});
  Rect moved = widget->GetWindowBoundsInScreen();
  // Where exactly the window lands is left to the table; the test only asks that it lies wholly
  // inside the remaining work area.
  EXPECT_TRUE(screen_.GetPrimaryDisplay().work_area.Contains(moved))
      << moved.ToString();
  EXPECT_EQ(widget->GetScaleFactor(), 1.0f);
  // Position and scale both changed, yet observers hear a single bounds call, with the final
  // rectangle.
  EXPECT_EQ(observer.Take(),
            std::vector<std::string>{"bounds " + moved.ToString()});
  screen_.RemoveObserver(&displays);
}

TEST_F(WidgetTest, KeysAndClicksReachTheViewsThroughTheWindow) {
  auto widget = MakeWidget(Rect(0, 0, 400, 300), "main");
  widget->Show();
  int presses = 0;
  // SetContentsView hands back the view it was given, so the cast returns to the type created
  // here. The tree owns the button from then on, and this pointer is good for as long as the tree
  // keeps it.
  auto* button =
      static_cast<Button*>(widget->SetContentsView(std::make_unique<Button>(
          BindRepeating([](int* count, const UiEvent&) { ++*count; },
                        Unretained(&presses)),
          u"OK")));
  OsWindowHandle window = widget->GetNativeWindow();
  // The contents fill the client area.
  EXPECT_EQ(button->size(), widget->GetClientAreaBoundsInScreen().size());

  button->RequestFocus();
  ASSERT_TRUE(button->HasFocus());
  table_.Send(window, WM_KEYDOWN, VK_SPACE, 0);
  // The press is counted on key down; no key up has been sent yet.
  EXPECT_EQ(presses, 1);

  // An accelerator with Control down, read from the key state.
  struct Target : AcceleratorTarget {
    bool AcceleratorPressed(const Accelerator&) override {
      ++count;
      return true;
    }
    bool CanHandleAccelerators() const override { return true; }
    int count = 0;
  } target;
  // The argument is the letter's zero-based place in the alphabet: A is 0, so S is 18, matching
  // the 'S' sent below.
  const Accelerator save(LetterKeyboardCode(18), kEventFlagControlDown);
  widget->GetFocusManager()->RegisterAccelerator(
      save, FocusManager::AcceleratorPriority::kNormal, &target);
  // Control is set in the key state instead of being sent as a message, because that is where the
  // widget reads modifiers. It is released before the second S, which therefore must not fire: the
  // count stays at 1.
  table_.SetKeyDown(VK_CONTROL, true);
  table_.Send(window, WM_KEYDOWN, 'S', 0);
  table_.SetKeyDown(VK_CONTROL, false);
  EXPECT_EQ(target.count, 1);
  table_.Send(window, WM_KEYDOWN, 'S', 0);
  EXPECT_EQ(target.count, 1);
  // The focus manager keeps a pointer to target, a local that goes before the widget does, so it
  // has to be unregistered here.
  widget->GetFocusManager()->UnregisterAccelerators(&target);

  table_.Send(window, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(10, 10));
  // Released 2 to the right and 1 below the press. A click needs both ends on the button, not on
  // the same point, so this one counts.
  table_.Send(window, WM_LBUTTONUP, 0, MakeLParam(12, 11));
  EXPECT_EQ(presses, 2);

  // Focus is kept while the widget is inactive and comes back with it.
  auto other = MakeWidget(Rect(500, 0, 100, 100), "other");
  other->Show();
  EXPECT_FALSE(button->HasFocus());
  widget->Activate();
  EXPECT_TRUE(button->HasFocus());
}

// A dialog that is its own delegate and contents.
class DialogView : public WidgetDelegateView {
 public:
  std::u16string GetWindowTitle() const override { return u"Dialog"; }
  bool CanResize() const override { return false; }
  bool CanMaximize() const override { return false; }
  // A count and not a flag, so that a second call would fail the check for 1.
  void WindowClosing() override { ++closings; }
  int closings = 0;
};

TEST_F(WidgetTest, AWidgetDelegateViewIsDelegateAndContents) {
  auto owned = std::make_unique<DialogView>();
  // Kept because ownership moves to the view tree further down. Until then owned keeps the dialog
  // alive, which Init needs, as it already uses it as the delegate.
  DialogView* dialog = owned.get();
  Widget widget;
  Widget::InitParams params;
  params.bounds = Rect(0, 0, 300, 200);
  params.delegate = dialog;
  ASSERT_TRUE(widget.Init(std::move(params)));
  widget.SetContentsView(std::move(owned));
  EXPECT_EQ(widget.GetContentsView(), dialog);
  EXPECT_EQ(dialog->GetWidget(), &widget);
  EXPECT_EQ(widget.GetWindowTitle(), u"Dialog");
  uint32_t style = table_.GetStyle(widget.GetNativeWindow());
  // The styles follow the delegate's answers: no resizing removes the thick frame and no
  // maximising removes its box, while the minimise box stays because DialogView does not override
  // CanMinimize.
  EXPECT_FALSE(style & WS_THICKFRAME);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  // Compares only the first 8 characters, the length of the root's class name, so that changes
  // further down the tree do not matter here.
  EXPECT_EQ(ViewsTestApi::DescribeViewTree(widget.GetRootView()).substr(0, 8),
            "RootView");
  widget.CloseNow();
  // Reading the dialog after the close relies on the view tree outliving the window: closing
  // destroys the window, while the tree belongs to the widget object, which is still in scope.
  EXPECT_EQ(dialog->closings, 1);
}

TEST_F(WidgetTest, TapsGoToTheViewUnderThePoint) {
  auto widget = MakeWidget(Rect(0, 0, 400, 300), "main");
  int presses = 0;
  auto panel = std::make_unique<View>();
  Button* button = panel->AddChildView(std::make_unique<Button>(
      BindRepeating([](int* count, const UiEvent&) { ++*count; },
                    Unretained(&presses)),
      u"Tap"));
  button->SetBounds(20, 20, 50, 20);
  widget->SetContentsView(std::move(panel));
  // The point 5,5 inside the button is 25,25 in the panel. Converting it to root coordinates keeps
  // the test independent of where the contents sit in the root.
  Point on_button = button->ConvertPointToRoot(Point(5, 5));
  UiGestureEvent tap(UiEventType::kGestureTap, on_button, 0);
  widget->GetRootView()->DispatchGestureEvent(&tap);
  EXPECT_TRUE(tap.handled());
  EXPECT_EQ(presses, 1);
  // The button ends at 70,40 in the panel, so this point misses it. With no view to take the tap
  // it must stay unhandled, which tells the sender that nothing happened.
  UiGestureEvent elsewhere(UiEventType::kGestureTap, Point(300, 200), 0);
  widget->GetRootView()->DispatchGestureEvent(&elsewhere);
  EXPECT_FALSE(elsewhere.handled());
  EXPECT_EQ(presses, 1);
}

TEST_F(WidgetTest, SimulatedInputTakesTheDesktopsRoadToTheViews) {
  auto widget = MakeWidget(Rect(100, 100, 400, 300), "main");
  // Showing also activates the window. The keys below name no window and would otherwise have no
  // reason to arrive here.
  widget->Show();
  int presses = 0;
  auto* button =
      static_cast<Button*>(widget->SetContentsView(std::make_unique<Button>(
          BindRepeating([](int* count, const UiEvent&) { ++*count; },
                        Unretained(&presses)),
          u"OK")));
  button->RequestFocus();
  OsInputSimulator input(&table_);
  // Keys go to the focus window, and there to the focused view.
  ASSERT_TRUE(input.KeyDown(VK_RETURN));
  ASSERT_TRUE(input.KeyUp(VK_RETURN));
  // Still one press after the full stroke: the release must not count as a second.
  EXPECT_EQ(presses, 1);
  // A click in the client area reaches the button under it.
  Point inside = widget->GetClientAreaBoundsInScreen().CenterPoint();
  // The point comes from the widget in screen DIPs; at scale 1 it can serve as a screen position
  // without conversion.
  ASSERT_TRUE(input.Click(OsMouseButton::kLeft, inside));
  EXPECT_EQ(presses, 2);
}

TEST(NonClientFrameViewTest, EdgesAndCornersOfTheFrame) {
  NonClientFrameView frame;
  frame.SetBounds(0, 0, 200, 100);
  // Points come in pairs around the corner size of 16: 15 still belongs to the corner and 16 no
  // longer does. At the far sides the corners begin at 200 - 16 = 184 and 100 - 16 = 84. A fixed
  // window has the same frame area but only one answer for it.
  struct Case {
    Point point;
    int resizable;
    int fixed;
  } cases[] = {
      {Point(0, 0), HTTOPLEFT, HTBORDER},
      {Point(2, 15), HTTOPLEFT, HTBORDER},
      {Point(2, 16), HTLEFT, HTBORDER},
      {Point(2, 84), HTBOTTOMLEFT, HTBORDER},
      {Point(15, 1), HTTOPLEFT, HTBORDER},
      {Point(16, 1), HTTOP, HTBORDER},
      {Point(184, 1), HTTOPRIGHT, HTBORDER},
      {Point(198, 50), HTRIGHT, HTBORDER},
      {Point(199, 99), HTBOTTOMRIGHT, HTBORDER},
      {Point(100, 98), HTBOTTOM, HTBORDER},
      {Point(100, 50), HTNOWHERE, HTNOWHERE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.point.ToString());
    EXPECT_EQ(frame.GetHTComponentForFrame(
                  c.point, Insets(NonClientFrameView::kDefaultResizeBorder),
                  NonClientFrameView::kResizeAreaCornerSize, true),
              c.resizable);
    // The last argument says whether the window can be resized. Without that the edges and corners
    // all become HTBORDER, while a point inside the frame is HTNOWHERE either way.
    EXPECT_EQ(frame.GetHTComponentForFrame(
                  c.point, Insets(NonClientFrameView::kDefaultResizeBorder),
                  NonClientFrameView::kResizeAreaCornerSize, false),
              c.fixed);
  }
  // The same point was HTNOWHERE above, where it only meant "not on the frame". The full hit test
  // turns that into HTCLIENT and keeps HTNOWHERE for points outside the 200x100 view, such as
  // 300,50.
  EXPECT_EQ(frame.NonClientHitTest(Point(100, 50)), HTCLIENT);
  EXPECT_EQ(frame.NonClientHitTest(Point(300, 50)), HTNOWHERE);
}

// A frame with a 30-DIP title bar and 5-DIP borders.
class TitledFrameView : public NonClientFrameView {
 public:
  // The order is top, left, bottom, right.
  Insets GetClientInsets() const override { return Insets(30, 5, 5, 5); }
};

TEST(NonClientFrameViewTest, ClientBoundsAndTheirInverse) {
  NonClientView non_client;
  non_client.SetFrameView(std::make_unique<TitledFrameView>());
  non_client.SetClientView(std::make_unique<ClientView>());
  non_client.client_view()
      ->SetContentsView(std::make_unique<View>())
      ->SetPreferredSize(Size(100, 50));
  // The frame's insets are added to the contents' wish: 100 + 5 + 5 = 110 wide and 50 + 30 + 5 =
  // 85 high.
  EXPECT_EQ(non_client.GetPreferredSize(), Size(110, 85));
  non_client.SetBounds(0, 0, 210, 135);
  // Layout subtracts the same insets: 210 - 10 = 200 and 135 - 35 = 100, starting at 5,30. The
  // next check runs the sum backwards and must arrive at the original window.
  EXPECT_EQ(non_client.client_view()->bounds(), Rect(5, 30, 200, 100));
  EXPECT_EQ(non_client.GetWindowBoundsForClientBounds(Rect(5, 30, 200, 100)),
            Rect(0, 0, 210, 135));
  EXPECT_EQ(non_client.NonClientHitTest(Point(100, 10)), HTCAPTION);
  EXPECT_EQ(non_client.NonClientHitTest(Point(100, 60)), HTCLIENT);
  // The point lies on the left border, beside the client area, and the resize edge wins over the
  // caption there.
  EXPECT_EQ(non_client.NonClientHitTest(Point(1, 60)), HTLEFT);
}

// A host that takes WM_CLOSE itself and reports what it was asked.
class RecordingHost : public DesktopWindowTreeHost {
 public:
  // Answered from a field, so a test can forbid activation after the window has been made.
  bool ShouldActivate() const override { return activatable; }
  bool GetClientAreaInsets(Insets* insets,
                           OsMonitorHandle monitor) const override {
    *insets = Insets(10, 0, 0, 0);
    return true;
  }
  void HandleVisibilityChanged(bool visible) override {
    log.push_back(visible ? "visible" : "invisible");
  }

  bool activatable = true;
  std::vector<std::string> log;

 protected:
  bool PreHandleMessage(uint32_t message,
                        OsWParam wparam,
                        OsLParam lparam,
                        OsLResult* result) override {
    // Takes WM_CLOSE and nothing else; false passes a message on to the normal handling. Since the
    // widget does not hear of the close, it neither asks its delegate nor schedules anything.
    if (message != WM_CLOSE)
      return false;
    log.push_back("close taken");
    *result = 0;
    return true;
  }
};

TEST_F(WidgetTest, TheDesktopHostsHooksSeeTheMessagesFirst) {
  auto host = std::make_unique<RecordingHost>();
  // Ownership of the host passes through the parameters to the widget, so the raw pointer is valid
  // only while the widget keeps it.
  RecordingHost* recording = host.get();
  Widget widget;
  Widget::InitParams params;
  params.bounds = Rect(0, 0, 300, 200);
  params.frameless = true;
  params.desktop_window_tree_host = std::move(host);
  ASSERT_TRUE(widget.Init(std::move(params)));
  OsWindowHandle window = widget.GetNativeWindow();
  EXPECT_EQ(widget.desktop_window_tree_host(), recording);
  EXPECT_FALSE(recording->ShouldUseNativeFrame());
  // A custom frame: the client area is the window less the host's insets.
  EXPECT_EQ(table_.GetClientRect(window), Rect(0, 0, 300, 190));

  widget.Show();
  table_.Send(window, WM_CLOSE, 0, 0);
  // Shows that no close is waiting either; the window did not merely survive until the next task.
  ViewsTestApi::FlushPendingCloses();
  EXPECT_TRUE(table_.IsWindow(window));
  widget.Hide();
  EXPECT_EQ(recording->log,
            (std::vector<std::string>{"visible", "close taken", "invisible"}));

  // The frame's hit test answers for the custom frame.
  EXPECT_EQ(table_.Send(window, WM_NCHITTEST, 0, MakeLParam(150, 100)),
            HTCLIENT);
  // The message carries screen coordinates. The window sits at 0,0, so they equal window
  // coordinates here and need no conversion.
  EXPECT_EQ(table_.Send(window, WM_NCHITTEST, 0, MakeLParam(0, 0)), HTTOPLEFT);

  recording->activatable = false;
  // Show would try to activate as well, so the window is shown without activation and the refusal
  // is tested by Activate alone.
  widget.ShowInactive();
  widget.Activate();
  EXPECT_FALSE(widget.IsActive());

  widget.SetFrameType(Widget::FrameType::kForceNative);
  EXPECT_TRUE(widget.ShouldUseNativeFrame());
  // The native frame brings its own client area, so the host's inset of 10 no longer decides the
  // size. The frame type takes effect on a window that already exists.
  EXPECT_NE(table_.GetClientRect(window), Rect(0, 0, 300, 190));
}

TEST_F(WidgetTest, ChildWidgetsLiveInTheParentsWindow) {
  auto parent = MakeWidget(Rect(100, 100, 400, 300), "parent");
  Widget child;
  Widget::InitParams params(Widget::Type::kControl);
  params.native_widget = Widget::NativeWidgetKind::kChild;
  params.parent = parent.get();
  // Relative to the parent's client area and not to the screen, unlike the bounds of the parent
  // itself.
  params.bounds = Rect(10, 10, 50, 40);
  ASSERT_TRUE(child.Init(std::move(params)));
  EXPECT_EQ(table_.GetParent(child.GetNativeWindow()),
            parent->GetNativeWindow());
  EXPECT_TRUE(table_.GetStyle(child.GetNativeWindow()) & WS_CHILD);
  EXPECT_EQ(child.desktop_window_tree_host(), nullptr);
  parent->CloseNow();
  // Destroying a window takes its child windows with it, so the child is closed without a call of
  // its own. Its object still exists, and its destructor finds no window left to close.
  EXPECT_TRUE(child.IsClosed());
}

}  // namespace
}  // namespace engine
