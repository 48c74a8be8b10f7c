// The desktop window host under a views window, driven through the window
// table: the dark title bar at creation and on theme changes, the insets of
// maximized frameless windows, the frameless window menu and the draggable
// regions it suspends, screen-capture exclusion, the transparency and
// title-bar-overlay answers, and the system backdrops.
#include <memory>
#include <string>
#include <vector>

#include "browser/ui/embedder_views_delegate.h"
#include "browser/ui/shell_window_views.h"
#include "browser/win/dark_title_bar.h"
#include "browser/win/shell_desktop_window_tree_host.h"
#include "engine/base/json_reader.h"
#include "engine/base/test/task_environment.h"
#include "engine/os/os_app_bars.h"
#include "engine/os/os_dwm_attributes.h"
#include "engine/os/os_input_simulator.h"
#include "engine/os/os_user_actions.h"
#include "engine/os/os_window_table.h"
#include "engine/views/engine_native_theme.h"
#include "engine/views/engine_screen.h"
#include "engine/views/toolkit_state.h"
#include "engine/views/widget.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using Dict = engine::GenericValue::Dict;
using engine::EngineNativeTheme;

// Parses the creation options that a test writes as JSON. A text that does not parse, or is not a
// dictionary, fails the test but still gives back an empty Dict, so the caller goes on with a
// default window. The check is an EXPECT because gtest's ASSERT macros only work in functions that
// return void.
Dict Options(std::string_view json) {
  std::optional<engine::GenericValue> value = engine::JSONReader::Read(json);
  EXPECT_TRUE(value && value->is_dict()) << json;
  // Tested again because EXPECT_TRUE does not stop the function, and the dereference below needs a
  // value.
  if (!value || !value->is_dict())
    return Dict();
  return std::move(*value).TakeDict();
}

// Counts context-menu notifications and, when told to, prevents them. The answer is or-ed into
// `prevent`, so this observer can never undo another observer's refusal.
class ContextMenuRecorder : public ShellWindowObserver {
 public:
  void OnSystemContextMenu(int x, int y, bool* prevent) override {
    ++menus;
    *prevent |= prevent_menu;
  }
  int menus = 0;
  bool prevent_menu = false;
};

// The page's draggable region: the top 30 DIPs.
class TopStripRegion : public DraggableRegionProvider {
 public:
  // Takes window coordinates, not screen ones. For a window at (100, 100), the screen point (250,
  // 110) arrives as (150, 10) and is caption, while y = 30 is already outside the strip.
  int NonClientHitTest(const engine::Point& point) override {
    return point.y() < 30 ? engine::HTCAPTION : engine::HTNOWHERE;
  }
};

// Each test gets a window table of its own, but the native theme and the draggable-region
// suspension live outside the fixture, so TearDown() has to put them back. Tests choose the
// desktop version and theme first and then call MakeWindow(), because part of what they check is
// decided while the window is created.
class DesktopHostTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The windows go before the shared state is reset, so no window of this test is alive when the
    // theme changes back.
    windows_.clear();
    // The native theme outlives the test.
    EngineNativeTheme* theme = EngineNativeTheme::GetInstanceForNativeUi();
    theme->set_system_dark_mode(false);
    theme->set_preferred_contrast(
        EngineNativeTheme::PreferredContrast::kNoPreference);
    // A menu test that stops between suspending and releasing would otherwise leave the regions
    // suspended for the tests after it.
    SetDraggableRegionSuspended(false);
  }

  // A window at (100, 100) of 400 x 300, shown unless the options say not.
  ShellWindowViews* MakeWindow(std::string_view json = "{}") {
    // The same options are used twice: the constructor reads those it needs, and InitFromOptions()
    // applies the rest. The bounds are set in between because InitFromOptions() shows the window
    // as its last step, so it first appears at its final place. The fixture keeps ownership; the
    // returned pointer stays good when `windows_` grows, since only the unique_ptr moves.
    Dict options = Options(json);
    auto window = std::make_unique<ShellWindowViews>(options, nullptr);
    window->SetBounds(engine::Rect(100, 100, 400, 300), false);
    window->InitFromOptions(options);
    windows_.push_back(std::move(window));
    return windows_.back().get();
  }

  // Reads a desktop-window-manager attribute back from the table. No value means the attribute was
  // never set on the window, which the tests tell apart from an attribute set to 0.
  std::optional<uint32_t> Attribute(ShellWindowViews* window,
                                    uint32_t attribute) {
    auto attributes = table_.dwm().AttributesOf(window->GetPlatformHandle());
    auto it = attributes.find(attribute);
    if (it == attributes.end())
      return std::nullopt;
    return it->second;
  }

  uint32_t Affinity(ShellWindowViews* window) {
    // Starts from a value that is no expected affinity, so a query that writes nothing cannot pass
    // for WDA_NONE.
    uint32_t affinity = 0xBAD;
    EXPECT_TRUE(
        table_.GetDisplayAffinity(window->GetPlatformHandle(), &affinity));
    return affinity;
  }

  // The order of these members matters, as they are destroyed in reverse. The table comes before
  // the input simulator and the user actions, which keep its address, and the windows come last so
  // that they go first, while everything they run on still exists.
  engine::test::TaskEnvironment task_environment_;
  engine::OsWindowTable table_;
  engine::EngineScreen screen_;
  engine::ToolkitState toolkit_state_;
  engine::OsInputSimulator input_{&table_};
  engine::OsUserActions actions_{&table_};
  std::vector<std::unique_ptr<ShellWindowViews>> windows_;
};

// Covers the attribute's value at creation and whether the host listens to the theme. Windows of
// earlier cases stay open while later cases change version and theme; only the newest window is
// checked each time.
TEST_F(DesktopHostTest, DarkTitleBarAtCreationFollowsTheTheme) {
  EngineNativeTheme* theme = EngineNativeTheme::GetInstanceForNativeUi();
  struct Case {
    int version;
    bool dark;
    bool more_contrast;
    std::optional<uint32_t> attribute;
  } const cases[] = {
      {engine::kOsVersion11_23H2, false, false, 0u},
      {engine::kOsVersion11_23H2, true, false, 1u},
      // High contrast draws over a light frame.
      {engine::kOsVersion11_23H2, true, true, 0u},
      // The first release with the attribute, and the one before it.
      {engine::kOsVersion10_1809, true, false, 1u},
      {engine::kOsVersion10_1607, true, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.version << " dark=" << c.dark
                                    << " contrast=" << c.more_contrast);
    table_.system_info().set_version_level(c.version);
    theme->set_system_dark_mode(c.dark);
    theme->set_preferred_contrast(
        c.more_contrast ? EngineNativeTheme::PreferredContrast::kMore
                        : EngineNativeTheme::PreferredContrast::kNoPreference);
    ShellWindowViews* window = MakeWindow();
    EXPECT_EQ(Attribute(window, engine::DWMWA_USE_IMMERSIVE_DARK_MODE),
              c.attribute);
    // Observing goes with having the attribute, not with being dark: a light window (0) observes
    // too, so that it can turn dark later, while a window on 1607 has no attribute and does not
    // observe.
    EXPECT_EQ(theme->HasObserver(window->desktop_host()),
              c.attribute.has_value());
  }
  // Destroying the windows stops the observing.
  std::vector<ShellDesktopWindowTreeHost*> hosts;
  // The host pointers are collected while the windows are open. After the close they are only
  // looked up in the theme's observer list and never dereferenced here, so it does not matter
  // whether the hosts still exist.
  for (auto& window : windows_)
    hosts.push_back(window->desktop_host());
  for (auto& window : windows_)
    window->CloseNow();
  task_environment_.RunUntilIdle();
  for (ShellDesktopWindowTreeHost* host : hosts)
    EXPECT_FALSE(theme->HasObserver(host));
}

// Runs the same light-to-dark change on both sides of the version limit. Both desktops get the new
// attribute; only the older one also needs a WM_NCACTIVATE message to have its frame painted
// again.
TEST_F(DesktopHostTest, ThemeChangeRepaintsTheFrameOnOlderDesktops) {
  EngineNativeTheme* theme = EngineNativeTheme::GetInstanceForNativeUi();
  for (int version : {engine::kOsVersion10_21H2, engine::kOsVersion11}) {
    SCOPED_TRACE(version);
    table_.system_info().set_version_level(version);
    theme->set_system_dark_mode(false);
    ShellWindowViews* window = MakeWindow();
    // The expected message parameter of 0 below holds for an active window, so the test stops here
    // if the window has no focus.
    ASSERT_TRUE(window->IsFocused());
    const engine::OsWindowHandle handle = window->GetPlatformHandle();
    ShellDesktopWindowTreeHost* host = window->desktop_host();
    EXPECT_TRUE(host->frame_painted_active());
    const int paints = host->frame_paint_count();

    table_.SetMessageLogEnabled(true);
    // Empties the log, so that what is taken later comes from the theme change alone.
    table_.TakeMessageLog();
    theme->set_system_dark_mode(true);
    // Changing the mode does not reach the windows by itself; this call tells the theme's
    // observers.
    theme->NotifyOnNativeThemeUpdated();
    EXPECT_EQ(Attribute(window, engine::DWMWA_USE_IMMERSIVE_DARK_MODE), 1u);
    std::vector<engine::OsWParam> nc_activates;
    for (const engine::OsLoggedMessage& logged : table_.TakeMessageLog()) {
      if (logged.window == handle && logged.message == engine::WM_NCACTIVATE)
        nc_activates.push_back(logged.wparam);
    }
    table_.SetMessageLogEnabled(false);
    if (version <= engine::kOsVersion10_21H2) {
      // The active window is sent 0, and its frame is painted inactive
      // while the exchange lasts.
      EXPECT_EQ(nc_activates, std::vector<engine::OsWParam>{0});
      EXPECT_EQ(host->frame_paint_count(), paints + 1);
      // This reports how the last paint was done, so it stays false after the exchange, whereas
      // ShouldPaintAsActive() below answers for the present moment.
      EXPECT_FALSE(host->frame_painted_active());
    } else {
      EXPECT_TRUE(nc_activates.empty());
      EXPECT_EQ(host->frame_paint_count(), paints);
    }
    // Outside the exchange the frame is painted as the window is.
    EXPECT_TRUE(host->ShouldPaintAsActive());
    // Closed before the next version's turn, so that the next theme notification does not reach
    // this window as well.
    window->CloseNow();
    task_environment_.RunUntilIdle();
  }
}

TEST_F(DesktopHostTest, ColourSchemeSettingChangeReappliesTheDarkFrame) {
  EngineNativeTheme* theme = EngineNativeTheme::GetInstanceForNativeUi();
  ShellWindowViews* window = MakeWindow();
  ASSERT_EQ(Attribute(window, engine::DWMWA_USE_IMMERSIVE_DARK_MODE), 0u);
  theme->set_system_dark_mode(true);
  // Another setting, a longer text and no text leave the frame alone.
  actions_.SettingChange(u"ImmersiveColorSetting");
  actions_.SettingChange(std::nullopt);
  actions_.SettingChange(u"WindowMetrics");
  // Still 0 although the theme is already dark, so neither the setter nor these three messages
  // reapplied the frame. The text has to match in full: "ImmersiveColorSetting" begins with
  // "ImmersiveColorSet", and a prefix comparison would fail here.
  EXPECT_EQ(Attribute(window, engine::DWMWA_USE_IMMERSIVE_DARK_MODE), 0u);
  // The theme's observers are not notified in this test, so the setting message alone brings the
  // attribute from 0 to 1.
  actions_.SettingChange(u"ImmersiveColorSet");
  EXPECT_EQ(Attribute(window, engine::DWMWA_USE_IMMERSIVE_DARK_MODE), 1u);
}

// A maximized window without the desktop's frame supplies its own insets; a framed or unmaximized
// one answers false and leaves them to the default handling. A hidden title bar counts as
// frameless here.
TEST_F(DesktopHostTest, MaximizedFramelessWindowsCoverTheFrame) {
  // Frame thickness: the sizing frame plus the padded border.
  const int frame = table_.GetSystemMetric(engine::SM_CXSIZEFRAME) +
                    table_.GetSystemMetric(engine::SM_CXPADDEDBORDER);
  // With a frame of 0 the client insets would equal the empty ones, and the comparison below would
  // prove nothing.
  ASSERT_GT(frame, 0);
  struct Case {
    const char* options;
    bool maximized;
    bool answers;
  } const cases[] = {
      {R"({"frame": false})", true, true},
      {R"({"frame": false})", false, false},
      {R"({"titleBarStyle": "hidden"})", true, true},
      {"{}", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.options << " max=" << c.maximized);
    ShellWindowViews* window = MakeWindow(c.options);
    if (c.maximized)
      window->Maximize();
    ASSERT_EQ(window->IsMaximized(), c.maximized);
    ShellDesktopWindowTreeHost* host = window->desktop_host();
    // Negative insets are no valid answer, so the zero expected for `dwm` must really have been
    // written by the host.
    engine::Insets dwm(-1), client(-1);
    EXPECT_EQ(host->GetDwmFrameInsetsInPixels(&dwm), c.answers);
    EXPECT_EQ(host->GetClientAreaInsets(&client, 0), c.answers);
    if (c.answers) {
      EXPECT_EQ(dwm, engine::Insets());
      EXPECT_EQ(client, engine::Insets(frame));
      // Maximizing took the frame out of the client area.
      EXPECT_EQ(table_.dwm().GetFrameExtension(window->GetPlatformHandle()),
                engine::OsMargins());
    }
  }
}

// The question about auto-hiding bars is answered later, by a task, so the client area is checked
// before and after the tasks run. One pixel is left free at an edge that has, or may have, such a
// bar. For example, with a frame of 8 and a maximized height of 1000, the client height is 983 at
// first (1000 - 16 - 1) and 984 once no bar was found.
TEST_F(DesktopHostTest, MaximizedFramelessWindowsLeaveAutohidingBarsReachable) {
  EmbedderViewsDelegate delegate;
  engine::OsWindowClass taskbar_class;
  taskbar_class.name = engine::kOsTaskbarWindowClass;
  ASSERT_NE(table_.RegisterClass(taskbar_class), 0);
  ShellWindowViews* window = MakeWindow(R"({"frame": false})");
  const engine::OsWindowHandle handle = window->GetPlatformHandle();
  window->Maximize();
  const engine::Rect maximized = table_.GetWindowRect(handle);
  const int frame = table_.GetSystemMetric(engine::SM_CXSIZEFRAME) +
                    table_.GetSystemMetric(engine::SM_CXPADDEDBORDER);
  // Until the shell was asked, the bottom edge is kept free.
  EXPECT_EQ(table_.GetClientRectInScreen(handle),
            engine::Rect(maximized.x() + frame, maximized.y() + frame,
                         maximized.width() - 2 * frame,
                         maximized.height() - 2 * frame - 1));
  // The shell has none: the frame is recomputed to the full area.
  task_environment_.RunUntilIdle();
  EXPECT_EQ(table_.GetClientRectInScreen(handle).height(),
            maximized.height() - 2 * frame);

  // An auto-hiding taskbar at the top: the next look keeps that edge free.
  engine::OsCreateParams bar;
  bar.class_name = engine::kOsTaskbarWindowClass;
  bar.style = engine::WS_POPUP | engine::WS_VISIBLE;
  bar.bounds = engine::Rect(0, 0, 1920, 40);
  ASSERT_TRUE(table_.Create(bar));
  table_.app_bars().SetTaskbarEdge(engine::ABE_TOP);
  table_.app_bars().SetTaskbarState(engine::ABS_AUTOHIDE);
  // Has the client area computed again, which starts a new look at the bars. The result arrives
  // with the tasks run on the next line.
  window->desktop_host()->FrameTypeChanged();
  task_environment_.RunUntilIdle();
  // The free pixel has moved from the bottom to the top: y is one larger, and the height is again
  // one less than the full area.
  EXPECT_EQ(table_.GetClientRectInScreen(handle),
            engine::Rect(maximized.x() + frame, maximized.y() + frame + 1,
                         maximized.width() - 2 * frame,
                         maximized.height() - 2 * frame - 1));
  // `delegate` is a local and ends with this function, before TearDown() runs, so the windows must
  // go now.
  windows_.clear();
}

// Three right clicks at the same point: one nobody prevents, one that is prevented and suspends
// the regions, and one whose release ends the suspension.
TEST_F(DesktopHostTest, FramelessWindowMenuSuspendsDraggableRegions) {
  TopStripRegion region;
  ContextMenuRecorder recorder;
  ShellWindowViews* window = MakeWindow(R"({"frame": false})");
  window->AddObserver(&recorder);
  window->AddDraggableRegionProvider(&region);
  const engine::Point strip(250, 110);  // screen pixels, in the region
  const engine::Point strip_in_window(150, 10);
  ASSERT_EQ(window->NonClientHitTest(strip_in_window), engine::HTCAPTION);

  // Nobody prevents: the desktop's own menu handling goes on.
  input_.Click(engine::OsMouseButton::kRight, strip);
  EXPECT_EQ(recorder.menus, 1);
  EXPECT_FALSE(IsDraggableRegionSuspended());

  // Prevented: the region stops being the caption ...
  recorder.prevent_menu = true;
  input_.Click(engine::OsMouseButton::kRight, strip);
  EXPECT_EQ(recorder.menus, 2);
  EXPECT_TRUE(IsDraggableRegionSuspended());
  EXPECT_EQ(window->NonClientHitTest(strip_in_window), engine::HTNOWHERE);

  // ... until the right button is released over the window again.
  input_.Click(engine::OsMouseButton::kRight, strip);
  // `prevent_menu` is still true at this point, so the region does not come back because a menu
  // was let through.
  EXPECT_FALSE(IsDraggableRegionSuspended());
  EXPECT_EQ(window->NonClientHitTest(strip_in_window), engine::HTCAPTION);
  // The window owns neither object and lives until TearDown(), while both are locals of this test,
  // so they have to be taken off its lists first.
  window->RemoveDraggableRegionProvider(&region);
  window->RemoveObserver(&recorder);
}

TEST_F(DesktopHostTest, FramedWindowMenuComesFromTheMessageHookOnly) {
  ContextMenuRecorder recorder;
  recorder.prevent_menu = true;
  ShellWindowViews* window = MakeWindow();
  window->AddObserver(&recorder);
  const engine::Rect bounds = table_.GetWindowRect(window->GetPlatformHandle());
  input_.Click(engine::OsMouseButton::kRight,
               engine::Point(bounds.x() + 150, bounds.y() + 10));
  // One notification for one click: the framed window does not report the menu a second time, and
  // preventing it suspends nothing, unlike in the frameless case.
  EXPECT_EQ(recorder.menus, 1);
  EXPECT_FALSE(IsDraggableRegionSuspended());
  window->RemoveObserver(&recorder);
}

TEST_F(DesktopHostTest, ContentProtectionReachesCaptureWhenShown) {
  ShellWindowViews* hidden = MakeWindow(R"({"show": false})");
  hidden->SetContentProtection(true);
  EXPECT_TRUE(hidden->IsContentProtected());
  // The request is only remembered while the window is hidden; Show() then passes it on to the
  // desktop.
  EXPECT_EQ(Affinity(hidden), engine::WDA_NONE);
  hidden->Show();
  EXPECT_EQ(Affinity(hidden), engine::WDA_EXCLUDEFROMCAPTURE);
  // A visible window changes at once.
  hidden->SetContentProtection(false);
  EXPECT_FALSE(hidden->IsContentProtected());
  EXPECT_EQ(Affinity(hidden), engine::WDA_NONE);

  // A desktop without exclusion keeps the window capturable.
  table_.system_info().set_version_level(engine::kOsVersion10_1809);
  ShellWindowViews* old = MakeWindow();
  old->SetContentProtection(true);
  // This window is visible, so the unchanged affinity comes from the desktop version and not from
  // waiting for Show().
  EXPECT_EQ(Affinity(old), engine::WDA_NONE);
}

// The two transparency answers differ. Reduced opacity makes the window transparent but keeps its
// contents opaque, while the transparent option and a backdrop material affect both.
TEST_F(DesktopHostTest, TransparencyAndOverlayAnswers) {
  struct Case {
    const char* options;
    bool window_transparent;
    bool contents_transparent;
    int overlay_height;
  } const cases[] = {
      {"{}", false, false, 0},
      {R"({"opacity": 0.5})", true, false, 0},
      {R"({"transparent": true, "frame": false})", true, true, 0},
      {R"({"backgroundMaterial": "mica"})", true, true, 0},
      {R"({"titleBarStyle": "hidden", "titleBarOverlay": {"height": 40}})",
       false, false, 40},
      // An overlay needs the hidden title bar.
      {R"({"titleBarOverlay": {"height": 40}})", false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    ShellDesktopWindowTreeHost* host = MakeWindow(c.options)->desktop_host();
    EXPECT_EQ(host->ShouldWindowBeTransparent(), c.window_transparent);
    EXPECT_EQ(host->ShouldWindowContentsBeTransparent(),
              c.contents_transparent);
    EXPECT_EQ(host->GetTitlebarOverlayHeight(), c.overlay_height);
  }
  ShellDesktopWindowTreeHost* forced = MakeWindow()->desktop_host();
  // Forcing gives the opposite mix to the opacity case: transparent contents in a window that is
  // not itself transparent.
  forced->SetForceTransparent();
  EXPECT_TRUE(forced->ShouldWindowContentsBeTransparent());
  EXPECT_FALSE(forced->ShouldWindowBeTransparent());
}

// Names are matched exactly, including case, and an unknown one such as "glass" becomes kAuto
// rather than kNone. The second part checks what each material sets on a real window.
TEST_F(DesktopHostTest, BackgroundMaterials) {
  struct Parse {
    const char* name;
    BackgroundMaterial material;
  } const names[] = {
      {"none", BackgroundMaterial::kNone},
      {"mica", BackgroundMaterial::kMica},
      {"acrylic", BackgroundMaterial::kAcrylic},
      {"tabbed", BackgroundMaterial::kTabbed},
      {"Mica", BackgroundMaterial::kAuto},
      {"", BackgroundMaterial::kAuto},
      {"glass", BackgroundMaterial::kAuto},
  };
  for (const Parse& p : names)
    EXPECT_EQ(ParseBackgroundMaterial(p.name), p.material) << p.name;

  struct Case {
    const char* options;
    int version;
    // No value means the attribute is not set at all. "none" is different: on a desktop with
    // backdrops it is written explicitly, as 1.
    std::optional<uint32_t> backdrop;
    // The caption colour is removed only when a frameless window has a real material. With a
    // frame, or with "none", it is the default colour.
    std::optional<uint32_t> caption;
  } const cases[] = {
      {R"({"backgroundMaterial": "acrylic", "frame": false})",
       engine::kOsVersion11_22H2, 3u, engine::DWMWA_COLOR_NONE},
      {R"({"backgroundMaterial": "acrylic"})", engine::kOsVersion11_22H2, 3u,
       engine::DWMWA_COLOR_DEFAULT},
      {R"({"backgroundMaterial": "none", "frame": false})",
       engine::kOsVersion11_22H2, 1u, engine::DWMWA_COLOR_DEFAULT},
      // The first release of 11 has no backdrops.
      {R"({"backgroundMaterial": "mica"})", engine::kOsVersion11, std::nullopt,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    // Set before MakeWindow(), because the material is applied during creation and depends on the
    // version.
    table_.system_info().set_version_level(c.version);
    ShellWindowViews* window = MakeWindow(c.options);
    EXPECT_EQ(Attribute(window, engine::DWMWA_SYSTEMBACKDROP_TYPE), c.backdrop);
    EXPECT_EQ(Attribute(window, engine::DWMWA_CAPTION_COLOR), c.caption);
  }
}

}  // namespace
}  // namespace vornelle
