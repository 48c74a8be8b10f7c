// The taskbar's records: thumbnail buttons added once and then updated by
// id, progress states and values, overlay icons, and what a shell restart
// and a window's destruction leave.
#include "engine/os/os_taskbar.h"

#include <string>
#include <vector>

#include "engine/base/test/task_environment.h"
#include "engine/os/os_dwm_attributes.h"
#include "engine/os/os_user_actions.h"
#include "engine/os/os_window_table.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Drives the taskbar's records through a window table and reads them back after each call. Every
// test starts with a fresh table holding one top-level window, reaches the taskbar as
// table_.taskbar(), and checks both the result code and what RecordOf then returns. RecordOf hands
// out a copy, so a check made after a change has to ask again. The steps inside a test build on
// each other, since one add decides whether the next is accepted.
class OsTaskbarTest : public testing::Test {
 protected:
  // The class has to be registered before Create can name it. A failed ASSERT here makes
  // googletest skip the test body, so the tests can rely on window_ being valid.
  void SetUp() override {
    OsWindowClass window_class;
    window_class.name = "VornelleWindow";
    ASSERT_NE(table_.RegisterClass(window_class), 0);
    OsCreateParams params;
    params.class_name = "VornelleWindow";
    params.style = WS_OVERLAPPEDWINDOW;
    params.bounds = Rect(0, 0, 300, 200);
    window_ = table_.Create(params);
    ASSERT_NE(window_, 0u);
  }

  // Ids count up from 100, so Buttons(2) gives 100 and 101. Flags stay 0, which is THBF_ENABLED.
  static std::vector<OsThumbButton> Buttons(size_t count) {
    std::vector<OsThumbButton> buttons(count);
    for (size_t i = 0; i < count; ++i) {
      buttons[i].id = 100 + static_cast<uint32_t>(i);
      buttons[i].mask = THB_FLAGS;
    }
    return buttons;
  }

  // Declared first so that it is built before the table and destroyed after it.
  test::TaskEnvironment task_environment_;
  OsWindowTable table_;
  OsWindowHandle window_ = 0;
};

TEST_F(OsTaskbarTest, ThumbnailButtons) {
  OsTaskbar& taskbar = table_.taskbar();
  // Eight is one more than kMaxThumbButtons. The refused call must leave the window without
  // buttons, or the valid add below would fail.
  EXPECT_EQ(taskbar.ThumbBarAddButtons(window_, Buttons(8)),
            kOsResultInvalidArgument);
  EXPECT_EQ(taskbar.ThumbBarAddButtons(12345, Buttons(1)),
            kOsResultInvalidHandle);
  std::vector<OsThumbButton> buttons = Buttons(2);
  // 300 characters must come back as 259, leaving room for the terminator in a field of 260.
  buttons[1].tip = std::u16string(300, u'x');
  ASSERT_EQ(taskbar.ThumbBarAddButtons(window_, buttons), kOsResultOk);
  EXPECT_EQ(taskbar.RecordOf(window_).buttons[1].tip.size(),
            kThumbButtonTipLength - 1);
  // A second add fails; updates go by id.
  EXPECT_EQ(taskbar.ThumbBarAddButtons(window_, Buttons(2)), kOsResultFail);
  // The update holds only id 101, at index 0, yet must change the record's index 1: matching goes
  // by id and not by position.
  std::vector<OsThumbButton> update = {Buttons(2)[1]};
  update[0].flags = THBF_DISABLED;
  ASSERT_EQ(taskbar.ThumbBarUpdateButtons(window_, update), kOsResultOk);
  EXPECT_EQ(taskbar.RecordOf(window_).buttons[1].flags, THBF_DISABLED);
  std::vector<OsThumbButton> unknown = Buttons(1);
  unknown[0].id = 999;
  EXPECT_EQ(taskbar.ThumbBarUpdateButtons(window_, unknown),
            kOsResultInvalidArgument);

  // A restarted shell has no buttons; a destroyed window has no record.
  OsUserActions(&table_).TaskbarCreated();
  // Only the buttons go; the record stays, which is why the window can be given buttons again.
  EXPECT_TRUE(taskbar.RecordOf(window_).buttons.empty());
  EXPECT_EQ(taskbar.ThumbBarAddButtons(window_, Buttons(1)), kOsResultOk);
  // Two of the four adds for this window succeeded, and only those are counted.
  EXPECT_EQ(taskbar.RecordOf(window_).add_calls, 2);
  table_.Destroy(window_);
  // A count of 0 instead of 2 shows that the whole record went, not just its buttons.
  EXPECT_EQ(taskbar.RecordOf(window_).add_calls, 0);
}

TEST_F(OsTaskbarTest, ProgressAndOverlay) {
  OsTaskbar& taskbar = table_.taskbar();
  // 3 is TBPF_INDETERMINATE | TBPF_NORMAL: states are single values and do not combine.
  EXPECT_EQ(taskbar.SetProgressState(window_, 3), kOsResultInvalidArgument);
  ASSERT_EQ(taskbar.SetProgressState(window_, TBPF_PAUSED), kOsResultOk);
  ASSERT_EQ(taskbar.SetProgressValue(window_, 50, 100), kOsResultOk);
  OsTaskbarRecord record = taskbar.RecordOf(window_);
  EXPECT_EQ(record.progress_state, TBPF_PAUSED);
  EXPECT_EQ(record.progress_completed, 50u);
  EXPECT_EQ(taskbar.SetProgressValue(window_, 101, 100),
            kOsResultInvalidArgument);

  // A 2 by 2 icon needs four pixels, and this one has three.
  OsIcon bad{2, 2, {1, 2, 3}};
  EXPECT_EQ(taskbar.SetOverlayIcon(window_, bad, u"bad"),
            kOsResultInvalidArgument);
  OsIcon icon{1, 1, {0xFF00FF00}};
  ASSERT_EQ(taskbar.SetOverlayIcon(window_, icon, u"online"), kOsResultOk);
  EXPECT_EQ(taskbar.RecordOf(window_).overlay_icon, icon);
  ASSERT_EQ(taskbar.SetOverlayIcon(window_, std::nullopt, u""), kOsResultOk);
  EXPECT_FALSE(taskbar.RecordOf(window_).overlay_icon);

  ASSERT_EQ(taskbar.SetThumbnailTooltip(window_, u"tip"), kOsResultOk);
  ASSERT_EQ(taskbar.SetThumbnailClip(window_, Rect(1, 2, 3, 4)), kOsResultOk);
  EXPECT_EQ(taskbar.RecordOf(window_).thumbnail_tooltip, u"tip");
  EXPECT_EQ(taskbar.RecordOf(window_).thumbnail_clip, Rect(1, 2, 3, 4));

  taskbar.set_shell_running(false);
  EXPECT_EQ(taskbar.HrInit(), kOsResultFail);
}

}  // namespace
}  // namespace engine
