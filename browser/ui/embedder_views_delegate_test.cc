// Which native widget the runtime's views delegate gives each kind of widget.
#include "browser/ui/embedder_views_delegate.h"

#include <memory>

#include "engine/base/test/task_environment.h"
#include "engine/os/os_window_table.h"
#include "engine/views/desktop_window_tree_host.h"
#include "engine/views/engine_screen.h"
#include "engine/views/toolkit_state.h"
#include "engine/views/widget.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

TEST(EmbedderViewsDelegateTest, NativeWidgetChoice) {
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
    SCOPED_TRACE(test.name);
    engine::Widget widget;
    engine::Widget::InitParams params(test.type);
    params.bounds = engine::Rect(10, 10, 50, 40);
    if (test.with_parent)
      params.parent = &parent;
    if (test.own_host) {
      params.desktop_window_tree_host =
          std::make_unique<engine::DesktopWindowTreeHost>();
    }
    ASSERT_TRUE(widget.Init(std::move(params)));
    EXPECT_EQ(widget.desktop_window_tree_host() == nullptr, test.child);
    EXPECT_EQ(table.GetParent(widget.GetNativeWindow()) != 0, test.child);
  }
}

}  // namespace
}  // namespace vornelle
