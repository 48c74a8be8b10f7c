// The runtime's views delegate: which native widget each kind of widget
// gets, the window icon, and the auto-hiding app bars' edges with their
// cache and refresh.
#include "browser/ui/embedder_views_delegate.h"

#include <memory>

#include "engine/base/bind.h"
#include "engine/base/test/task_environment.h"
#include "engine/os/os_app_bars.h"
#include "engine/os/os_window_table.h"
#include "engine/views/desktop_window_tree_host.h"
#include "engine/views/engine_screen.h"
#include "engine/views/toolkit_state.h"
#include "engine/views/widget.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

TEST(EmbedderViewsDelegateTest, NativeWidgetChoice) {
  // The environment, window table, screen and toolkit state are set up before any widget is
  // created, and they outlive the widgets because locals are destroyed in reverse order.
  engine::test::TaskEnvironment task_environment;
  engine::OsWindowTable table;
  engine::EngineScreen screen;
  engine::ToolkitState toolkit_state;
  EmbedderViewsDelegate delegate;

  engine::Widget parent;
  engine::Widget::InitParams parent_params;
  parent_params.bounds = engine::Rect(0, 0, 400, 300);
  ASSERT_TRUE(parent.Init(std::move(parent_params)));

  using Type = engine::Widget::Type;
  // `with_parent` and `own_host` are the inputs that vary with the type; `child` is the expected
  // outcome, true when the widget should live inside its parent's window.
  struct Case {
    const char* name;
    Type type;
    bool with_parent;
    bool own_host;
    bool child;
  };
  const Case cases[] = {
      {"popup with a parent lives inside it", Type::kPopup, true, false, true},
      {"popup without a parent is top-level", Type::kPopup, false, false,
       false},
      {"menu with a parent floats", Type::kMenu, true, false, false},
      {"tooltip with a parent floats", Type::kTooltip, true, false, false},
      {"owned window keeps its own window", Type::kWindow, true, false, false},
      {"a host of its own is kept", Type::kPopup, true, true, false},
  };
  for (const Case& test : cases) {
    // The case's name is added to any failure below, which would otherwise not tell which row it
    // came from.
    SCOPED_TRACE(test.name);
    engine::Widget widget;
    engine::Widget::InitParams params(test.type);
    params.bounds = engine::Rect(10, 10, 50, 40);
    if (test.with_parent)
      params.parent = &parent;
    // The host is set before Init, so the delegate finds it and returns before it looks at the
    // type or the parent.
    if (test.own_host) {
      params.desktop_window_tree_host =
          std::make_unique<engine::DesktopWindowTreeHost>();
    }
    ASSERT_TRUE(widget.Init(std::move(params)));
    // The choice is checked from two sides: a child has no desktop host, and the window table
    // knows a parent for its window. An owned window must fail both tests.
    EXPECT_EQ(widget.desktop_window_tree_host() == nullptr, test.child);
    EXPECT_EQ(table.GetParent(widget.GetNativeWindow()) != 0, test.child);
  }
}

class AppBarEdgesTest : public ::testing::Test {
 protected:
  // A window on the desktop at `bounds` (screen pixels) of `class_name`.
  void SetUp() override {
    // Both classes are registered up front for MakeBar. The taskbar's class is also the one the
    // code under test searches for, while "SideBar" is a name it does not look for.
    for (const char* name : {engine::kOsTaskbarWindowClass, "SideBar"}) {
      engine::OsWindowClass window_class;
      window_class.name = name;
      ASSERT_TRUE(table_.RegisterClass(window_class));
    }
  }
  engine::OsWindowHandle MakeBar(const engine::Rect& bounds,
                                 const char* class_name) {
    engine::OsCreateParams params;
    params.class_name = class_name;
    params.style = engine::WS_POPUP | engine::WS_VISIBLE;
    params.bounds = bounds;
    return table_.Create(params);
  }
  engine::OsMonitorHandle primary() const {
    return table_.displays().primary().handle;
  }

  engine::test::TaskEnvironment task_environment_;
  engine::OsWindowTable table_;
  // The delegate is held by pointer so that a test can destroy it while a look is still waiting to
  // run.
  std::unique_ptr<EmbedderViewsDelegate> delegate_ =
      std::make_unique<EmbedderViewsDelegate>();
};

TEST_F(AppBarEdgesTest, AnswersFromTheCacheAndCallsBackOnChange) {
  int calls = 0;
  auto count = [&calls] { ++calls; };
  // No auto-hiding bar anywhere: the first answer is the assumed bottom,
  // the look finds none and says so.
  EXPECT_EQ(delegate_->GetAppbarAutohideEdges(
                primary(), engine::BindOnce([&] { count(); })),
            engine::kAutohideEdgeBottom);
  // The count is still 0 because the look is a posted task, which runs only when the environment
  // is run.
  EXPECT_EQ(calls, 0);
  task_environment_.RunUntilIdle();
  // The look found 0 where the caller had been told bottom, so the callback ran once. That 0 is
  // now in the cache and is the next call's answer.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(delegate_->GetAppbarAutohideEdges(
                primary(), engine::BindOnce([&] { count(); })),
            0);
  task_environment_.RunUntilIdle();
  EXPECT_EQ(calls, 1) << "an unchanged answer calls nobody back";

  // A null monitor answers from the cache and starts no look.
  EXPECT_EQ(
      delegate_->GetAppbarAutohideEdges(0, engine::BindOnce([&] { count(); })),
      engine::kAutohideEdgeBottom);
  // Handle 0 gets a cache entry of its own, which is why its answer is bottom again although the
  // primary monitor's entry is already 0.
  task_environment_.RunUntilIdle();
  EXPECT_EQ(calls, 1);
}

TEST_F(AppBarEdgesTest, QuestionFromInsideTheCallbackStartsNoLook) {
  const engine::OsWindowHandle taskbar =
      MakeBar(engine::Rect(0, 0, 1920, 40), engine::kOsTaskbarWindowClass);
  // The top edge is chosen so that the look differs from the assumed bottom; with a taskbar at the
  // bottom the outer callback would not run at all.
  table_.app_bars().SetTaskbarEdge(engine::ABE_TOP);
  table_.app_bars().SetTaskbarState(engine::ABS_AUTOHIDE);
  ASSERT_TRUE(taskbar);
  int inner_calls = 0;
  // No set of edge bits gives -1 here, so the value would show that the callback never ran.
  int inner_answer = -1;
  delegate_->GetAppbarAutohideEdges(
      primary(), engine::BindOnce([&] {
        inner_answer = delegate_->GetAppbarAutohideEdges(
            primary(), engine::BindOnce([&] { ++inner_calls; }));
      }));
  task_environment_.RunUntilIdle();
  // The inner question gets the top edge, not the assumed bottom, because the look stores its
  // result before it runs the callback.
  EXPECT_EQ(inner_answer, engine::kAutohideEdgeTop);
  // Had the inner question looked again, this change would call it back.
  table_.app_bars().SetTaskbarState(0);
  task_environment_.RunUntilIdle();
  EXPECT_EQ(inner_calls, 0);
}

TEST_F(AppBarEdgesTest, ReplyAfterTheDelegateIsGoneIsDropped) {
  bool called = false;
  // With no bar set up, the look would find 0 instead of bottom and call back, so only the
  // delegate's destruction can keep `called` false.
  delegate_->GetAppbarAutohideEdges(primary(),
                                    engine::BindOnce([&] { called = true; }));
  // This invalidates the weak pointer bound into the posted task, so the task does nothing when
  // its turn comes.
  delegate_.reset();
  task_environment_.RunUntilIdle();
  EXPECT_FALSE(called);
}

TEST_F(AppBarEdgesTest, EdgesOfAutohidingBars) {
  // The second monitor starts where the first one's 1920 pixels end and spans x from 1920 to 3200,
  // so the point (2000, 500) lies on it.
  engine::OsMonitor second;
  second.id = 2;
  second.bounds = engine::Rect(1920, 0, 1280, 1024);
  second.work_area = second.bounds;
  const engine::OsMonitorHandle other = table_.displays().AddMonitor(second);
  ASSERT_NE(other, 0u);
  const engine::Point on_primary(100, 500), on_other(2000, 500);

  struct Case {
    const char* name;
    // The taskbar, when there is one: its edge, state and rectangle.
    bool taskbar;
    uint32_t edge;
    uint32_t state;
    engine::Rect taskbar_bounds;
    // Another auto-hiding bar at the left edge of the second monitor.
    bool left_bar;
    engine::Point cursor;
    // These are the expected edge bits for each monitor, computed from the same bars and the same
    // cursor position.
    int primary_edges;
    int other_edges;
  } const cases[] = {
      {"auto-hiding taskbar at the top", true, engine::ABE_TOP,
       engine::ABS_AUTOHIDE, engine::Rect(0, 0, 1920, 40), false, on_primary,
       engine::kAutohideEdgeTop, 0},
      {"a taskbar that stays", true, engine::ABE_TOP, engine::ABS_ALWAYSONTOP,
       engine::Rect(0, 0, 1920, 40), false, on_primary, 0, 0},
      {"auto-hide state without a taskbar window", false, 0,
       engine::ABS_AUTOHIDE, engine::Rect(), false, on_primary, 0, 0},
      {"a bar of the second monitor", false, 0, 0, engine::Rect(), true,
       on_other, 0, engine::kAutohideEdgeLeft},
      // The monitor under the cursor counts as the bar's too.
      {"the taskbar with the cursor on the second monitor", true,
       engine::ABE_RIGHT, engine::ABS_AUTOHIDE, engine::Rect(1880, 0, 40, 1080),
       false, on_other, engine::kAutohideEdgeRight, engine::kAutohideEdgeRight},
      {"both bars", true, engine::ABE_BOTTOM, engine::ABS_AUTOHIDE,
       engine::Rect(0, 1040, 1920, 40), true, on_other,
       engine::kAutohideEdgeBottom,
       engine::kAutohideEdgeBottom | engine::kAutohideEdgeLeft},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both handles start at 0, so the clean-up at the end touches only the windows this case
    // created.
    engine::OsWindowHandle taskbar = 0, left_bar = 0;
    if (c.taskbar)
      taskbar = MakeBar(c.taskbar_bounds, engine::kOsTaskbarWindowClass);
    if (c.left_bar) {
      left_bar = MakeBar(engine::Rect(1920, 0, 10, 1024), "SideBar");
      // The bar is registered for the left edge, so the first request for that edge finds it and
      // the taskbar is not consulted.
      table_.app_bars().SetAutohideBar(engine::ABE_LEFT, left_bar);
    }
    // Edge and state are set even when the case has no taskbar, which overwrites what the case
    // before left behind.
    table_.app_bars().SetTaskbarEdge(c.edge);
    table_.app_bars().SetTaskbarState(c.state);
    table_.SetCursorPosition(c.cursor);
    // In the last case the taskbar is nearest to the primary monitor and the cursor is on the
    // second, so both get the bottom bit. The left bar starts at x 1920, so only the second
    // monitor gets the left bit.
    EXPECT_EQ(ComputeAutohideEdges(primary()), c.primary_edges);
    EXPECT_EQ(ComputeAutohideEdges(other), c.other_edges);
    // A bar whose window is gone hides nothing.
    if (left_bar) {
      // The handle stays registered after the window is destroyed, so this exercises the window
      // check and the fall back to the taskbar.
      table_.Destroy(left_bar);
      EXPECT_EQ(ComputeAutohideEdges(other) & engine::kAutohideEdgeLeft, 0);
    }
    // A taskbar left in the table could be found by its class in the next case, even in one that
    // is meant to have none.
    if (taskbar)
      table_.Destroy(taskbar);
    table_.app_bars().SetAutohideBar(engine::ABE_LEFT, 0);
  }
}

TEST_F(AppBarEdgesTest, WindowIconIsTheExecutablesFirstIcon) {
  EXPECT_EQ(delegate_->GetDefaultWindowIcon(), std::nullopt);
  const engine::OsIcon icon{2, 1, {0xFF0000FF, 0xFF00FF00}};
  // An icon under another resource number must not be taken for the window icon, so the answer is
  // still empty.
  table_.SetModuleIcon(7, engine::OsIcon{1, 1, {0xFFFFFFFF}});
  EXPECT_EQ(delegate_->GetSmallWindowIcon(), std::nullopt);
  table_.SetModuleIcon(kExecutableIconResource, icon);
  EXPECT_EQ(delegate_->GetDefaultWindowIcon(), icon);
  EXPECT_EQ(delegate_->GetSmallWindowIcon(), icon);
  // Only the process's own module has its icons.
  EXPECT_EQ(table_.LoadIcon(table_.GetModuleHandle() + 1, 1), std::nullopt);
}

}  // namespace
}  // namespace vornelle
