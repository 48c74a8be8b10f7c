// The views window over the engine's window table: construction from
// options, and the message hook driven by what a user does (activation,
// moving, resizing within constraints, minimise/maximise/restore, closing,
// session end, the system menu, the context menu, app commands and the
// colour-scheme setting change).
#include "browser/ui/shell_window_views.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "browser/ui/caption_frame_view.h"
#include "browser/ui/frameless_frame_view.h"
#include "browser/ui/window_list.h"
#include "engine/base/bind.h"
#include "engine/base/json_reader.h"
#include "engine/base/scoped_temp_dir.h"
#include "engine/base/test/task_environment.h"
#include "engine/os/os_dwm_attributes.h"
#include "engine/os/os_input_simulator.h"
#include "engine/os/os_registry.h"
#include "engine/os/os_taskbar.h"
#include "engine/os/os_user_actions.h"
#include "engine/os/os_window_table.h"
#include "engine/views/accessibility_state.h"
#include "engine/views/engine_screen.h"
#include "engine/views/toolkit_state.h"
#include "engine/views/views_test_api.h"
#include "engine/views/widget.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using Dict = engine::GenericValue::Dict;

// Reads an options text into a dictionary. A text that is no JSON dictionary fails the test but
// still gives back an empty dictionary, so the caller goes on with default options. EXPECT is used
// because ASSERT cannot leave a function that returns a value.
Dict Options(std::string_view json) {
  std::optional<engine::GenericValue> value = engine::JSONReader::Read(json);
  EXPECT_TRUE(value && value->is_dict()) << json;
  // EXPECT_TRUE does not stop the function, so the same condition is tested again before the
  // optional is dereferenced.
  if (!value || !value->is_dict())
    return Dict();
  return std::move(*value).TakeDict();
}

// Logs the notifications a test looks at; prevents where told.
class Recorder : public ShellWindowObserver {
 public:
  // Moving the log out leaves log_ empty, so each call gives only what was logged since the last
  // one. Calling it and dropping the result clears the log.
  std::vector<std::string> Take() { return std::move(log_); }

  // The answer is ORed into *prevent, here and in the other handlers that can refuse, so a refusal
  // already given by another observer is kept.
  void OnCloseButtonClicked(bool* prevent) override {
    log_.push_back("close-button");
    *prevent |= prevent_close;
  }
  void OnWindowClosed() override { log_.push_back("closed"); }
  void OnWindowEndSessionQuery(const std::vector<std::string>& reasons,
                               bool* prevent) override {
    log_.push_back("query-end-session " + Join(reasons));
    *prevent |= prevent_end_session;
  }
  void OnWindowEndSession(const std::vector<std::string>& reasons) override {
    log_.push_back("end-session " + Join(reasons));
  }
  void OnWindowBlur() override { log_.push_back("blur"); }
  void OnWindowFocus() override { log_.push_back("focus"); }
  void OnWindowMaximize() override { log_.push_back("maximize"); }
  void OnWindowUnmaximize() override { log_.push_back("unmaximize"); }
  void OnWindowMinimize() override { log_.push_back("minimize"); }
  void OnWindowRestore() override { log_.push_back("restore"); }
  void OnWindowWillResize(const engine::Rect& bounds,
                          ResizeEdge edge,
                          bool* prevent) override {
    // A drag can ask many times, so a run of will-resize entries is logged once, with the edge of
    // the first. rfind with position 0 tests only the start of the entry, whatever edge number
    // follows. Another entry in between, such as "resized", starts a new run.
    if (log_.empty() || log_.back().rfind("will-resize", 0) != 0)
      log_.push_back("will-resize " + std::to_string(static_cast<int>(edge)));
    *prevent |= prevent_resize;
  }
  void OnWindowResized() override { log_.push_back("resized"); }
  void OnWindowWillMove(const engine::Rect& bounds, bool* prevent) override {
    // Joined into one entry per run, as for will-resize, so the expected logs do not depend on how
    // many steps a drag takes.
    if (log_.empty() || log_.back() != "will-move")
      log_.push_back("will-move");
    *prevent |= prevent_move;
  }
  void OnWindowMoved() override { log_.push_back("moved"); }
  void OnSystemContextMenu(int x, int y, bool* prevent) override {
    log_.push_back("context-menu " + std::to_string(x) + "," +
                   std::to_string(y));
    *prevent |= prevent_context_menu;
  }
  void OnExecuteAppCommand(const std::string& name) override {
    log_.push_back("app-command " + name);
  }

  // The flags stay set until a test clears them, and one recorder serves all windows of a test. A
  // test that goes on after a refusal has to reset its flag.
  bool prevent_close = false;
  bool prevent_end_session = false;
  bool prevent_resize = false;
  bool prevent_move = false;
  bool prevent_context_menu = false;

 private:
  // Gives "[close-app,logoff]" for two parts and "[]" for none. The text starts with the bracket,
  // so a size above 1 means that a part is already there and a comma is due.
  static std::string Join(const std::vector<std::string>& parts) {
    std::string joined = "[";
    for (const std::string& part : parts)
      joined += (joined.size() > 1 ? "," : "") + part;
    return joined + "]";
  }

  std::vector<std::string> log_;
};

// The log less focus and blur, which showing, minimising and closing bring.
std::vector<std::string> WithoutActivation(std::vector<std::string> log) {
  std::erase_if(log, [](const std::string& entry) {
    return entry == "focus" || entry == "blur";
  });
  return log;
}

// Fixture with its own window table, registry and user simulator. MakeWindow builds the windows
// and keeps them, one recorder listens to all of them, and actions_ plays the user against table_.
// The order of the members matters: actions_ takes the address of table_, and the windows use the
// table, the registry and the recorder, so windows_ comes last and is destroyed first.
class ShellWindowViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running without a registry. The file lies in a
    // directory made for this test, so values written by one test do not reach the next.
    ASSERT_TRUE(temp_dir_.CreateUniqueTempDir());
    registry_ = std::make_unique<engine::OsRegistry>(
        temp_dir_.GetPath().Append("registry.json"));
  }
  void TearDown() override {
    // The recorder is taken off first, so that destroying the windows logs nothing. Windows that
    // no longer have it are passed over. The windows are then destroyed while the table and the
    // registry still exist.
    for (auto& window : windows_) {
      if (window->HasObserver(&recorder_))
        window->RemoveObserver(&recorder_);
    }
    windows_.clear();
  }

  // A shown window at (100, 100) of 400 x 300 with the recorder attached.
  ShellWindowViews* MakeWindow(std::string_view json = "{}") {
    // The recorder is attached before the bounds and options are applied, and what that logs is
    // dropped at the end, so a test starts with an empty log. The returned pointer stays good
    // until TearDown: windows_ holds unique_ptrs, so its growth moves the pointers and not the
    // windows.
    Dict options = Options(json);
    auto window =
        std::make_unique<ShellWindowViews>(options, nullptr, registry_.get());
    window->AddObserver(&recorder_);
    // Only "x" decides. Options without it get the fixed rectangle, even when they name a width or
    // a height, so the tests that check sizes from options build their windows directly.
    if (!options.contains("x"))
      window->SetBounds(engine::Rect(100, 100, 400, 300), false);
    window->InitFromOptions(options);
    windows_.push_back(std::move(window));
    recorder_.Take();
    return windows_.back().get();
  }

  // Writes the two values the title-bar colour is read from, without telling the windows. A window
  // that already exists takes them up only when a test sends a settings or colour message. The
  // ASSERT leaves this helper only, not the calling test.
  void SetAccentColorShown(uint32_t prevalence, uint32_t accent) {
    engine::OsRegistryKey key = 0;
    ASSERT_EQ(registry_->CreateKey(engine::HKEY_CURRENT_USER,
                                   ShellWindowViews::kDwmKey,
                                   engine::KEY_ALL_ACCESS, &key),
              engine::ERROR_SUCCESS);
    registry_->SetValue(key, ShellWindowViews::kColorPrevalenceValue,
                        engine::OsRegistryValue::Dword(prevalence));
    registry_->SetValue(key, ShellWindowViews::kAccentColorValue,
                        engine::OsRegistryValue::Dword(accent));
    registry_->CloseKey(key);
  }

  // Tells a caption colour that was never set (nullopt) from black, which is a value of 0.
  std::optional<uint32_t> CaptionColor(ShellWindowViews* window) {
    auto attributes = table_.dwm().AttributesOf(window->GetPlatformHandle());
    auto it = attributes.find(engine::DWMWA_CAPTION_COLOR);
    if (it == attributes.end())
      return std::nullopt;
    return it->second;
  }

  engine::test::TaskEnvironment task_environment_;
  // The windows are not handed the table, they find the process's one, so it has to exist before
  // the first window is made and until the last is gone.
  engine::OsWindowTable table_;
  engine::EngineScreen screen_;
  engine::ToolkitState toolkit_state_;
  engine::OsUserActions actions_{&table_};
  engine::ScopedTempDir temp_dir_;
  std::unique_ptr<engine::OsRegistry> registry_;
  Recorder recorder_;
  std::vector<std::unique_ptr<ShellWindowViews>> windows_;
};

TEST_F(ShellWindowViewsTest, ConstructionFromOptions) {
  struct Case {
    const char* name;
    const char* options;
    engine::Size size;
    bool has_frame;
  };
  // A side that is not given keeps its default: the last row sets only the width and gets 500 x
  // 600. The custom title bar row asks for a frame as well, and the title bar style wins.
  const Case cases[] = {
      {"defaults", "{}", {800, 600}, true},
      {"size given", R"({"width": 320, "height": 240})", {320, 240}, true},
      {"custom title bar drops the frame",
       R"({"frame": true, "titleBarStyle": "hidden"})",
       {800, 600},
       false},
      {"frameless", R"({"frame": false, "width": 500})", {500, 600}, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Dict options = Options(test.options);
    // Built on the stack without a registry and without MakeWindow, so the size comes from the
    // options alone. The window is destroyed at the end of each pass.
    ShellWindowViews window(options, nullptr);
    EXPECT_EQ(window.GetBounds().size(), test.size);
    EXPECT_EQ(window.has_frame(), test.has_frame);
    // Goes from the window to its OS handle and back, which shows that the window is already
    // recorded on its OS window when the constructor returns.
    EXPECT_EQ(ShellWindowViews::FromPlatformHandle(window.GetPlatformHandle()),
              &window);
    EXPECT_THAT(WindowList::GetWindows(), Contains(&window));
  }

  // Style bits of frameless windows and the tool-window type.
  struct StyleCase {
    const char* name;
    const char* options;
    uint32_t style_has;
    uint32_t style_lacks;
    bool tool_window;
  };
  // In the transparent row the option asks for a thick frame, but transparency overrules it. The
  // toolbar rows have both masks at 0, so for them the two style checks hold trivially and only
  // the tool-window bit is tested.
  const StyleCase style_cases[] = {
      {"frameless keeps a thick frame", R"({"frame": false})",
       engine::WS_THICKFRAME | engine::WS_CAPTION, 0, false},
      {"transparent has no thick frame",
       R"({"frame": false, "transparent": true, "thickFrame": true})",
       engine::WS_MINIMIZEBOX | engine::WS_MAXIMIZEBOX,
       engine::WS_THICKFRAME | engine::WS_CAPTION, false},
      {"toolbar type", R"({"type": "toolbar"})", 0, 0, true},
      {"other letter case is no toolbar", R"({"type": "Toolbar"})", 0, 0,
       false},
  };
  for (const StyleCase& test : style_cases) {
    SCOPED_TRACE(test.name);
    ShellWindowViews window(Options(test.options), nullptr);
    const uint32_t style = table_.GetStyle(window.GetPlatformHandle());
    // Comparing with the whole mask demands that all its bits are set. A plain test for non-zero
    // would pass with one of them.
    EXPECT_EQ(style & test.style_has, test.style_has);
    EXPECT_EQ(style & test.style_lacks, 0u);
    EXPECT_EQ((table_.GetExtendedStyle(window.GetPlatformHandle()) &
               engine::WS_EX_TOOLWINDOW) != 0,
              test.tool_window);
  }
}

TEST_F(ShellWindowViewsTest, ContentSizedWindows) {
  struct Case {
    const char* name;
    const char* options;
    engine::Size content;
  };
  // With useContentSize, width and height mean the content. In the second row contentHeight alone
  // is enough to size by content, and the missing content width is taken from "width", giving 400
  // x 250.
  const Case cases[] = {
      {"content size option",
       R"({"useContentSize": true, "width": 300,
                                  "height": 200})",
       {300, 200}},
      {"content height alone",
       R"({"contentHeight": 250, "width": 400})",
       {400, 250}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ShellWindowViews window(Options(test.options), nullptr);
    EXPECT_EQ(window.GetContentSize(), test.content);
    // A framed window is larger than its content by the frame.
    EXPECT_GT(window.GetBounds().height(), test.content.height());
  }
  // Frameless: the window is its content; a content side is at least 100.
  ShellWindowViews frameless(
      Options(R"({"frame": false, "contentWidth": 300})"), nullptr);
  // The height is given nowhere, so the default of 600 stands.
  EXPECT_EQ(frameless.GetBounds().size(), engine::Size(300, 600));
  ShellWindowViews narrow(
      Options(R"({"frame": false, "contentWidth": 150, "contentHeight": 50})"),
      nullptr);
  // Only the side below the limit is raised: 50 becomes 100, while 150 stays.
  EXPECT_EQ(narrow.GetBounds().size(), engine::Size(150, 100));
}

TEST_F(ShellWindowViewsTest, ContentSizeAndOpacity) {
  ShellWindowViews* window = MakeWindow();
  window->SetContentSize(engine::Size(300, 200));
  EXPECT_EQ(window->GetContentSize(), engine::Size(300, 200));
  EXPECT_GT(window->GetSize().height(), 200);
  // The two conversions must undo each other. If the frame were counted differently in one of
  // them, a window would grow or shrink each time its bounds were read and set again.
  EXPECT_EQ(window->ContentBoundsToWindowBounds(window->GetContentBounds()),
            window->GetBounds());

  // NaN and both infinities count as fully opaque. Setting 0.5 first makes sure that the 1.0 read
  // afterwards comes from the bad value and is not left from before.
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()}) {
    window->SetOpacity(0.5);
    window->SetOpacity(bad);
    EXPECT_EQ(window->GetOpacity(), 1.0) << bad;
  }
  // A finite value out of range is clamped instead: -3 gives 0.0, not 1.0.
  window->SetOpacity(-3);
  EXPECT_EQ(window->GetOpacity(), 0.0);
}

TEST_F(ShellWindowViewsTest, ActivationTellsFocusAndBlur) {
  ShellWindowViews* first = MakeWindow();
  ShellWindowViews* second = MakeWindow();
  recorder_.Take();
  actions_.ClickToActivate(first->GetPlatformHandle());
  EXPECT_TRUE(first->IsFocused());
  actions_.ClickToActivate(second->GetPlatformHandle());
  // Each click tells the losing window first and then the winning one. The log does not name the
  // windows. The first blur comes from the second window, which was active since it was created.
  EXPECT_THAT(recorder_.Take(), ElementsAre("blur", "focus", "blur", "focus"));
  EXPECT_FALSE(first->IsFocused());
}

TEST_F(ShellWindowViewsTest, UserMoveIsToldAndCanBeRefused) {
  struct Case {
    const char* name;
    bool movable;
    bool prevent;
    bool moves;
  };
  // The last row separates the two ways to refuse a move: nobody sets *prevent, yet a window that
  // is not movable stays where it is.
  const Case cases[] = {
      {"free move", true, false, true},
      {"prevented", true, true, false},
      {"not movable, nobody prevents", false, false, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ShellWindowViews* window = MakeWindow();
    window->SetMovable(test.movable);
    recorder_.prevent_move = test.prevent;
    const engine::Rect before = window->GetBounds();
    // The drag itself succeeds in all three cases. A refusal keeps the window in place but does
    // not end the user's move loop.
    ASSERT_TRUE(actions_.DragTitleBar(window->GetPlatformHandle(),
                                      {engine::Point(30, 20)}));
    EXPECT_EQ(window->GetBounds() != before, test.moves);
    EXPECT_EQ(window->GetBounds().size(), before.size());
    // Observers hear both the question and the end of the loop even when the move was refused, so
    // "moved" does not prove that the bounds changed.
    EXPECT_THAT(recorder_.Take(), ElementsAre("will-move", "moved"));
    recorder_.prevent_move = false;
  }
}

TEST_F(ShellWindowViewsTest, ProgramBoundsDuringAUserMoveWinAtTheEnd) {
  ShellWindowViews* window = MakeWindow();
  // An observer that sets the window's bounds from inside the will-move notification, while the
  // user is still dragging. done_ limits this to the first notification, so later steps of the
  // drag run without a new request.
  class MoveDuringDrag : public ShellWindowObserver {
   public:
    explicit MoveDuringDrag(ShellWindowViews* window) : window_(window) {}
    void OnWindowWillMove(const engine::Rect& bounds, bool* prevent) override {
      if (!done_)
        window_->SetBounds(engine::Rect(5, 5, 200, 100), false);
      done_ = true;
    }

   private:
    ShellWindowViews* window_;
    bool done_ = false;
  } mover(window);
  window->AddObserver(&mover);
  ASSERT_TRUE(actions_.DragTitleBar(window->GetPlatformHandle(),
                                    {engine::Point(40, 40)}));
  // The window lives until TearDown but the observer only until the end of this test, so it has to
  // be removed here.
  window->RemoveObserver(&mover);
  // Both position and size are the program's. If the drag had won, the size would still be 400 x
  // 300.
  EXPECT_EQ(window->GetBounds(), engine::Rect(5, 5, 200, 100));
}

TEST_F(ShellWindowViewsTest, UserResizeStaysWithinConstraints) {
  ShellWindowViews* window =
      MakeWindow(R"({"maxWidth": 450, "minWidth": 350})");
  // The window is 400 wide, so a pull of 200 to the right asks for 600 and is held at the maximum
  // of 450. The pull back by 300 then asks for 150 and is held at the minimum of 350.
  ASSERT_TRUE(actions_.ResizeBorder(window->GetPlatformHandle(),
                                    engine::HTRIGHT, {engine::Point(200, 0)}));
  EXPECT_EQ(window->GetBounds().width(), 450);
  ASSERT_TRUE(actions_.ResizeBorder(window->GetPlatformHandle(),
                                    engine::HTRIGHT, {engine::Point(-300, 0)}));
  EXPECT_EQ(window->GetBounds().width(), 350);
  std::vector<std::string> log = recorder_.Take();
  // The number is the ResizeEdge value: 3 for a drag of the right border, and 5 for the bottom one
  // further down.
  EXPECT_THAT(log, Contains("will-resize 3"));
  EXPECT_THAT(log, Contains("resized"));

  // Inverted bounds are normalised: the maximum yields to the minimum.
  window->SetSizeConstraints(
      SizeConstraints(engine::Size(500, 0), engine::Size(200, 0)));
  // With a minimum of 500 and a maximum of 200, the maximum is raised to 500. Left as given, no
  // width could satisfy both.
  EXPECT_EQ(window->widget()->maximum_size().width(), 500);

  recorder_.prevent_resize = true;
  const engine::Rect before = window->GetBounds();
  ASSERT_TRUE(actions_.ResizeBorder(window->GetPlatformHandle(),
                                    engine::HTBOTTOM, {engine::Point(0, 50)}));
  EXPECT_EQ(window->GetBounds(), before);
  // As with a refused move, the end of the loop is told although the bounds stayed the same.
  EXPECT_THAT(recorder_.Take(), ElementsAre("will-resize 5", "resized"));
}

TEST_F(ShellWindowViewsTest, ShowStateTransitionsFromSizeMessages) {
  ShellWindowViews* window = MakeWindow();
  const engine::OsWindowHandle handle = window->GetPlatformHandle();
  ASSERT_TRUE(actions_.ClickCaptionButton(handle, engine::HTMINBUTTON));
  EXPECT_EQ(window->window_state(), ShellWindowViews::WindowState::kMinimized);
  // Maximising a minimised window restores it first.
  window->Maximize();
  // One call makes two changes, from minimised to normal and then to maximised. This is why the
  // log below has "restore" before the first "maximize".
  EXPECT_EQ(window->window_state(), ShellWindowViews::WindowState::kMaximized);
  ASSERT_TRUE(actions_.ChooseSystemMenuItem(handle, engine::SC_RESTORE));
  EXPECT_EQ(window->window_state(), ShellWindowViews::WindowState::kNormal);
  window->Minimize();
  window->Restore();
  // Leaving the maximised state is told as "unmaximize" and leaving the minimised state as
  // "restore", though both end in the normal state. Focus and blur are filtered out because
  // minimising and restoring also change the activation.
  EXPECT_THAT(WithoutActivation(recorder_.Take()),
              ElementsAre("minimize", "restore", "maximize", "unmaximize",
                          "minimize", "restore"));

  // A minimised full-screen window comes back to full screen.
  window->SetFullScreen(true);
  window->Minimize();
  // Drops what entering full screen and minimising logged, so the check below sees only the
  // return.
  recorder_.Take();
  // Restored by the desktop (the program's Restore would leave full screen).
  table_.Show(handle, engine::SW_RESTORE);
  EXPECT_EQ(window->window_state(), ShellWindowViews::WindowState::kFullScreen);
  // The window comes back to full screen and not to its normal state, so observers are not told of
  // a restore.
  EXPECT_THAT(recorder_.Take(), Not(Contains("restore")));
}

TEST_F(ShellWindowViewsTest, CloseButtonRunsTheCloseProtocol) {
  ShellWindowViews* window = MakeWindow();
  recorder_.prevent_close = true;
  ASSERT_TRUE(actions_.ClickCaptionButton(window->GetPlatformHandle(),
                                          engine::HTCLOSE));
  // Closing may be left pending, so pending closes are run before looking. Without this the window
  // would seem open even if the refusal had been ignored.
  engine::ViewsTestApi::FlushPendingCloses();
  EXPECT_FALSE(window->IsClosed());
  EXPECT_NE(window->GetPlatformHandle(), 0u);

  recorder_.prevent_close = false;
  // The program's Close asks the observers just as the button does, which gives the second
  // "close-button" in the log.
  window->Close();
  engine::ViewsTestApi::FlushPendingCloses();
  EXPECT_TRUE(window->IsClosed());
  // The pointer is still good after closing: windows_ owns the object, and only its widget is
  // gone.
  EXPECT_THAT(WindowList::GetWindows(), Not(Contains(window)));
  EXPECT_THAT(WithoutActivation(recorder_.Take()),
              ElementsAre("close-button", "close-button", "closed"));
}

TEST_F(ShellWindowViewsTest, SessionEnd) {
  EXPECT_THAT(GetSessionEndReasons(0), ElementsAre("shutdown"));
  EXPECT_THAT(GetSessionEndReasons(engine::ENDSESSION_CLOSEAPP),
              ElementsAre("close-app"));
  // The value has three bits set: 0x1 for close-app, 0x40000000 for critical and 0x80000000 for
  // logoff. The names come in that fixed order.
  EXPECT_THAT(GetSessionEndReasons(0xC0000001),
              ElementsAre("close-app", "critical", "logoff"));
  // "shutdown" stands for exactly 0. A value with only an unknown bit is not 0 and matches no
  // name, so the list is empty.
  EXPECT_THAT(GetSessionEndReasons(0x2), IsEmpty());

  MakeWindow();
  EXPECT_TRUE(actions_.EndSession(engine::ENDSESSION_LOGOFF));
  EXPECT_THAT(recorder_.Take(), ElementsAre("query-end-session [logoff]",
                                            "end-session [logoff]"));
  recorder_.prevent_end_session = true;
  // One refusal makes the whole request fail, and the end-session message does not follow, so only
  // the query is logged.
  EXPECT_FALSE(actions_.EndSession(0));
  EXPECT_THAT(recorder_.Take(), ElementsAre("query-end-session [shutdown]"));
}

TEST_F(ShellWindowViewsTest, SystemMenuOfATransparentWindowCannotMaximize) {
  ShellWindowViews* plain = MakeWindow();
  ShellWindowViews* clear = MakeWindow(R"({"transparent": true})");
  EXPECT_TRUE(actions_.ChooseSystemMenuItem(plain->GetPlatformHandle(),
                                            engine::SC_MAXIMIZE));
  EXPECT_TRUE(plain->IsMaximized());
  // The item cannot be chosen in the system menu. The command is therefore also sent directly
  // below, since a program can send it without the menu.
  EXPECT_FALSE(actions_.ChooseSystemMenuItem(clear->GetPlatformHandle(),
                                             engine::SC_MAXIMIZE));
  // The command itself is swallowed too.
  table_.Send(clear->GetPlatformHandle(), engine::WM_SYSCOMMAND,
              engine::SC_MAXIMIZE, 0);
  EXPECT_FALSE(clear->IsMaximized());
}

TEST_F(ShellWindowViewsTest, ContextMenuAndAppCommands) {
  ShellWindowViews* frameless = MakeWindow(R"({"frame": false})");
  ShellWindowViews* window = MakeWindow();
  const engine::OsWindowHandle handle = window->GetPlatformHandle();
  // The position travels as two signed 16-bit words. An x of -5, as on a monitor left of the
  // primary one, must come out as -5; read unsigned it would be 65531.
  table_.Send(handle, engine::WM_CONTEXTMENU, handle,
              engine::MakeLParam(-5, 300));
  recorder_.prevent_context_menu = true;
  table_.Send(handle, engine::WM_CONTEXTMENU, handle, engine::MakeLParam(7, 8));
  // The frameless window gets the same message but tells its observers nothing, so the log below
  // has only two context-menu entries.
  table_.Send(frameless->GetPlatformHandle(), engine::WM_CONTEXTMENU,
              frameless->GetPlatformHandle(), engine::MakeLParam(1, 1));

  // 1 and 53 are the two ends of the named range, and 0 lies just below it.
  actions_.AppCommand(handle, 1);
  actions_.AppCommand(handle, 53);
  actions_.AppCommand(handle, 0);
  EXPECT_THAT(recorder_.Take(),
              ElementsAre("context-menu -5,300", "context-menu 7,8",
                          "app-command browser-backward", "app-command delete",
                          "app-command unknown"));
}

TEST_F(ShellWindowViewsTest, ColourSchemeChangeAppliesTheAccentColour) {
  // Written before the windows are made, because they read the accent colour when they are
  // created.
  SetAccentColorShown(1, 0x00112233);
  ShellWindowViews* desktop_accent = MakeWindow();
  ShellWindowViews* own_accent = MakeWindow(R"({"accentColor": "#FF0000"})");
  ShellWindowViews* no_accent = MakeWindow(R"({"accentColor": false})");
  // Applied at creation.
  EXPECT_EQ(CaptionColor(desktop_accent), 0x112233u);
  EXPECT_EQ(CaptionColor(own_accent), 0x0000FFu);  // red, blue first
  // With the option set to false the attribute is not set at all, so the desktop's own caption
  // colour stays.
  EXPECT_EQ(CaptionColor(no_accent), std::nullopt);

  // Only the registry changes here. The window has to keep 0x112233 until a message tells it to
  // read again.
  SetAccentColorShown(1, 0x00445566);
  struct Case {
    const char* name;
    std::optional<std::u16string> text;
    uint32_t expected;
  };
  // The rows run on one window and depend on their order. The first three must leave the old
  // colour, and the matching text comes last because it changes the colour for good. The text has
  // to match in full, so neither a prefix nor a longer text counts.
  const Case cases[] = {
      {"no text is not compared", std::nullopt, 0x112233},
      {"a longer text is another setting", u"ImmersiveColorSetX", 0x112233},
      {"a shorter text is another setting", u"Immersive", 0x112233},
      {"the colour-scheme text", u"ImmersiveColorSet", 0x445566},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    actions_.SettingChange(test.text);
    EXPECT_EQ(CaptionColor(desktop_accent), test.expected);
  }

  // Title bars without accent colours keep what they have.
  SetAccentColorShown(0, 0x00778899);
  // This message makes the window look again, but the prevalence value is now 0, so 0x778899 is
  // taken neither from the registry nor from the message. The earlier colour is kept and not
  // reset.
  actions_.ColorizationChange(0xFF778899, false);
  EXPECT_EQ(CaptionColor(desktop_accent), 0x445566u);
}

}  // namespace
}  // namespace vornelle

namespace vornelle {
namespace {

// Stands in for the draggable areas a page declares. HTNOWHERE means that the provider has no say
// about a point, and the window's own hit test then decides. The window does not own the provider,
// so it has to be removed before it goes out of scope.
class CaptionRegion : public DraggableRegionProvider {
 public:
  // A draggable strip across the top 30 DIPs of the content.
  int NonClientHitTest(const engine::Point& point) override {
    return point.y() < 30 ? engine::HTCAPTION : engine::HTNOWHERE;
  }
};

// The hit test the desktop asks for at a point given in window coordinates.
int HitTestAt(engine::OsWindowTable& table,
              ShellWindowViews* window,
              const engine::Point& point) {
  // WM_NCHITTEST carries screen coordinates, so the window's origin is added first. For a window
  // at (100, 100), the point (1, 1) is sent as (101, 101).
  const engine::Rect rect = table.GetWindowRect(window->GetPlatformHandle());
  return static_cast<int>(table.Send(
      window->GetPlatformHandle(), engine::WM_NCHITTEST, 0,
      engine::MakeLParam(rect.x() + point.x(), rect.y() + point.y())));
}

TEST_F(ShellWindowViewsTest, FrameViewHitTests) {
  CaptionRegion region;
  struct Case {
    const char* name;
    const char* options;
    bool maximize;
    bool fullscreen;
    // At the left edge, the top-left corner, in the draggable strip, and in
    // the middle.
    int left_edge, top_left, strip, middle;
  };
  // The rows show which answer wins. The point (1, 1) lies in the draggable strip too, but the
  // resize corner comes first while the window can be resized. Without resizing, or maximised, the
  // same point falls to the strip and answers HTCAPTION. In full screen even the strip is client
  // area.
  const Case cases[] = {
      {"frameless", R"({"frame": false})", false, false, engine::HTLEFT,
       engine::HTTOPLEFT, engine::HTCAPTION, engine::HTCLIENT},
      {"custom title bar", R"({"titleBarStyle": "hidden"})", false, false,
       engine::HTLEFT, engine::HTTOPLEFT, engine::HTCAPTION, engine::HTCLIENT},
      {"frameless, not resizable", R"({"frame": false, "resizable": false})",
       false, false, engine::HTCLIENT, engine::HTCAPTION, engine::HTCAPTION,
       engine::HTCLIENT},
      {"frameless, maximized", R"({"frame": false})", true, false,
       engine::HTCLIENT, engine::HTCAPTION, engine::HTCAPTION,
       engine::HTCLIENT},
      {"frameless, full screen", R"({"frame": false})", false, true,
       engine::HTCLIENT, engine::HTCLIENT, engine::HTCLIENT, engine::HTCLIENT},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ShellWindowViews* window = MakeWindow(test.options);
    window->AddDraggableRegionProvider(&region);
    if (test.maximize)
      window->Maximize();
    if (test.fullscreen)
      window->SetFullScreen(true);
    // Read after the state change, because maximising and full screen change the height and with
    // it the middle.
    const int height = window->GetBounds().height();
    EXPECT_EQ(HitTestAt(table_, window, engine::Point(1, height / 2)),
              test.left_edge);
    EXPECT_EQ(HitTestAt(table_, window, engine::Point(1, 1)), test.top_left);
    EXPECT_EQ(HitTestAt(table_, window, engine::Point(100, 10)), test.strip);
    EXPECT_EQ(HitTestAt(table_, window, engine::Point(100, height / 2)),
              test.middle);
    // The window stays alive until TearDown, longer than the local region, and must not keep a
    // pointer to it.
    window->RemoveDraggableRegionProvider(&region);
  }

  // A framed window keeps the desktop's frame: caption and caption buttons.
  ShellWindowViews* framed = MakeWindow();
  EXPECT_EQ(HitTestAt(table_, framed, engine::Point(100, 10)),
            engine::HTCAPTION);
  EXPECT_TRUE(actions_.ClickCaptionButton(framed->GetPlatformHandle(),
                                          engine::HTMAXBUTTON));
  EXPECT_TRUE(framed->IsMaximized());
  // A frameless window answers its own corner where the desktop's close
  // button would be.
  ShellWindowViews* frameless = MakeWindow(R"({"frame": false})");
  const int width = frameless->GetBounds().width();
  EXPECT_EQ(HitTestAt(table_, frameless, engine::Point(width - 2, 2)),
            engine::HTTOPRIGHT);
  // No draggable region is registered on this window, so a point past the resize corner is plain
  // client area. HTCLOSE here would mean that the desktop's hidden caption still answered.
  EXPECT_EQ(HitTestAt(table_, frameless, engine::Point(width - 20, 10)),
            engine::HTCLIENT);
}

TEST_F(ShellWindowViewsTest, ThumbnailButtonsThroughTheWindowsMessages) {
  ShellWindowViews* window = MakeWindow();
  const engine::OsWindowHandle handle = window->GetPlatformHandle();
  int clicks = 0;
  ThumbnailToolbarButton button;
  button.tooltip = "play";
  // The callback only borrows the counter, so no click may reach the button after this test body
  // has ended.
  button.click = engine::BindRepeating([](int* count) { ++*count; },
                                       engine::Unretained(&clicks));
  ASSERT_TRUE(window->taskbar().ApplyThumbnailToolbar(handle, {button}));

  // A click on the button comes as WM_COMMAND with THBN_CLICKED.
  EXPECT_EQ(table_.Send(handle, engine::WM_COMMAND,
                        engine::MakeWParam(TaskbarController::kFirstButtonId,
                                           engine::THBN_CLICKED),
                        0),
            0);
  EXPECT_EQ(clicks, 1);
  // The next id belongs to a button the program did not give, so the click must run no callback
  // and the count stays at 1.
  table_.Send(handle, engine::WM_COMMAND,
              engine::MakeWParam(TaskbarController::kFirstButtonId + 1,
                                 engine::THBN_CLICKED),
              0);
  EXPECT_EQ(clicks, 1);

  // The shell restarts: the buttons come back.
  actions_.TaskbarCreated();
  engine::OsTaskbarRecord record = table_.taskbar().RecordOf(handle);
  // One button was given, but seven are recorded. Seven is the most the shell takes, and it lets
  // buttons be added only once per window, so the unused places are filled from the start.
  ASSERT_EQ(record.buttons.size(), 7u);
  EXPECT_EQ(record.buttons[0].tip, u"play");
  // One call comes from ApplyThumbnailToolbar and one from the restart. The new taskbar knows
  // nothing of the old buttons, so updating them would not do; they have to be added again.
  EXPECT_EQ(record.add_calls, 2);
}

TEST_F(ShellWindowViewsTest, CaptionButtonsOfAnOverlayWindow) {
  // A hidden title bar alone draws no caption buttons; the overlay option is needed as well.
  ShellWindowViews* plain_custom = MakeWindow(R"({"titleBarStyle": "hidden"})");
  EXPECT_EQ(plain_custom->caption_frame_view(), nullptr);

  ShellWindowViews* window =
      MakeWindow(R"({"titleBarStyle": "hidden", "titleBarOverlay": true})");
  CaptionFrameView* frame = window->caption_frame_view();
  ASSERT_NE(frame, nullptr);
  CaptionButtonContainer* buttons = frame->caption_buttons();
  ASSERT_NE(buttons, nullptr);
  window->SetBounds(engine::Rect(100, 100, 500, 300), false);
  // The layout is run by hand so that the positions read below belong to the new size. The same is
  // done after each later change of state.
  frame->Layout();

  const int caption = table_.GetSystemMetric(engine::SM_CYCAPTION);
  const int thickness = table_.GetSystemMetric(engine::SM_CXSIZEFRAME) +
                        table_.GetSystemMetric(engine::SM_CXPADDEDBORDER);
  // The buttons start at y = 1 and end at caption + thickness. The row left free above them stays
  // available for resizing from the top edge.
  EXPECT_EQ(buttons->height(), caption + thickness - 1);
  EXPECT_EQ(buttons->y(), 1);
  EXPECT_EQ(buttons->minimize_button()->width(), 45);
  EXPECT_EQ(buttons->close_button()->width(), 46);
  EXPECT_TRUE(buttons->maximize_button()->GetVisible());
  EXPECT_FALSE(buttons->restore_button()->GetVisible());
  // The overlay rectangle is published: left of the buttons, one taller.
  ASSERT_TRUE(window->GetTitleBarOverlayRect());
  // The rectangle starts at y = 0, so it is one taller than the buttons to reach the same bottom
  // edge.
  EXPECT_EQ(*window->GetTitleBarOverlayRect(),
            engine::Rect(0, 0, frame->width() - buttons->width(),
                         buttons->height() + 1));

  // A button's position is relative to its container and the container's to the frame, so both
  // offsets are added. The values are read at each call, so the helper stays right after a new
  // layout.
  auto center_of = [&](engine::View* button) {
    return engine::Point(buttons->x() + button->x() + button->width() / 2,
                         buttons->y() + button->y() + button->height() / 2);
  };
  EXPECT_EQ(HitTestAt(table_, window, center_of(buttons->minimize_button())),
            engine::HTMINBUTTON);
  EXPECT_EQ(HitTestAt(table_, window, center_of(buttons->maximize_button())),
            engine::HTMAXBUTTON);
  EXPECT_EQ(HitTestAt(table_, window, center_of(buttons->close_button())),
            engine::HTCLOSE);
  // Row 0 is still the resize edge, while y = 20 at the same x is client area, since no draggable
  // region is registered.
  EXPECT_EQ(HitTestAt(table_, window, engine::Point(200, 0)), engine::HTTOP);
  EXPECT_EQ(HitTestAt(table_, window, engine::Point(200, 20)),
            engine::HTCLIENT);

  // Maximised: restore instead of maximise, no top inset or frame.
  ASSERT_TRUE(engine::ViewsTestApi::PressButton(buttons->maximize_button(), 0));
  EXPECT_TRUE(window->IsMaximized());
  frame->Layout();
  EXPECT_FALSE(buttons->maximize_button()->GetVisible());
  EXPECT_TRUE(buttons->restore_button()->GetVisible());
  EXPECT_EQ(buttons->y(), 0);
  // Maximised, the window has no top edge to resize, so both the frame thickness and the free row
  // drop out of the height.
  EXPECT_EQ(buttons->height(), caption);
  // The restore button takes the place of the maximise button and gives the same hit code; there
  // is no separate code for restore.
  EXPECT_EQ(HitTestAt(table_, window, center_of(buttons->restore_button())),
            engine::HTMAXBUTTON);

  // Not minimisable: no minimise button.
  window->SetMinimizable(false);
  frame->Layout();
  EXPECT_FALSE(buttons->minimize_button()->GetVisible());

  // Close runs the close protocol.
  ASSERT_TRUE(engine::ViewsTestApi::PressButton(buttons->close_button(), 0));
  engine::ViewsTestApi::FlushPendingCloses();
  EXPECT_TRUE(window->IsClosed());
}

// Uses no fixture: the view is asked on its own, without a window table or a widget.
TEST(FramelessFrameViewTest, SizesForTheToolkit) {
  FramelessFrameView view;
  // One empty side makes the whole size 1 x 1, so the height of 300 is given up too. The position
  // is kept.
  EXPECT_EQ(view.GetWindowBoundsForClientBounds(engine::Rect(5, 6, 0, 300)),
            engine::Rect(5, 6, 1, 1));
  EXPECT_EQ(view.GetWindowBoundsForClientBounds(engine::Rect(5, 6, 20, 30)),
            engine::Rect(5, 6, 20, 30));
  // Without a window every point is client and nothing is bounded.
  EXPECT_EQ(view.NonClientHitTest(engine::Point(0, 0)), engine::HTCLIENT);
  EXPECT_EQ(view.GetMaximumSize(),
            engine::Size(std::numeric_limits<int>::max(),
                         std::numeric_limits<int>::max()));
}

TEST_F(ShellWindowViewsTest, IgnoredMouseEventsForwardMovesToThePage) {
  // Each window's page: a child window that logs the moves it hears.
  std::vector<std::string> heard;
  engine::OsWindowClass page_class;
  page_class.name = "PageChild";
  // The procedure keeps a reference to `heard`, so the list must outlive the mouse messages sent
  // to a page. Logged messages also go on to the default procedure, as the others do.
  page_class.procedure = [&heard](
                             engine::OsWindowHandle window, uint32_t message,
                             engine::OsWParam wparam,
                             engine::OsLParam lparam) -> engine::OsLResult {
    if (message == engine::WM_MOUSEMOVE) {
      heard.push_back("move " + std::to_string(engine::XFromLParam(lparam)) +
                      "," + std::to_string(engine::YFromLParam(lparam)));
    } else if (message == engine::WM_MOUSELEAVE) {
      heard.push_back("leave");
    }
    return engine::OsWindowTable::Get()->DefaultProcedure(window, message,
                                                          wparam, lparam);
  };
  ASSERT_NE(table_.RegisterClass(page_class), 0);
  // The page covers the first 200 x 100 of the client area. The pointer positions used below have
  // to lie within it.
  auto make_page = [this](ShellWindowViews* window) {
    engine::OsCreateParams params;
    params.class_name = "PageChild";
    params.style = engine::WS_CHILD | engine::WS_VISIBLE;
    params.parent = window->GetPlatformHandle();
    params.bounds = engine::Rect(0, 0, 200, 100);
    return table_.Create(params);
  };
  ShellWindowViews* first = MakeWindow(R"({"frame": false})");
  ShellWindowViews* second = MakeWindow(R"({"frame": false})");
  // Moved clear of the first window, which ends at x = 500, so that the pointer is over one page
  // only.
  second->SetBounds(engine::Rect(700, 100, 400, 300), false);
  const engine::OsWindowHandle first_page = make_page(first);
  make_page(second);
  const engine::OsWindowHandle handle = first->GetPlatformHandle();
  const uint32_t see_through =
      engine::WS_EX_TRANSPARENT | engine::WS_EX_LAYERED;

  first->SetIgnoreMouseEvents(true, true);
  second->SetIgnoreMouseEvents(true, true);
  EXPECT_EQ(table_.GetExtendedStyle(handle) & see_through, see_through);
  EXPECT_TRUE(table_.HasHooks(engine::WH_MOUSE_LL));
  engine::OsInputSimulator input(&table_);
  // The simulator moves the pointer in screen coordinates, so the page's origin is converted
  // first. An offset of (30, 40) must then arrive as "move 30,40".
  const engine::Point origin =
      table_.ClientToScreen(first_page, engine::Point());
  input.MouseMove(engine::Point(origin.x() + 30, origin.y() + 40));
  // Forwarded moves may be delivered later, so the loop runs until nothing is left. A second copy
  // of the move would show up as well.
  task_environment_.RunUntilIdle();
  // Once, in the page's coordinates, and only to the page under the pointer.
  EXPECT_THAT(heard, ElementsAre("move 30,40"));
  heard.clear();
  table_.Send(first_page, engine::WM_MOUSELEAVE, 0, 0);
  EXPECT_THAT(heard, IsEmpty()) << "a forwarding page never hears it left";

  // The first stops; the hook stays while the second forwards.
  first->SetIgnoreMouseEvents(false, true);
  EXPECT_EQ(table_.GetExtendedStyle(handle) & see_through, 0u);
  EXPECT_FALSE(first->forwarding_mouse_messages());
  EXPECT_TRUE(table_.HasHooks(engine::WH_MOUSE_LL));
  table_.Send(first_page, engine::WM_MOUSELEAVE, 0, 0);
  input.MouseMove(engine::Point(origin.x() + 5, origin.y() + 5));
  task_environment_.RunUntilIdle();
  // The window takes the pointer again: the desktop's own move, and no
  // forwarded one beside it.
  EXPECT_THAT(heard, ElementsAre("leave", "move 5,5"));
  second->SetForwardMouseMessages(false);
  // The hook is shared by the forwarding windows, so it goes when the last of them stops.
  EXPECT_FALSE(table_.HasHooks(engine::WH_MOUSE_LL));

  // Ignoring without forwarding forwards nothing; a window see-through by
  // its opacity stays layered when it takes mouse events again.
  first->SetOpacity(0.5);
  first->SetIgnoreMouseEvents(true, false);
  EXPECT_FALSE(table_.HasHooks(engine::WH_MOUSE_LL));
  first->SetIgnoreMouseEvents(false, false);
  // Only the transparent bit is taken away. An opacity of 0.5 needs the layered style, and
  // clearing it too would make the window opaque again.
  EXPECT_EQ(table_.GetExtendedStyle(handle) & see_through,
            engine::WS_EX_LAYERED);
}

// Counts the accessibility state's changes; puts the state back after.
class AccessibilityChanges : public engine::AccessibilityState::Observer {
 public:
  AccessibilityChanges() { engine::AccessibilityState::AddObserver(this); }
  ~AccessibilityChanges() override {
    // The state belongs to the whole process, so it is switched off again for later tests. The
    // observer is removed first, so this reset does not call back into an object being destroyed.
    engine::AccessibilityState::RemoveObserver(this);
    engine::AccessibilityState::SetNativeApiSupport(false);
  }
  void OnAccessibilityStateChanged() override { ++changes; }
  int changes = 0;
};

TEST_F(ShellWindowViewsTest, ScreenReaderSwitchesAccessibilityOn) {
  AccessibilityChanges changes;
  engine::OsSystemInfo& info = table_.system_info();
  ShellWindowViews* window = MakeWindow();
  const engine::OsWindowHandle handle = window->GetPlatformHandle();

  // Nobody reads the screen: nothing, and the next request looks again.
  actions_.GetObjectProbe(handle);
  EXPECT_FALSE(engine::AccessibilityState::HasNativeApiSupport());
  // The letter case differs from the module list on purpose: the match must ignore case, as module
  // names do on Windows.
  info.SetModuleLoaded("ReaderBridge.DLL", true);
  // Only the client object's request looks.
  actions_.GetObjectProbe(handle, engine::OBJID_WINDOW);
  EXPECT_FALSE(engine::AccessibilityState::HasNativeApiSupport());
  actions_.GetObjectProbe(handle);
  EXPECT_TRUE(engine::AccessibilityState::HasNativeApiSupport());
  // Two requests found nothing and one found the reader, so exactly one change is told.
  EXPECT_EQ(changes.changes, 1);

  // Once found, the window does not look again.
  engine::AccessibilityState::SetNativeApiSupport(false);
  actions_.GetObjectProbe(handle);
  EXPECT_FALSE(engine::AccessibilityState::HasNativeApiSupport());

  // The screen reader's mutex alone tells it too.
  info.SetModuleLoaded("readerbridge.dll", false);
  // A new window is needed because each window remembers for itself that it has found a reader;
  // the first one would not look any more.
  ShellWindowViews* other = MakeWindow();
  actions_.GetObjectProbe(other->GetPlatformHandle());
  // Shows that the module is really gone, so the switch below can only come from the mutex.
  EXPECT_FALSE(engine::AccessibilityState::HasNativeApiSupport());
  info.SetNamedMutexHeld(ShellWindowViews::kScreenReaderMutex, true);
  actions_.GetObjectProbe(other->GetPlatformHandle());
  EXPECT_TRUE(engine::AccessibilityState::HasNativeApiSupport());
}

}  // namespace
}  // namespace vornelle
