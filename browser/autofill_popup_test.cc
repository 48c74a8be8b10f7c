// The suggestion popup over a window: its size and placement beside the
// field, the conversion of the field's page bounds, row selection by keys,
// pointer and taps, acceptance, and hiding when the window or its content
// view changes or goes.
#include "browser/autofill_popup.h"

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "browser/suggestion_popup_view.h"
#include "engine/base/run_loop.h"
#include "engine/base/test/task_environment.h"
#include "engine/os/os_window_table.h"
#include "engine/views/engine_screen.h"
#include "engine/views/toolkit_state.h"
#include "engine/views/ui_event.h"
#include "engine/views/view.h"
#include "engine/views/widget.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

constexpr int kMax = std::numeric_limits<int>::max();
constexpr int kMin = std::numeric_limits<int>::min();

class AutofillPopupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Widget::InitParams params;
    params.bounds = engine::Rect(100, 100, 400, 300);
    params.frameless = true;
    ASSERT_TRUE(window_.Init(std::move(params)));
    auto content = std::make_unique<engine::View>();
    content->SetBounds(0, 0, 400, 300);
    anchor_ = window_.SetContentsView(std::move(content));
    window_.Show();
    popup_.SetAcceptHookForTesting(
        [](void* data, const std::u16string& value) {
          static_cast<std::vector<std::u16string>*>(data)->push_back(value);
        },
        &accepted_);
    popup_.SetPreviewHookForTesting(
        [](void* data, const std::u16string* value) {
          static_cast<std::vector<std::u16string>*>(data)->push_back(
              value ? *value : u"<clear>");
        },
        &previews_);
  }

  void Show(const engine::RectF& field,
            std::vector<std::u16string> values,
            std::vector<std::u16string> labels = {}) {
    popup_.ShowAtElement(nullptr, anchor_, field);
    popup_.SetSuggestions(std::move(values), std::move(labels));
  }

  std::optional<int> Selected() const {
    return popup_.view() ? popup_.view()->selected_row() : std::nullopt;
  }

  engine::test::TaskEnvironment task_environment_;
  engine::OsWindowTable table_;
  engine::EngineScreen screen_;
  engine::ToolkitState toolkit_state_;
  engine::Widget window_;
  engine::View* anchor_ = nullptr;
  AutofillPopup popup_;
  std::vector<std::u16string> accepted_;
  // What the frame's field was told to preview ("<clear>": the preview
  // went).
  std::vector<std::u16string> previews_;
};

TEST_F(AutofillPopupTest, RowsSizeThePopupAndMapPointsToRows) {
  // Values 8 units a code unit, labels 6; 10 beside the texts, 23 more with
  // a label.
  Show(engine::RectF(10, 10, 50, 20), {u"ab", u"abcdef", u"x"},
       {u"", u"lbl", u""});
  ASSERT_TRUE(popup_.IsShowing());
  EXPECT_EQ(popup_.GetPreferredHeight(), 74);
  EXPECT_EQ(popup_.GetPreferredWidth(), 6 * 8 + 3 * 6 + 33);
  EXPECT_EQ(popup_.GetRowRect(1), engine::Rect(1, 25, 99 - 2, 24));
  EXPECT_EQ(popup_.view()->children().size(), 3u);
  const struct {
    int y;
    int row;
  } rows[] = {{0, 0}, {25, 0}, {26, 1}, {49, 1}, {50, 2}, {200, 2}};
  for (const auto& row : rows)
    EXPECT_EQ(popup_.GetLineIndexAtY(row.y), row.row) << row.y;

  // Never narrower than the field; a row without its label shows none.
  Show(engine::RectF(10, 10, 300, 20), {u"a", u"b"}, {u"first"});
  EXPECT_EQ(popup_.GetPreferredWidth(), 300);
  ASSERT_EQ(popup_.labels().size(), 2u);
  EXPECT_EQ(popup_.labels()[1], u"");
  EXPECT_EQ(popup_.GetRectInAnchorView().width(), 300);
}

TEST_F(AutofillPopupTest, PageBoundsConvertWithSaturationAndNaNAsZero) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    engine::RectF page;
    engine::Rect expected;
  } cases[] = {
      {{1.4f, 2.6f, 30.5f, 10.f}, {1, 3, 31, 10}},
      {{nan, nan, nan, nan}, {0, 0, 0, 0}},
      {{1e20f, -1e20f, 1e20f, 5}, {kMax, kMin, 0, 5}},
      {{5, 5, -10, -1e20f}, {5, 5, 0, 0}},
  };
  for (const auto& test : cases) {
    engine::Rect rect = ElementRectFromPage(test.page);
    EXPECT_EQ(rect.x(), test.expected.x());
    EXPECT_EQ(rect.y(), test.expected.y());
    // The rectangle keeps its size within the integer range.
    EXPECT_EQ(
        rect.width(),
        engine::Rect(test.expected.x(), 0, test.expected.width(), 0).width());
    EXPECT_EQ(rect.height(), test.expected.height());
  }
  // Such bounds still give a popup inside the window's content.
  Show(engine::RectF(1e20f, nan, 1e20f, nan), {u"one", u"two"});
  ASSERT_TRUE(popup_.IsShowing());
  const engine::Rect placed = popup_.GetRectInAnchorView();
  EXPECT_TRUE(engine::Rect(0, 0, 400, 300).Contains(placed))
      << placed.ToString();
}

TEST_F(AutofillPopupTest, PlacementGrowsWhereThereIsRoom) {
  // Each value is 20 units (wide 170): a popup 170 wide and 24n+2 high.
  const std::u16string wide(20, u'w');
  const struct {
    const char* name;
    engine::RectF field;
    int rows;
    bool rtl;
    engine::Rect expected;  // in the content view
  } cases[] = {
      {"below the field, from its left edge",
       {20, 40, 60, 20},
       2,
       false,
       {20, 60, 170, 50}},
      {"near the right edge: grows to the left",
       {300, 40, 60, 20},
       2,
       false,
       {190, 60, 170, 50}},
      {"right to left: grows to the left when it fits",
       {200, 40, 60, 20},
       2,
       true,
       {90, 60, 170, 50}},
      {"little room below, more above: above the field",
       {20, 250, 60, 20},
       4,
       false,
       {20, 152, 170, 98}},
      {"little room either way: below, cut to the room",
       {20, 130, 60, 20},
       10,
       false,
       {20, 150, 170, 150}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    popup_.set_right_to_left(test.rtl);
    Show(test.field, std::vector<std::u16string>(test.rows, wide));
    EXPECT_EQ(popup_.GetRectInAnchorView(), test.expected);
  }
}

TEST_F(AutofillPopupTest, KeysMoveTheSelectionAndAccept) {
  using Keys = std::vector<int>;
  constexpr int kUp = 38, kDown = 40, kPageUp = 33, kPageDown = 34, kHome = 36,
                kLetter = 65;
  const struct {
    const char* name;
    Keys keys;
    std::optional<int> selected;
    bool last_consumed;
  } cases[] = {
      {"up with no selection selects the last row", {kUp}, 2, true},
      {"up from the first row wraps to the last", {kDown, kUp}, 2, true},
      {"down from the last row wraps to the first",
       {kPageDown, kDown},
       0,
       true},
      {"page up on the first row stays and is consumed",
       {kDown, kPageUp},
       0,
       true},
      {"home goes to the page", {kDown, kHome}, 0, false},
      {"a letter goes to the page", {kLetter}, std::nullopt, false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    Show(engine::RectF(10, 10, 50, 20), {u"a", u"b", u"c"});
    bool consumed = false;
    for (int key : test.keys)
      consumed = popup_.HandleKeyPress(key);
    EXPECT_EQ(Selected(), test.selected);
    EXPECT_EQ(consumed, test.last_consumed);
  }

  // Return with no selection is the page's; with one it accepts and hides.
  Show(engine::RectF(10, 10, 50, 20), {u"a", u"b", u"c"});
  EXPECT_FALSE(popup_.HandleKeyPress(13));
  popup_.HandleKeyPress(kDown);
  popup_.HandleKeyPress(kDown);
  EXPECT_TRUE(popup_.HandleKeyPress(13));
  EXPECT_EQ(accepted_, std::vector<std::u16string>{u"b"});
  EXPECT_FALSE(popup_.IsShowing());

  // Tab accepts too, yet still moves the page's focus.
  Show(engine::RectF(10, 10, 50, 20), {u"a", u"b", u"c"});
  popup_.HandleKeyPress(kUp);
  EXPECT_FALSE(popup_.HandleKeyPress(9));
  EXPECT_EQ(accepted_.back(), u"c");
  EXPECT_FALSE(popup_.IsShowing());

  // Escape hides; a hidden popup consumes nothing.
  Show(engine::RectF(10, 10, 50, 20), {u"a"});
  EXPECT_TRUE(popup_.HandleKeyPress(27));
  EXPECT_FALSE(popup_.IsShowing());
  EXPECT_FALSE(popup_.HandleKeyPress(kDown));
  EXPECT_EQ(accepted_.size(), 2u);
}

// The selected row is previewed in the field; the preview goes when the
// selection leaves the rows or the list hides without an accept, and an
// accept replaces it (no clearing after it).
TEST_F(AutofillPopupTest, TheSelectedRowIsPreviewedUntilTheSelectionLeaves) {
  using Strings = std::vector<std::u16string>;
  const engine::RectF field(10, 10, 50, 20);
  const struct {
    const char* name;
    std::function<void(AutofillPopup*)> act;
    Strings previews;
  } cases[] = {
      {"rows previewed as the selection moves, cleared as the list hides",
       [](AutofillPopup* p) {
         p->HandleKeyPress(40);
         p->HandleKeyPress(40);
       },
       {u"a", u"b", u"<clear>"}},
      {"the pointer leaving clears",
       [](AutofillPopup* p) {
         p->HandleKeyPress(40);
         p->view()->OnMouseCaptureLost();
       },
       {u"a", u"<clear>"}},
      {"escape clears",
       [](AutofillPopup* p) {
         p->HandleKeyPress(38);
         p->HandleKeyPress(27);
       },
       {u"c", u"<clear>"}},
      {"an accept replaces the preview",
       [](AutofillPopup* p) {
         p->HandleKeyPress(40);
         p->HandleKeyPress(13);
       },
       {u"a"}},
      {"hiding with nothing selected sends nothing",
       [](AutofillPopup* p) { p->Hide(); },
       {}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    previews_.clear();
    Show(field, {u"a", u"b", u"c"});
    test.act(&popup_);
    popup_.Hide();
    EXPECT_EQ(previews_, test.previews);
  }
  // A new list for the field takes the old preview away.
  previews_.clear();
  Show(field, {u"a", u"b"});
  popup_.HandleKeyPress(40);
  Show(field, {u"a"});
  EXPECT_EQ(previews_, (Strings{u"a", u"<clear>"}));
}

TEST_F(AutofillPopupTest, AStaleSelectionIsNeverAccepted) {
  Show(engine::RectF(10, 10, 50, 20), {u"a", u"b", u"c"});
  popup_.HandleKeyPress(38);  // row 2
  popup_.SetSuggestions({u"a"}, {});
  EXPECT_TRUE(popup_.IsShowing());
  EXPECT_FALSE(popup_.HandleKeyPress(13));
  EXPECT_TRUE(accepted_.empty());
  // An empty list hides.
  popup_.SetSuggestions({}, {});
  EXPECT_FALSE(popup_.IsShowing());
}

TEST_F(AutofillPopupTest, PointerAndTapsSelectAndAccept) {
  Show(engine::RectF(10, 10, 50, 20), {u"a", u"b", u"c"});
  SuggestionPopupView* view = popup_.view();
  const auto ms = [](int n) { return engine::TimeDelta::FromMilliseconds(n); };
  // Too soon after showing: the pointer selects nothing.
  view->OnMouseMoved(engine::Point(5, 30), ms(kSuggestionMouseMoveGraceMs - 1));
  EXPECT_EQ(Selected(), std::nullopt);
  view->OnMouseMoved(engine::Point(5, 30), ms(kSuggestionMouseMoveGraceMs));
  EXPECT_EQ(Selected(), 1);
  // Leaving clears the selection in a task of its own.
  view->OnMouseExited();
  EXPECT_EQ(Selected(), 1);
  engine::RunLoop().RunUntilIdle();
  EXPECT_EQ(Selected(), std::nullopt);

  // A right click accepts nothing; a left one accepts the row under it.
  const engine::Point third(5, 60);
  view->OnMouseReleased(
      engine::UiMouseEvent(engine::UiEventType::kMouseReleased, third, 0,
                           engine::kEventFlagRightMouseButton));
  EXPECT_TRUE(accepted_.empty());
  view->OnMouseReleased(
      engine::UiMouseEvent(engine::UiEventType::kMouseReleased, third, 0,
                           engine::kEventFlagLeftMouseButton));
  EXPECT_EQ(accepted_, std::vector<std::u16string>{u"c"});
  EXPECT_FALSE(popup_.IsShowing());

  // Taps: down selects, cancel clears, a tap accepts.
  Show(engine::RectF(10, 10, 50, 20), {u"a", u"b", u"c"});
  view = popup_.view();
  engine::UiGestureEvent down(engine::UiEventType::kGestureTapDown,
                              engine::Point(5, 5), 0);
  view->OnGestureEvent(&down);
  EXPECT_TRUE(down.handled());
  EXPECT_EQ(Selected(), 0);
  engine::UiGestureEvent cancel(engine::UiEventType::kGestureTapCancel,
                                engine::Point(5, 5), 0);
  view->OnGestureEvent(&cancel);
  EXPECT_EQ(Selected(), std::nullopt);
  engine::UiGestureEvent tap(engine::UiEventType::kGestureTap,
                             engine::Point(5, 5), 0);
  view->OnGestureEvent(&tap);
  EXPECT_TRUE(tap.handled());
  EXPECT_EQ(accepted_.back(), u"a");
  EXPECT_FALSE(popup_.IsShowing());
}

TEST_F(AutofillPopupTest, TheWindowOrItsContentChangingOrGoingHidesThePopup) {
  Show(engine::RectF(10, 10, 50, 20), {u"a"});
  ASSERT_TRUE(popup_.IsShowing());
  engine::Widget* shown = popup_.popup_widget();
  ASSERT_TRUE(shown && shown->IsVisible());
  // The content view's own bounds changing moves the popup along.
  anchor_->SetBounds(0, 0, 390, 290);
  EXPECT_TRUE(popup_.IsShowing());
  // Moving the window hides it.
  window_.SetBounds(engine::Rect(120, 100, 400, 300));
  EXPECT_FALSE(popup_.IsShowing());
  engine::RunLoop().RunUntilIdle();

  // The content view going while shown.
  Show(engine::RectF(10, 10, 50, 20), {u"a"});
  ASSERT_TRUE(popup_.IsShowing());
  window_.SetContentsView(std::make_unique<engine::View>());
  EXPECT_FALSE(popup_.IsShowing());
  anchor_ = window_.GetContentsView();
  EXPECT_FALSE(popup_.HandleKeyPress(40));

  // The window hidden, then closed while shown; a hidden window shows none.
  Show(engine::RectF(10, 10, 50, 20), {u"a"});
  ASSERT_TRUE(popup_.IsShowing());
  window_.Hide();
  EXPECT_FALSE(popup_.IsShowing());
  Show(engine::RectF(10, 10, 50, 20), {u"a"});
  EXPECT_FALSE(popup_.IsShowing());
  window_.Show();
  Show(engine::RectF(10, 10, 50, 20), {u"a"});
  ASSERT_TRUE(popup_.IsShowing());
  window_.CloseNow();
  EXPECT_FALSE(popup_.IsShowing());
  engine::RunLoop().RunUntilIdle();
}

}  // namespace
}  // namespace vornelle
