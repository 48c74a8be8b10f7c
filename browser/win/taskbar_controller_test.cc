// The taskbar controller over the window table's taskbar: the seven
// thumbnail slots, flag words, tooltips, clicks and re-adding, the progress
// modes, and the overlay icon's scaling.
#include "browser/win/taskbar_controller.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/test/task_environment.h"
#include "engine/image/bitmap.h"
#include "engine/os/os_taskbar.h"
#include "engine/os/os_window_table.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

// Gives each test a table with one registered class and one window, and a controller that has
// added nothing yet. The controller finds the table through OsWindowTable::Get(), so the tests
// depend on table_ being the instance it returns.
class TaskbarControllerTest : public testing::Test {
 protected:
  void SetUp() override {
    engine::OsWindowClass window_class;
    window_class.name = "VornelleWindow";
    ASSERT_NE(table_.RegisterClass(window_class), 0);
    engine::OsCreateParams params;
    params.class_name = "VornelleWindow";
    params.style = engine::WS_OVERLAPPEDWINDOW;
    params.bounds = engine::Rect(0, 0, 300, 200);
    window_ = table_.Create(params);
    ASSERT_NE(window_, 0u);
  }

  // A button whose click appends its tooltip to clicks_, so a test can tell which one ran.
  // Unretained holds because the clicks run only while the fixture is alive.
  ThumbnailToolbarButton Button(std::string tooltip,
                                std::vector<std::string> flags = {}) {
    ThumbnailToolbarButton button;
    button.tooltip = tooltip;
    button.flags = std::move(flags);
    button.click =
        engine::BindRepeating([](std::vector<std::string>* clicks,
                                 std::string name) { clicks->push_back(name); },
                              engine::Unretained(&clicks_), tooltip);
    return button;
  }

  // The taskbar's state for window_ at this moment, by value; a record taken earlier doesn't
  // follow later calls, so the tests ask again after a change.
  engine::OsTaskbarRecord Record() const {
    return table_.taskbar().RecordOf(window_);
  }

  engine::test::TaskEnvironment task_environment_;
  engine::OsWindowTable table_;
  engine::OsWindowHandle window_ = 0;
  TaskbarController controller_;
  std::vector<std::string> clicks_;
};

TEST_F(TaskbarControllerTest, ThumbnailToolbar) {
  // Three buttons fill the first three slots; the rest are hidden.
  ASSERT_TRUE(controller_.ApplyThumbnailToolbar(
      window_, {Button("play", {"dismissonclick", "nobackground"}),
                Button(std::string(300, 'n')), Button("stop", {"disabled"})}));
  engine::OsTaskbarRecord record = Record();
  ASSERT_EQ(record.buttons.size(), 7u);
  for (size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(record.buttons[i].id, 40001u + i);
    // Slots 0 to 2 hold the given buttons and 3 to 6 are padding, whose flags must be the hidden
    // flag and nothing else.
    EXPECT_EQ(record.buttons[i].flags == engine::THBF_HIDDEN, i >= 3);
  }
  EXPECT_EQ(record.buttons[0].flags,
            engine::THBF_DISMISSONCLICK | engine::THBF_NOBACKGROUND);
  EXPECT_EQ(record.buttons[0].tip, u"play");
  // 300 characters are more than the field takes, so the tip is cut to one below its length,
  // leaving room for the terminator.
  EXPECT_EQ(record.buttons[1].tip.size(), engine::kThumbButtonTipLength - 1);
  EXPECT_EQ(record.buttons[2].flags, engine::THBF_DISABLED);

  // 40003 is slot 2, "stop": its disabled flag goes to the taskbar and doesn't keep the controller
  // from running the click. 40004 is a hidden slot, which gets no callback, and 7 is no button's
  // id.
  EXPECT_TRUE(controller_.RunThumbnailButtonClick(40003));
  EXPECT_FALSE(controller_.RunThumbnailButtonClick(40004));
  EXPECT_FALSE(controller_.RunThumbnailButtonClick(7));
  EXPECT_EQ(clicks_, std::vector<std::string>{"stop"});

  // Eight buttons: refused, the shown buttons and clicks stay.
  std::vector<ThumbnailToolbarButton> eight(8, Button("x"));
  // The size is checked before the callbacks are cleared, so 40001 still runs.
  EXPECT_FALSE(controller_.ApplyThumbnailToolbar(window_, eight));
  EXPECT_TRUE(controller_.RunThumbnailButtonClick(40001));
  // An unknown word: refused, and the clicks of the buttons shown stop.
  EXPECT_FALSE(
      controller_.ApplyThumbnailToolbar(window_, {Button("a", {"shiny"})}));
  // This list passed the size check, so the old callbacks were cleared before the word was read.
  EXPECT_FALSE(controller_.RunThumbnailButtonClick(40001));
  // Neither refused list reached the taskbar.
  EXPECT_EQ(Record().update_calls, 0);

  // Later lists update the buttons; after a shell restart they are added
  // again from the stored list.
  ASSERT_TRUE(controller_.ApplyThumbnailToolbar(window_, {}));
  // The first list added the buttons, so an empty list is an update that hides all seven slots.
  EXPECT_EQ(Record().update_calls, 1);
  EXPECT_EQ(Record().buttons[0].flags, engine::THBF_HIDDEN);
  ASSERT_TRUE(controller_.ApplyThumbnailToolbar(window_, {Button("again")}));
  table_.taskbar().ForgetButtons();
  controller_.ReaddThumbnailToolbar(window_);
  // One add from the first list and one from the re-add; the two accepted lists between them were
  // updates.
  EXPECT_EQ(Record().add_calls, 2);
  EXPECT_EQ(Record().buttons[0].tip, u"again");
}

TEST_F(TaskbarControllerTest, ProgressModes) {
  struct Case {
    const char* name;
    double progress;
    TaskbarProgressMode mode;
    int state;
    uint64_t completed;
  };
  // The order of rows matters, as the taskbar keeps its state between them. Only rows that show a
  // bar send a value, so after 0.75 sets 75 the later rows still expect 75; 0.1 in indeterminate
  // mode doesn't turn it into 10. The bar fractions are exact in binary, so cutting progress x 100
  // loses nothing.
  const Case cases[] = {
      {"paused half way", 0.5, TaskbarProgressMode::kPaused,
       engine::TBPF_PAUSED, 50},
      {"error", 0.25, TaskbarProgressMode::kError, engine::TBPF_ERROR, 25},
      {"normal", 0.75, TaskbarProgressMode::kNormal, engine::TBPF_NORMAL, 75},
      {"above complete", 1.5, TaskbarProgressMode::kNormal,
       engine::TBPF_INDETERMINATE, 75},
      {"indeterminate mode", 0.1, TaskbarProgressMode::kIndeterminate,
       engine::TBPF_INDETERMINATE, 75},
      {"negative removes", -1, TaskbarProgressMode::kNormal,
       engine::TBPF_NOPROGRESS, 75},
      {"not a number removes", std::nan(""), TaskbarProgressMode::kNormal,
       engine::TBPF_NOPROGRESS, 75},
      {"none mode removes", 0.3, TaskbarProgressMode::kNone,
       engine::TBPF_NOPROGRESS, 75},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_TRUE(
        controller_.SetTaskbarProgress(window_, test.progress, test.mode));
    EXPECT_EQ(Record().progress_state, test.state);
    EXPECT_EQ(Record().progress_completed, test.completed);
  }
  // No window was created with this handle, so the taskbar refuses and the controller passes that
  // on.
  EXPECT_FALSE(
      controller_.SetTaskbarProgress(777, 0.5, TaskbarProgressMode::kNormal));
}

TEST_F(TaskbarControllerTest, OverlayIconIsScaledAndCentred) {
  std::optional<engine::Bitmap> bitmap = engine::Bitmap::Allocate(
      engine::ImageInfo(32, 16, engine::PixelFormat::kBgra8888,
                        engine::AlphaType::kPremultiplied));
  ASSERT_TRUE(bitmap);
  // With every byte 0xFF alpha is full, so premultiplied and unpremultiplied colours are equal and
  // the expected pixel is exact.
  std::fill(bitmap->mutable_pixels().begin(), bitmap->mutable_pixels().end(),
            0xFF);  // opaque white
  ASSERT_TRUE(controller_.SetTaskbarOverlayIcon(
      window_, engine::EngineImage::FromBitmap(*bitmap), "busy"));
  engine::OsTaskbarRecord record = Record();
  ASSERT_TRUE(record.overlay_icon);
  EXPECT_EQ(record.overlay_icon->width, 16);
  EXPECT_EQ(record.overlay_icon->height, 16);
  EXPECT_EQ(record.overlay_description, u"busy");
  // 16 x 8 of white in rows 4 to 11, transparent above and below.
  for (int y = 0; y < 16; ++y) {
    SCOPED_TRACE(y);
    // Column 8 stands for the whole row, as the scaled bitmap fills the width. Its height is 16 *
    // 16 / 32 = 8 and its offset (16 - 8) / 2 = 4.
    const uint32_t pixel = record.overlay_icon->pixels[y * 16 + 8];
    EXPECT_EQ(pixel, (y >= 4 && y < 12) ? 0xFFFFFFFFu : 0u);
  }

  ASSERT_TRUE(
      controller_.SetTaskbarOverlayIcon(window_, engine::EngineImage(), ""));
  // A default image has no pixels, so the controller passes no icon and the overlay goes.
  EXPECT_FALSE(Record().overlay_icon);
}

}  // namespace
}  // namespace vornelle

namespace vornelle {
namespace {

TEST_F(TaskbarControllerTest, PreviewClipTooltipAndIdentity) {
  ASSERT_TRUE(controller_.SetThumbnailClip(window_, engine::Rect(1, 2, 30, 40)));
  EXPECT_EQ(Record().thumbnail_clip, engine::Rect(1, 2, 30, 40));
  // An empty rectangle shows the whole window again.
  ASSERT_TRUE(controller_.SetThumbnailClip(window_, engine::Rect(5, 5, 0, 9)));
  // Width 0 is enough to make the rectangle empty, whatever its height.
  EXPECT_EQ(Record().thumbnail_clip, std::nullopt);
  ASSERT_TRUE(controller_.SetThumbnailTooltip(window_, "Caf\xC3\xA9"));
  EXPECT_EQ(Record().thumbnail_tooltip, u"Caf\u00e9");

  ASSERT_TRUE(controller_.SetAppDetails(
      window_, "org.example.app", "/opt/app/app.ico", 3, "app --new", "App"));
  EXPECT_EQ(Record().app_id, u"org.example.app");
  // Path and index are joined with a comma; with the empty path below, the index 3 is dropped as
  // well.
  EXPECT_EQ(Record().relaunch_icon, u"/opt/app/app.ico,3");
  EXPECT_EQ(Record().relaunch_command, u"app --new");
  EXPECT_EQ(Record().relaunch_display_name, u"App");
  ASSERT_TRUE(controller_.SetAppDetails(window_, "", "", 3, "", ""));
  EXPECT_EQ(Record().app_id, u"");
  EXPECT_EQ(Record().relaunch_icon, u"");

  // A window the taskbar does not know is refused.
  EXPECT_FALSE(controller_.SetThumbnailTooltip(window_ + 1000, "x"));
  EXPECT_FALSE(controller_.SetAppDetails(window_ + 1000, "a", "", 0, "", ""));
}

TEST_F(TaskbarControllerTest, ForgottenClicksDoNothing) {
  ASSERT_TRUE(controller_.ApplyThumbnailToolbar(window_, {Button("a")}));
  controller_.ForgetClickCallbacks();
  // The button is still shown; its click runs nothing.
  EXPECT_FALSE(
      controller_.RunThumbnailButtonClick(TaskbarController::kFirstButtonId));
  // Re-adding after a shell restart keeps them forgotten.
  controller_.ReaddThumbnailToolbar(window_);
  EXPECT_TRUE(clicks_.empty());
  // ForgetClickCallbacks resets only the closures in the stored list, so the re-added button keeps
  // its tooltip.
  EXPECT_EQ(Record().buttons[0].tip, u"a");
}

}  // namespace
}  // namespace vornelle
