// The shell's app-bar answers and the display affinity of windows: what the
// records hold, and the requests the desktop refuses.
#include "engine/os/os_app_bars.h"

#include "engine/base/test/task_environment.h"
#include "engine/os/os_window_table.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Checks the app-bar message and the display affinity of windows against one window table per
// test, so no window or setting carries over. SetUp registers the two window classes, Make creates
// windows of them, and each test then changes the desktop's state and compares the answers.
// Refused requests are checked as well, including that they leave the earlier state in place.
class OsAppBarsTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"VornelleWindow", kOsTaskbarWindowClass}) {
      OsWindowClass window_class;
      window_class.name = name;
      // Make needs both classes; a fatal failure in SetUp keeps the test body from running without
      // them.
      ASSERT_NE(table_.RegisterClass(window_class), 0);
    }
  }
  OsWindowHandle Make(const char* class_name,
                      const Rect& bounds,
                      OsWindowHandle parent = 0) {
    OsCreateParams params;
    params.class_name = class_name;
    // The parent decides the style: with one the window is a child, without one a popup. The
    // affinity test uses this to get a window that the desktop refuses.
    params.style = parent ? WS_CHILD : WS_POPUP;
    params.parent = parent;
    params.bounds = bounds;
    return table_.Create(params);
  }

  test::TaskEnvironment task_environment_;
  OsWindowTable table_;
};

TEST_F(OsAppBarsTest, MessagesAnswerFromTheDesktopsBars) {
  OsAppBars& bars = table_.app_bars();
  OsAppBarData data;
  EXPECT_EQ(bars.Message(ABM_GETTASKBARPOS, &data), 0u) << "no taskbar yet";
  EXPECT_EQ(bars.Message(ABM_GETSTATE, &data), ABS_ALWAYSONTOP);

  const OsWindowHandle taskbar =
      Make(kOsTaskbarWindowClass, Rect(0, 0, 60, 1080));
  // The edge is set by hand because it is not worked out from the taskbar's bounds.
  bars.SetTaskbarEdge(ABE_LEFT);
  bars.SetTaskbarState(ABS_AUTOHIDE);
  EXPECT_EQ(bars.Message(ABM_GETTASKBARPOS, &data), 1u);
  EXPECT_EQ(data.window, taskbar);
  EXPECT_EQ(data.edge, ABE_LEFT);
  EXPECT_EQ(data.rect, (OsRect{0, 0, 60, 1080}));
  EXPECT_EQ(bars.Message(ABM_GETSTATE, &data), ABS_AUTOHIDE);

  const OsWindowHandle bar = Make("VornelleWindow", Rect(0, 0, 1920, 5));
  bars.SetAutohideBar(ABE_TOP, bar);
  data.edge = ABE_TOP;
  EXPECT_EQ(bars.Message(ABM_GETAUTOHIDEBAR, &data), bar);
  data.edge = ABE_RIGHT;
  EXPECT_EQ(bars.Message(ABM_GETAUTOHIDEBAR, &data), 0u);
  // The entry for the top edge stays in the bars; the answer turns to 0 because the window no
  // longer exists.
  table_.Destroy(bar);
  data.edge = ABE_TOP;
  EXPECT_EQ(bars.Message(ABM_GETAUTOHIDEBAR, &data), 0u) << "bar is gone";

  // Records the desktop does not take.
  EXPECT_EQ(bars.Message(ABM_GETSTATE, nullptr), 0u);
  OsAppBarData short_record;
  // The taskbar exists by now, so the 0 can only come from the size, 40 instead of 48.
  short_record.size = 40;
  EXPECT_EQ(bars.Message(ABM_GETTASKBARPOS, &short_record), 0u);
  EXPECT_EQ(bars.Message(0x1234, &data), 0u);
}

TEST_F(OsAppBarsTest, DisplayAffinity) {
  const OsWindowHandle window = Make("VornelleWindow", Rect(0, 0, 300, 200));
  const OsWindowHandle child =
      Make("VornelleWindow", Rect(0, 0, 30, 20), window);
  // A junk value, so the check below proves that the call wrote its answer.
  uint32_t affinity = 0xBAD;
  ASSERT_TRUE(table_.GetDisplayAffinity(window, &affinity));
  EXPECT_EQ(affinity, WDA_NONE);

  struct Case {
    int version;
    OsWindowHandle target;
    uint32_t value;
    bool accepted;
  } const cases[] = {
      {kOsVersion11, window, WDA_EXCLUDEFROMCAPTURE, true},
      {kOsVersion11, window, WDA_MONITOR, true},
      {kOsVersion11, window, WDA_NONE, true},
      {kOsVersion10_2004, window, WDA_EXCLUDEFROMCAPTURE, true},
      {kOsVersion10_1809, window, WDA_EXCLUDEFROMCAPTURE, false},
      {kOsVersion10_1809, window, WDA_MONITOR, true},
      {kOsVersion11, window, 0x7, false},
      {kOsVersion11, child, WDA_MONITOR, false},
      {kOsVersion11, 0x7777, WDA_NONE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.version << " " << c.value);
    table_.system_info().set_version_level(c.version);
    // The cases share one window and build on each other, so a refused one must leave what the
    // last accepted one set. The value 0x7, for example, is refused after WDA_MONITOR was
    // accepted, and WDA_MONITOR must remain.
    uint32_t before = 0;
    table_.GetDisplayAffinity(window, &before);
    EXPECT_EQ(table_.SetDisplayAffinity(c.target, c.value), c.accepted);
    ASSERT_TRUE(table_.GetDisplayAffinity(window, &affinity));
    // When the target is the child or an unknown handle, this checks that the main window was not
    // changed in its place.
    EXPECT_EQ(affinity, c.accepted && c.target == window ? c.value : before);
  }
  EXPECT_FALSE(table_.GetDisplayAffinity(0x7777, &affinity));
  EXPECT_FALSE(table_.GetDisplayAffinity(window, nullptr));
}

}  // namespace
}  // namespace engine
