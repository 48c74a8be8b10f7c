// Dragging files from a window: the drag session the engine's drag client
// records, and the views that start none.
#include "browser/ui/drag_files.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "browser/ui/shell_window_views.h"
#include "browser/ui/window_root_view.h"
#include "engine/base/test/task_environment.h"
#include "engine/image/bitmap.h"
#include "engine/image/image_info.h"
#include "engine/os/os_window_table.h"
#include "engine/views/drag_client.h"
#include "engine/views/engine_screen.h"
#include "engine/views/toolkit_state.h"
#include "engine/views/view.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

// Members are built in this order and destroyed in reverse, so the toolkit state goes first and
// the window table, screen and task environment are still there while it does.
class DragFilesTest : public ::testing::Test {
 protected:
  engine::DragClient& drags() { return toolkit_state_.drag_client(); }

  engine::test::TaskEnvironment task_environment_;
  engine::OsWindowTable table_;
  engine::EngineScreen screen_;
  engine::ToolkitState toolkit_state_;
};

// The bitmap's pixels are never painted, since the tests only ask whether the icon is empty. A
// failed allocation gives an empty image, which the first test would report.
engine::EngineImage Icon(int size) {
  std::optional<engine::Bitmap> bitmap = engine::Bitmap::Allocate(
      engine::ImageInfo(size, size, engine::kNativePixelFormat,
                        engine::AlphaType::kPremultiplied));
  return bitmap ? engine::EngineImage::FromBitmap(std::move(*bitmap))
                : engine::EngineImage();
}

TEST_F(DragFilesTest, SeveralFilesMakeOneSessionNamedAfterTheFirst) {
  ShellWindowViews window(engine::GenericValue::Dict(), nullptr);
  ASSERT_NE(window.root_view(), nullptr);
  // The cursor is placed before the call because the drag reads its position while starting; (300,
  // 200) must come back as the session's location.
  table_.SetCursorPosition(engine::Point(300, 200));
  drags().set_next_outcome(engine::kDragCopy);

  DragFilesFromView({engine::NativePath("/home/user/notes/todo.txt"),
                     engine::NativePath("/home/user/notes/done.txt")},
                    Icon(16), window.root_view());

  // This has to be an assertion that stops the test, because the next line reads element 0.
  ASSERT_EQ(drags().drags().size(), 1u);
  const engine::DragClient::DragRecord& drag = drags().drags()[0];
  const std::vector<engine::DragFileInfo> expected = {
      {"/home/user/notes/todo.txt", u""}, {"/home/user/notes/done.txt", u""}};
  EXPECT_EQ(drag.data.files, expected);
  EXPECT_EQ(drag.data.image.display_name, u"todo.txt");
  EXPECT_EQ(drag.data.image.url, "");
  EXPECT_FALSE(drag.data.image.icon.IsEmpty());
  EXPECT_EQ(drag.source, window.widget());
  EXPECT_EQ(drag.source_view, window.root_view());
  EXPECT_EQ(drag.screen_location, engine::Point(300, 200));
  EXPECT_EQ(drag.allowed_operations, engine::kDragCopy | engine::kDragMove);
  EXPECT_EQ(drag.event_source, engine::DragEventSource::kMouse);
}

TEST_F(DragFilesTest, NothingStartsWithoutAWindowOrFiles) {
  // This view was never added to a widget, so it reaches the null root check, as the null view
  // after it does.
  engine::View detached;
  DragFilesFromView({engine::NativePath("/tmp/a")}, Icon(4), &detached);
  DragFilesFromView({engine::NativePath("/tmp/a")}, Icon(4), nullptr);
  ShellWindowViews window(engine::GenericValue::Dict(), nullptr);
  // The view is a real one in a window here, so the empty list is the only reason left for
  // starting nothing.
  DragFilesFromView({}, Icon(4), window.root_view());
  // One check after the three calls is enough, as any one of them would have left a record.
  EXPECT_TRUE(drags().drags().empty());
}

}  // namespace
}  // namespace vornelle
