// The view tree (ownership, observers, trackers, coordinates, hit tests),
// buttons pressed each way, accessibility records, and the theme and colour
// tables.
#include "engine/views/view.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/base/bind.h"
#include "engine/content/common/event_flags.h"
#include "engine/views/button.h"
#include "engine/views/color_provider.h"
#include "engine/views/engine_native_theme.h"
#include "engine/views/focus_manager.h"
#include "engine/views/image_view.h"
#include "engine/views/label.h"
#include "engine/views/ui_event.h"
#include "engine/views/view_observer.h"
#include "engine/views/view_tracker.h"
#include "engine/views/views_delegate.h"
#include "engine/views/views_test_api.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Exercises views without a window: each test builds views or theme state, drives them through
// public calls and compares what comes out with expected values. Observers write notifications
// into string logs, so one comparison checks their content, order and number together, while view
// trackers show which views a step deleted. Tests with many variants run a table of rows through
// one loop. Locals are declared in dependency order, because the later ones hold pointers to the
// earlier ones and are destroyed first.
class LoggingObserver : public ViewObserver {
 public:
  void OnViewBoundsChanged(View* view) override { log.push_back("bounds"); }
  void OnViewVisibilityChanged(View* view, View* starting) override {
    // The view that started the change is the observed one only when its own flag was set;
    // otherwise the news came down from an ancestor.
    log.push_back(view == starting ? "visibility" : "ancestor visibility");
  }
  void OnViewEnabledChanged(View* view) override { log.push_back("enabled"); }
  void OnChildViewAdded(View* view, View* child) override {
    log.push_back("child added");
  }
  void OnChildViewRemoved(View* view, View* child) override {
    log.push_back("child removed");
  }
  void OnViewFocused(View* view) override { log.push_back("focused"); }
  void OnViewBlurred(View* view) override { log.push_back("blurred"); }
  void OnViewIsDeleting(View* view) override {
    log.push_back("deleting");
    // The view does not own its observers, and this is the last moment at which the observer can
    // still unregister.
    view->RemoveObserver(this);
  }

  std::vector<std::string> log;
};

TEST(ViewTest, ObserversHearTreeChangesInOrder) {
  View root;
  // RequestFocus does nothing in a tree without a focus manager, so the root gets one before the
  // child asks.
  FocusManager focus_manager(&root);
  LoggingObserver root_observer;
  LoggingObserver child_observer;
  root.AddObserver(&root_observer);
  auto owned = std::make_unique<View>();
  View* child = owned.get();
  // Attached before the child joins the root, yet joining leaves no entry in this log: additions
  // and removals are told to observers of the parent.
  child->AddObserver(&child_observer);
  // The default behaviour is kNever, with which the later RequestFocus would be ignored and
  // "focused" would be missing from the log.
  child->SetFocusBehavior(View::FocusBehavior::kAlways);
  root.AddChildView(std::move(owned));
  child->SetBounds(1, 2, 3, 4);
  child->SetBounds(1, 2, 3, 4);  // unchanged: no notification
  // One change reaches both logs: "visibility" for the root, where it started, and "ancestor
  // visibility" for the child below it.
  root.SetVisible(false);
  root.SetVisible(true);
  child->SetEnabled(false);
  child->SetEnabled(true);
  child->RequestFocus();
  // Clearing focus while the child is still in the tree puts "blurred" ahead of the removal.
  focus_manager.ClearFocus();
  std::unique_ptr<View> removed = root.RemoveChildViewT(child);
  // The child is already out of the tree, so its deletion adds "deleting" to its own log and no
  // second "child removed" to the root's.
  removed.reset();

  EXPECT_EQ(root_observer.log,
            (std::vector<std::string>{"child added", "visibility", "visibility",
                                      "child removed"}));
  EXPECT_EQ(child_observer.log,
            (std::vector<std::string>{
                "bounds", "ancestor visibility", "ancestor visibility",
                "enabled", "enabled", "focused", "blurred", "deleting"}));
  // The observer is declared after the root and so is destroyed before it; it has to unregister
  // while both exist.
  root.RemoveObserver(&root_observer);
}

TEST(ViewTest, ChildrenMoveBetweenParentsAndDieWithThem) {
  View first;
  View second;
  View* child = first.AddChildView(std::make_unique<View>());
  View* grandchild = child->AddChildView(std::make_unique<View>());
  // Watches the lowest of the three levels, so a null tracker later proves that deletion went
  // through the child down to its own children.
  ViewTracker tracker(grandchild);
  // Adding to another parent moves the view.
  second.AddChildViewAt(first.RemoveChildViewT(child), 0);
  EXPECT_TRUE(first.children().empty());
  EXPECT_EQ(child->parent(), &second);
  EXPECT_TRUE(second.Contains(grandchild));
  EXPECT_EQ(second.GetIndexOf(child), 0u);
  // The child now belongs to the second parent, so the first one returns null and leaves it where
  // it is.
  EXPECT_EQ(first.RemoveChildViewT(child), nullptr);
  second.RemoveAllChildViews();
  EXPECT_EQ(tracker.view(), nullptr);

  // A view deleted directly leaves its parent first.
  View* doomed = first.AddChildView(std::make_unique<View>());
  // A sibling that stays: the count of 1 below shows that deleting the other view took out that
  // entry alone.
  first.AddChildView(std::make_unique<View>());
  delete doomed;
  EXPECT_EQ(first.children().size(), 1u);
}

TEST(ViewTest, ViewsOwnedByTheirClientAreLetGoNeverDeleted) {
  auto kept = std::make_unique<View>();
  kept->set_owned_by_client();
  View* grandchild = kept->AddChildView(std::make_unique<View>());
  // Two trackers tell apart the fate of the client's view and that of its child, which the view
  // owns in the ordinary way.
  ViewTracker kept_tracker(kept.get());
  ViewTracker grandchild_tracker(grandchild);
  {
    // The inner scope ends the parent's life while the client's view is still its child, which is
    // the third way of being let go after RemoveAllChildViews and RemoveChildView.
    auto parent = std::make_unique<View>();
    // The raw pointer overload leaves ownership with the unique_ptr outside; AddChildView would
    // take it over.
    parent->AddChildViewAt(kept.get(), 0);
    EXPECT_EQ(kept->parent(), parent.get());
    // Clearing the children lets the view go with its own subtree.
    parent->RemoveAllChildViews();
    EXPECT_EQ(kept->parent(), nullptr);
    EXPECT_EQ(kept_tracker.view(), kept.get());
    parent->AddChildViewAt(kept.get(), 0);
    // An ordinary child beside the client's view, so that RemoveChildView has to pick the right
    // one and leave one behind.
    parent->AddChildView(std::make_unique<View>());
    parent->RemoveChildView(kept.get());
    EXPECT_EQ(parent->children().size(), 1u);
    // Hung back in so that the parent's destructor meets both kinds of child at once: one to
    // delete and one to let go.
    parent->AddChildViewAt(kept.get(), 0);
  }
  // The parent's deletion let it go too.
  EXPECT_EQ(kept_tracker.view(), kept.get());
  EXPECT_EQ(kept->parent(), nullptr);
  EXPECT_EQ(grandchild_tracker.view(), grandchild);
  // Its own deletion leaves the tree and takes the owned children along.
  View other_parent;
  other_parent.AddChildViewAt(kept.get(), 0);
  // Only the client's own reset deletes the view. It must vanish from the parent's list, or the
  // parent would keep a dangling pointer.
  kept.reset();
  EXPECT_TRUE(other_parent.children().empty());
  EXPECT_EQ(grandchild_tracker.view(), nullptr);
}

TEST(ViewTest, CoordinatesAndHitTestsFollowTheTree) {
  View root;
  root.SetBounds(0, 0, 200, 200);
  View* panel = root.AddChildView(std::make_unique<View>());
  panel->SetBounds(10, 20, 100, 100);
  View* inner = panel->AddChildView(std::make_unique<View>());
  inner->SetBounds(5, 5, 10, 10);
  View* hidden = panel->AddChildView(std::make_unique<View>());
  // Covers the same area as the inner view, so a hit there has to pass over it because it is
  // hidden.
  hidden->SetBounds(5, 5, 10, 10);
  hidden->SetVisible(false);

  // Offsets add up along the parents: 10 + 5 = 15 across and 20 + 5 = 25 down, with the size
  // unchanged.
  EXPECT_EQ(inner->GetBoundsInRoot(), Rect(15, 25, 10, 10));
  Point point(1, 1);
  // The point is converted in place: 1 + 5 + 10 = 16 and 1 + 5 + 20 = 26. The call after it
  // subtracts the same offsets and must give back 1,1.
  View::ConvertPointToTarget(inner, &root, &point);
  EXPECT_EQ(point, Point(16, 26));
  View::ConvertPointToTarget(&root, inner, &point);
  EXPECT_EQ(point, Point(1, 1));

  // In root coordinates the inner view starts at 15,25 and is 10 by 10. Its last point is
  // therefore 24,34, while 25,35 lies just past the right and bottom edges and falls to the panel.
  // The point 5,5 lies outside the panel and stays with the root.
  struct Case {
    Point point;
    View* expected;
  } cases[] = {{Point(16, 26), inner},
               {Point(50, 50), panel},
               {Point(5, 5), &root},
               {Point(24, 34), inner},
               {Point(25, 35), panel}};
  for (const Case& c : cases)
    EXPECT_EQ(root.GetEventHandlerForPoint(c.point), c.expected)
        << c.point.ToString();

  // Each level indents by two spaces, and bounds are printed relative to the parent, so both
  // innermost views show 5,5.
  EXPECT_EQ(ViewsTestApi::DescribeViewTree(&root),
            "View 0,0 200x200\n"
            "  View 10,20 100x100\n"
            "    View 5,5 10x10\n"
            "    View 5,5 10x10 hidden\n");
}

TEST(ButtonTest, PressedByClickKeysTapAndCall) {
  int presses = 0;
  // The callback holds a bare pointer to the counter, which is safe to use here because the
  // counter is declared before the button and outlives it.
  Button button(BindRepeating([](int* count, const UiEvent&) { ++*count; },
                              Unretained(&presses)),
                u"OK");
  button.SetBounds(0, 0, 50, 20);
  const UiMouseEvent left_down(UiEventType::kMousePressed, Point(5, 5),
                               kEventFlagLeftMouseButton,
                               kEventFlagLeftMouseButton);
  // The rows share one button, so each has to finish what it starts: every mouse press is paired
  // with a release.
  struct Case {
    const char* name;
    std::function<void()> act;
    int expected_presses;
  } cases[] = {
      {"space",
       [&] {
         button.OnKeyPressed(
             UiKeyEvent(UiEventType::kKeyPressed, KeyboardCode::kSpace, 0));
       },
       1},
      {"return",
       [&] {
         button.OnKeyPressed(
             UiKeyEvent(UiEventType::kKeyPressed, KeyboardCode::kReturn, 0));
       },
       1},
      {"another key",
       [&] {
         button.OnKeyPressed(
             UiKeyEvent(UiEventType::kKeyPressed, KeyboardCode::kA, 0));
       },
       0},
      {"click released inside",
       [&] {
         button.OnMousePressed(left_down);
         button.OnMouseReleased(UiMouseEvent(UiEventType::kMouseReleased,
                                             Point(10, 10), 0,
                                             kEventFlagLeftMouseButton));
       },
       1},
      {"click released outside",
       [&] {
         button.OnMousePressed(left_down);
         // The button is 50 wide, so x = 60 is outside although y = 10 is within its height; the
         // press is dropped.
         button.OnMouseReleased(UiMouseEvent(UiEventType::kMouseReleased,
                                             Point(60, 10), 0,
                                             kEventFlagLeftMouseButton));
       },
       0},
      {"right click",
       [&] {
         button.OnMousePressed(UiMouseEvent(
             UiEventType::kMousePressed, Point(5, 5),
             kEventFlagRightMouseButton, kEventFlagRightMouseButton));
         button.OnMouseReleased(UiMouseEvent(UiEventType::kMouseReleased,
                                             Point(5, 5), 0,
                                             kEventFlagRightMouseButton));
       },
       0},
      {"tap",
       [&] {
         UiGestureEvent tap(UiEventType::kGestureTap, Point(1, 1), 0);
         button.OnGestureEvent(&tap);
         // The tap handler returns nothing, so the event itself carries the news that it was
         // consumed.
         EXPECT_TRUE(tap.handled());
       },
       1},
      {"activate", [&] { EXPECT_TRUE(button.Activate(nullptr)); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Zeroed for each row, so the expected number is that row's own and not a running total.
    presses = 0;
    c.act();
    EXPECT_EQ(presses, c.expected_presses);
    // Checked after the rows that press nothing too: a release outside must not leave the button
    // looking pressed.
    EXPECT_EQ(button.GetState(), Button::State::kNormal);
  }

  // A disabled button refuses both direct activation and the key, and reports false, so a caller
  // can tell that nothing was handled.
  button.SetEnabled(false);
  EXPECT_EQ(button.GetState(), Button::State::kDisabled);
  presses = 0;
  EXPECT_FALSE(button.Activate(nullptr));
  EXPECT_FALSE(button.OnKeyPressed(
      UiKeyEvent(UiEventType::kKeyPressed, KeyboardCode::kSpace, 0)));
  EXPECT_EQ(presses, 0);
}

TEST(ViewTest, TextAndImageViewsMeasureHeadlessly) {
  Label label(u"Hello");
  // Text is measured by counting characters at a fixed width, which gives the same size on any
  // machine: five letters on one line.
  EXPECT_EQ(label.GetPreferredSize(),
            Size(5 * Label::kCharacterWidth, Label::kLineHeight));
  Button button(Button::PressedCallback(), u"File");
  // Left and right insets add 4 + 4 = 8 to the width, top and bottom 2 + 2 = 4 to the height.
  button.SetInsets(Insets(2, 4, 2, 4));
  EXPECT_EQ(button.GetPreferredSize(),
            Size(4 * Label::kCharacterWidth + 8, Label::kLineHeight + 4));

  ImageView image;
  image.SetImageSize(Size(16, 16));
  EXPECT_EQ(image.GetPreferredSize(), Size(16, 16));
  image.SetBounds(0, 0, 40, 20);
  // Centred by default: (40 - 16) / 2 = 12 across and (20 - 16) / 2 = 2 down.
  EXPECT_EQ(image.GetImageBounds(), Rect(12, 2, 16, 16));
  // End alignment puts the image at 40 - 16 = 24 across, and start alignment at 0 down.
  image.SetHorizontalAlignment(LayoutAlignment::kEnd);
  image.SetVerticalAlignment(LayoutAlignment::kStart);
  EXPECT_EQ(image.GetImageBounds(), Rect(24, 0, 16, 16));
}

TEST(ViewTest, AccessibilityDataAndEventsAreRecorded) {
  // Constructing the delegate registers it, so it comes before the views whose events it is to
  // record.
  ViewsDelegate delegate;
  View root;
  FocusManager focus_manager(&root);
  Button* button = root.AddChildView(
      std::make_unique<Button>(Button::PressedCallback(), u"Save"));
  Label* label = root.AddChildView(std::make_unique<Label>(u"Name"));
  button->RequestFocus();
  label->SetText(u"Title");
  button->SetAccessibleName(u"Save file");
  // Disabling comes last, while the button has focus: the data read below must show it disabled
  // and no longer focused, and the record gains a single state change.
  button->SetEnabled(false);

  AxNodeData data;
  button->GetAccessibleNodeData(&data);
  EXPECT_EQ(data.role, AxRole::kButton);
  EXPECT_EQ(data.name, u"Save file");
  EXPECT_TRUE(data.HasState(kAxStateFocusable));
  EXPECT_TRUE(data.HasState(kAxStateDisabled));
  EXPECT_FALSE(data.HasState(kAxStateFocused));

  std::vector<std::string> events;
  for (const AxEventRecord& record : delegate.accessibility_events()) {
    // The event is written as its enum number, so renumbering AxEvent changes the strings expected
    // below.
    events.push_back(record.class_name + " " +
                     std::to_string(static_cast<int>(record.event)));
  }
  EXPECT_EQ(events, (std::vector<std::string>{
                        "Button 1",     // focus
                        "Label 3",      // name changed
                        "Button 3",     // name changed
                        "Button 5"}));  // state changed (disabled)
}

// The themes outlive a single test, so the destructor resets both of them; it runs even when an
// assertion has ended the test early.
class ThemeTest : public testing::Test {
 protected:
  ~ThemeTest() override {
    GetNativeThemeInstance()->ResetForTesting();
    EngineNativeTheme::GetInstanceForWeb()->ResetForTesting();
  }
};

TEST_F(ThemeTest, DarkAnswerFollowsSourceSystemAndForcedColors) {
  using Source = EngineNativeTheme::ThemeSource;
  using HighContrast = EngineNativeTheme::PlatformHighContrastColorScheme;
  // The first four fields are set on the theme, the last three are expected back. A forced source
  // beats the system's setting, and forced colours beat both: the fifth row asks for dark in every
  // way, yet the dark answer is false and the scheme is kForcedColors.
  struct Case {
    Source source;
    bool system_dark;
    bool forced;
    bool high_contrast_dark;
    bool dark;
    HighContrast high_contrast;
    ColorProvider::Scheme scheme;
  } cases[] = {
      {Source::kSystem, false, false, false, false, HighContrast::kNone,
       ColorProvider::Scheme::kLight},
      {Source::kSystem, true, false, false, true, HighContrast::kNone,
       ColorProvider::Scheme::kDark},
      {Source::kForceDark, false, false, false, true, HighContrast::kNone,
       ColorProvider::Scheme::kDark},
      {Source::kForceLight, true, false, false, false, HighContrast::kNone,
       ColorProvider::Scheme::kLight},
      {Source::kForceDark, true, true, true, false, HighContrast::kDark,
       ColorProvider::Scheme::kForcedColors},
      {Source::kSystem, true, true, false, false, HighContrast::kLight,
       ColorProvider::Scheme::kForcedColors},
  };
  EngineNativeTheme* theme = GetNativeThemeInstance();
  // Each row sets all the inputs, so nothing carries over from the row before.
  for (const Case& c : cases) {
    theme->set_theme_source(c.source);
    theme->set_system_dark_mode(c.system_dark);
    theme->SetForcedColors(c.forced, c.high_contrast_dark);
    EXPECT_EQ(theme->ShouldUseDarkColors(), c.dark);
    EXPECT_EQ(theme->InForcedColorsMode(), c.forced);
    EXPECT_EQ(theme->GetPlatformHighContrastColorScheme(), c.high_contrast);
    EXPECT_EQ(ColorProvider::ForTheme(*theme).scheme(), c.scheme);
  }
  // The web theme is a separate instance with its own source.
  EXPECT_NE(EngineNativeTheme::GetInstanceForWeb(), theme);
  EXPECT_EQ(EngineNativeTheme::GetInstanceForWeb()->theme_source(),
            Source::kSystem);
}

// Writes its own name into a log shared with other observers, which shows the order between them.
// The log is not owned and must outlive the observer's last notification.
class RecordingThemeObserver : public ThemeChangeObserver {
 public:
  RecordingThemeObserver(std::string name, std::vector<std::string>* log)
      : name_(std::move(name)), log_(log) {}
  void HandleThemeUpdated(EngineNativeTheme* theme) override {
    log_->push_back(name_);
  }

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

TEST_F(ThemeTest, ObserversHearUpdatesInOrderOnTheirThemeOnly) {
  std::vector<std::string> log;
  RecordingThemeObserver first("first", &log);
  RecordingThemeObserver second("second", &log);
  EngineNativeTheme* theme = GetNativeThemeInstance();
  theme->AddObserver(&first);
  theme->AddObserver(&second);
  theme->NotifyOnNativeThemeUpdated();
  // Nobody observes the web theme here, so this update must add nothing to the log.
  EngineNativeTheme::GetInstanceForWeb()->NotifyOnNativeThemeUpdated();
  theme->RemoveObserver(&first);
  theme->NotifyOnNativeThemeUpdated();
  // The theme outlives these local observers, so each is removed before it goes out of scope.
  theme->RemoveObserver(&second);
  EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "second"}));
}

TEST(ColorProviderTest, EveryIdHasAnOwnCssNameThatMapsBack) {
  // Counts through the enum's integers, which relies on the ids running from 0 to kMaxValue
  // without gaps.
  for (int i = 0; i <= static_cast<int>(ColorId::kMaxValue); ++i) {
    auto id = static_cast<ColorId>(i);
    std::string_view name = ColorProvider::GetCssVariableName(id);
    ASSERT_TRUE(name.starts_with("--color-")) << i;
    // The round trip also proves the names distinct: two ids sharing a name could not both be
    // found from it.
    EXPECT_EQ(ColorProvider::ColorIdFromCssVariableName(name), id);
  }
  EXPECT_EQ(ColorProvider::ColorIdFromCssVariableName("--color-nothing"),
            std::nullopt);
  // A number beyond the last id gives an empty name, just as an unknown name gives no id.
  EXPECT_EQ(ColorProvider::GetCssVariableName(static_cast<ColorId>(999)), "");
  EXPECT_NE(ColorProvider(ColorProvider::Scheme::kLight)
                .GetColor(ColorId::kWindowBackground),
            ColorProvider(ColorProvider::Scheme::kDark)
                .GetColor(ColorId::kWindowBackground));
}

}  // namespace
}  // namespace engine
