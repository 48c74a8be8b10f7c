// ShellWindow's option tables (position, constraints, colours, title, full
// screen, showing), its size constraints and hit test, and the observer
// notifications with their prevent flags and the close protocol.
#include "browser/ui/shell_window.h"

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "browser/ui/test/test_shell_window.h"
#include "browser/ui/window_list.h"
#include "browser/ui/window_list_observer.h"
#include "common/api/app_lifecycle_hooks.h"
#include "engine/base/json_reader.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using Dict = engine::GenericValue::Dict;

// Serves two ends: the size that stands for an unlimited side in the constraint checks, and a
// coordinate base close enough to the int limit for the wrap-around checks to reach it.
constexpr int kUnbounded = std::numeric_limits<int>::max();

// An options dictionary from JSON text, as script would pass it.
Dict Options(std::string_view json) {
  // EXPECT_TRUE only records a failure and lets the function run on, so the check below is still
  // needed: without it, malformed JSON would go on to dereference an empty optional.
  std::optional<engine::GenericValue> value = engine::JSONReader::Read(json);
  EXPECT_TRUE(value && value->is_dict()) << json;
  if (!value || !value->is_dict())
    return Dict();
  // Moves the dictionary out instead of copying it; `value` is local and not read again.
  return std::move(*value).TakeDict();
}

// The platform calls InitFromOptions makes that match `prefix`.
std::vector<std::string> CallsStartingWith(const TestShellWindow& window,
                                           const std::string& prefix) {
  std::vector<std::string> matching;
  for (const std::string& call : window.calls()) {
    // rfind with start position 0 can match only at the very beginning, which makes this a
    // starts-with test. "SetBounds" therefore matches "SetBounds 10,20 800x600", but not a call
    // that merely contains the word further on.
    if (call.rfind(prefix, 0) == 0)
      matching.push_back(call);
  }
  return matching;
}

TEST(ShellWindowOptionsTest, PositionAndCentring) {
  struct Case {
    const char* name;
    Dict options;
    std::vector<std::string> expected;
  };
  // An empty `expected` is a real demand here: neither a SetBounds nor a Center call may have been
  // made. The repeated SetBounds in the first row is also exact, so a change that places the
  // window only once fails that row.
  Case cases[] = {
      {"both coordinates place the window twice and never centre",
       Options(R"({"x": 10, "y": 20, "center": true})"),
       {"SetBounds 10,20 800x600", "SetBounds 10,20 800x600"}},
      {"one coordinate with centring centres",
       Options(R"({"x": 10, "center": true})"),
       {"Center"}},
      {"centring alone centres", Options(R"({"center": true})"), {"Center"}},
      {"nothing neither places nor centres", Options(R"({})"), {}},
      {"a coordinate of the wrong type counts as absent",
       Options(R"({"x": 10, "y": "20", "center": true})"),
       {"Center"}},
  };
  for (Case& test : cases) {
    SCOPED_TRACE(test.name);
    TestShellWindow window;
    window.InitFromOptions(test.options);
    // All SetBounds calls are gathered first and the Center calls appended after them, so the
    // comparison fixes how many of each were made but not how the two kinds were interleaved.
    std::vector<std::string> placing = CallsStartingWith(window, "SetBounds");
    for (const std::string& call : CallsStartingWith(window, "Center"))
      placing.push_back(call);
    EXPECT_EQ(placing, test.expected);
  }
}

// A maximum has two distinct empty forms in these rows. {0, 0} means no maximum option was usable,
// while kUnbounded on a side means an option was read and that side has no limit. For example,
// maxWidth 500 alone gives {500, kUnbounded}, but maxHeight true has the wrong type and leaves {0,
// 0}.
TEST(ShellWindowOptionsTest, SizeConstraintsFromOptions) {
  struct Case {
    const char* name;
    Dict options;
    engine::Size minimum;
    engine::Size maximum;
  };
  Case cases[] = {
      {"negative minimum is no minimum",
       Options(R"({"minWidth": -5})"),
       {0, 0},
       {0, 0}},
      {"minimum given",
       Options(R"({"minWidth": 100, "minHeight": 50})"),
       {100, 50},
       {0, 0}},
      {"maximum of 0 is unbounded",
       Options(R"({"maxWidth": 0})"),
       {0, 0},
       {kUnbounded, kUnbounded}},
      {"maximum of -1 is unbounded",
       Options(R"({"maxWidth": -1})"),
       {0, 0},
       {kUnbounded, kUnbounded}},
      {"one maximum leaves the other unbounded",
       Options(R"({"maxWidth": 500})"),
       {0, 0},
       {500, kUnbounded}},
      {"no maximum option keeps no maximum",
       Options(R"({"minHeight": 7})"),
       {0, 7},
       {0, 0}},
      {"wrong types count as absent",
       Options(R"({"minWidth": "100", "maxHeight": true})"),
       {0, 0},
       {0, 0}},
  };
  for (Case& test : cases) {
    SCOPED_TRACE(test.name);
    TestShellWindow window;
    window.InitFromOptions(test.options);
    SizeConstraints constraints = window.GetSizeConstraints();
    EXPECT_EQ(constraints.GetMinimumSize(), test.minimum);
    EXPECT_EQ(constraints.GetMaximumSize(), test.maximum);
  }
}

TEST(ShellWindowOptionsTest, ContentSizeConstraintsApplyToTheContentArea) {
  TestShellWindow window;
  window.InitFromOptions(Options(
      R"({"useContentSize": true, "minWidth": 100, "minHeight": 60, "maxWidth": 300, "maxHeight": 200})"));
  SizeConstraints content = window.GetContentSizeConstraints();
  EXPECT_EQ(content.GetMinimumSize(), engine::Size(100, 60));
  EXPECT_EQ(content.GetMaximumSize(), engine::Size(300, 200));
  // The window constraints are derived through the frame (8-DIP borders, a
  // 30-DIP title bar).
  SizeConstraints outer = window.GetSizeConstraints();
  // Width gains a border on each side, 100 + 8 + 8 = 116. Height gains the title bar above and one
  // border below, 60 + 30 + 8 = 98. The maximum grows by the same 16 and 38, from 300x200 to
  // 316x238.
  EXPECT_EQ(outer.GetMinimumSize(), engine::Size(116, 98));
  EXPECT_EQ(outer.GetMaximumSize(), engine::Size(316, 238));

  // Setting window constraints replaces the content ones; the content view
  // is then derived the other way.
  window.SetMinimumSize(engine::Size(216, 138));
  // The frame is now taken off again: 216 - 16 = 200 and 138 - 38 = 100. Only the minimum was set,
  // so the maximum has to survive the switch to window constraints and still come back as 300x200.
  EXPECT_EQ(window.GetContentMinimumSize(), engine::Size(200, 100));
  EXPECT_EQ(window.GetContentSizeConstraints().GetMaximumSize(),
            engine::Size(300, 200));
}

// The floor is 64 physical pixels a side, expressed in DIPs: 64 / 1 = 64 at scale 1 and 64 / 2 =
// 32 at scale 2. A maximum of 10x10 lies below both and is raised, but only when the window is
// transparent.
TEST(ShellWindowOptionsTest, ContentMaximumOfATransparentWindowHasAFloor) {
  struct Case {
    const char* name;
    bool transparent;
    float scale;
    engine::Size expected;
  };
  Case cases[] = {
      {"opaque keeps the maximum", false, 1.0f, {10, 10}},
      {"transparent at scale 1", true, 1.0f, {64, 64}},
      {"transparent at scale 2", true, 2.0f, {32, 32}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Transparency is taken from the constructor's options, so InitFromOptions is not needed in
    // this case.
    TestShellWindow window(
        test.transparent ? Options(R"({"transparent": true})") : Options("{}"));
    window.set_scale_factor(test.scale);
    window.SetContentSizeConstraints(
        SizeConstraints(engine::Size(), engine::Size(10, 10)));
    EXPECT_EQ(window.GetContentMaximumSize(), test.expected);
  }
  // With no maximum set, the floor must not turn the empty size into a 64x64 limit, which would
  // stop the window from growing.
  TestShellWindow unconstrained(Options(R"({"transparent": true})"));
  EXPECT_EQ(unconstrained.GetContentMaximumSize(), engine::Size());
}

// Expected colours are eight hex digits in alpha, red, green, blue order, so "#80FF0000" is
// half-transparent red. The last transparent row also shows that an explicit colour changes the
// painted background but not whether the window counts as translucent.
TEST(ShellWindowOptionsTest, BackgroundColour) {
  struct Case {
    const char* name;
    Dict options;
    const char* expected;
    bool translucent;
  };
  Case cases[] = {
      {"plain window is opaque white", Options(R"({})"),
       "SetBackgroundColor FFFFFFFF", false},
      {"transparent window is fully transparent",
       Options(R"({"transparent": true})"), "SetBackgroundColor 00000000",
       true},
      {"a material makes it transparent",
       Options(R"({"backgroundMaterial": "mica"})"),
       "SetBackgroundColor 00000000", true},
      {"the plain material does not",
       Options(R"({"backgroundMaterial": "none"})"),
       "SetBackgroundColor FFFFFFFF", false},
      {"a given colour wins, alpha first",
       Options(R"({"transparent": true, "backgroundColor": "#80FF0000"})"),
       "SetBackgroundColor 80FF0000", true},
      {"an unparsable colour is opaque white",
       Options(R"({"backgroundColor": "not a colour"})"),
       "SetBackgroundColor FFFFFFFF", false},
  };
  for (Case& test : cases) {
    SCOPED_TRACE(test.name);
    // The same options go to the constructor and to InitFromOptions because the window reads some
    // of them, such as `transparent`, while it is being constructed.
    TestShellWindow window(test.options);
    window.InitFromOptions(test.options);
    // ElementsAre with one entry requires exactly one background call, so setting a default first
    // and the chosen colour afterwards would fail.
    EXPECT_THAT(CallsStartingWith(window, "SetBackgroundColor"),
                ElementsAre(test.expected));
    EXPECT_EQ(window.IsTranslucent(), test.translucent);
  }
}

TEST(ShellWindowOptionsTest, FlagsTitleFullScreenAndShowing) {
  struct Case {
    const char* name;
    Dict options;
    std::vector<std::string> expected_calls;
    std::vector<std::string> unexpected_calls;
  };
  // Built at run time from the hooks, so the expectation follows whatever name the application
  // reports.
  const std::string app_title = "SetTitle " + GetAppLifecycleHooks().GetName();
  Case cases[] = {
      {"title defaults to the application name",
       Options(R"({})"),
       {app_title, "Show", "SetFullScreenAllowed true"},
       {"SetFullScreen true", "SetAlwaysOnTop true floating 0"}},
      {"title given", Options(R"({"title": "Notes"})"), {"SetTitle Notes"}, {}},
      {"hidden at creation", Options(R"({"show": false})"), {}, {"Show"}},
      {"full screen when allowed",
       Options(R"({"fullscreen": true})"),
       {"SetFullScreenAllowed true", "SetFullScreen true"},
       {}},
      {"always on top floats",
       Options(R"({"alwaysOnTop": true})"),
       {"SetAlwaysOnTop true floating 0"},
       {}},
      {"flags pass through",
       Options(
           R"({"closable": false, "movable": false, "hasShadow": false, "resizable": false, "skipTaskbar": true, "backgroundMaterial": "acrylic"})"),
       {"SetClosable false", "SetMovable false", "SetShadowEnabled false",
        "SetResizable false", "SetHiddenFromTaskbar true",
        "SetSystemBackdrop acrylic"},
       {}},
      {"absent flags leave the window alone",
       Options(R"({})"),
       {},
       {"SetClosable false", "SetMovable false", "SetResizable false",
        "SetHiddenFromTaskbar true"}},
  };
  for (Case& test : cases) {
    SCOPED_TRACE(test.name);
    TestShellWindow window;
    window.InitFromOptions(test.options);
    // Contains compares whole call strings, unlike CallsStartingWith, so "Show" is not satisfied
    // by a longer call that begins with it. Order and repetition are left unchecked.
    for (const std::string& call : test.expected_calls)
      EXPECT_THAT(window.calls(), Contains(call));
    for (const std::string& call : test.unexpected_calls)
      EXPECT_THAT(window.calls(), Not(Contains(call)));
  }

  // These two check the resulting state rather than the recorded calls: `fullscreenable` false
  // overrides a request for full screen made in the same options.
  TestShellWindow refused;
  refused.InitFromOptions(
      Options(R"({"fullscreen": true, "fullscreenable": false})"));
  EXPECT_FALSE(refused.IsFullScreen());
  TestShellWindow allowed;
  allowed.InitFromOptions(Options(R"({"fullscreen": true})"));
  EXPECT_TRUE(allowed.IsFullScreen());
}

// InitFromOptions is not called anywhere here, so everything checked must already be settled when
// the constructor returns.
TEST(ShellWindowOptionsTest, ConstructorOptions) {
  TestShellWindow plain;
  EXPECT_TRUE(plain.has_frame());
  EXPECT_EQ(plain.title_bar_style(), TitleBarStyle::kDefault);
  EXPECT_FALSE(plain.titlebar_overlay_enabled());

  // An overlay given as a dictionary both enables the overlay and supplies its height, whereas the
  // plain `true` used further down enables it and leaves the height at 0.
  TestShellWindow custom(Options(
      R"({"frame": false, "titleBarStyle": "hidden",
          "titleBarOverlay": {"height": 40}})"));
  EXPECT_FALSE(custom.has_frame());
  EXPECT_EQ(custom.title_bar_style(), TitleBarStyle::kCustom);
  EXPECT_TRUE(custom.titlebar_overlay_enabled());
  EXPECT_EQ(custom.titlebar_overlay_height(), 40);

  TestShellWindow other_style(
      Options(R"({"titleBarStyle": "hiddenInset", "titleBarOverlay": true})"));
  // Only "hidden" is shown to select the custom style; "hiddenInset" falls back to the default,
  // and the overlay is enabled regardless of that fallback.
  EXPECT_EQ(other_style.title_bar_style(), TitleBarStyle::kDefault);
  EXPECT_TRUE(other_style.titlebar_overlay_enabled());
  EXPECT_EQ(other_style.titlebar_overlay_height(), 0);

  // Modal is read only for a window with a parent.
  TestShellWindow orphan(Options(R"({"modal": true})"));
  EXPECT_FALSE(orphan.is_modal());
  // `plain` is declared before `child` and so is destroyed after it, which keeps the parent
  // pointer valid for the child's whole life.
  TestShellWindow child(Options(R"({"modal": true})"), &plain);
  EXPECT_TRUE(child.is_modal());
  EXPECT_EQ(child.parent(), &plain);
  EXPECT_NE(child.id(), plain.id());
}

TEST(ShellWindowGeometryTest, SizeAndPositionNeverWrapAround) {
  TestShellWindow window;
  window.SetBounds(engine::Rect(0, 0, 100, 100), false);
  window.SetPosition(engine::Point(kUnbounded - 10, 5));
  // Keeping the width of 100 would put the right edge at kUnbounded + 90, beyond what an int
  // holds. The width is cut to 10, so the edge lands exactly on kUnbounded; the height is far from
  // the limit and stays 100.
  EXPECT_EQ(window.GetBounds(), engine::Rect(kUnbounded - 10, 5, 10, 100));
  window.SetContentSize(engine::Size(200, 100));
  // A content size of 200x100 asks for an outer size of 216x138. The width is cut to 10 again at
  // this x, while the height of 138 fits below y = 5.
  EXPECT_EQ(window.GetBounds(), engine::Rect(kUnbounded - 10, 5, 10, 138));
  window.SetPosition(engine::Point(0, 0));
  // The cut width is not remembered as 216, so the content size has to be requested again once the
  // window is back at the origin.
  window.SetContentSize(engine::Size(200, 100));
  EXPECT_EQ(window.GetSize(), engine::Size(216, 138));
  EXPECT_EQ(window.GetContentBounds(), engine::Rect(8, 30, 200, 100));
}

class FixedProvider : public DraggableRegionProvider {
 public:
  // Answers the same code for every point, so the result of a hit test reveals which provider was
  // the one to decide.
  explicit FixedProvider(int code) : code_(code) {}
  int NonClientHitTest(const engine::Point& point) override { return code_; }

 private:
  int code_;
};

TEST(ShellWindowGeometryTest, HitTestOrder) {
  // The providers are registered by address and are declared before the windows, so they outlive
  // every window that lists them.
  FixedProvider caption(engine::HTCAPTION);
  FixedProvider nothing(engine::HTNOWHERE);
  FixedProvider client(engine::HTCLIENT);

  TestShellWindow framed;
  EXPECT_EQ(framed.NonClientHitTest(engine::Point(1, 1)), engine::HTNOWHERE);
  framed.AddDraggableRegionProvider(&caption);
  // `nothing` is now asked before `caption`. Its HTNOWHERE means no opinion, so the question
  // passes on and the caption answer still comes through.
  framed.AddDraggableRegionProvider(&nothing);
  // A framed window does not answer resize borders itself.
  EXPECT_EQ(framed.NonClientHitTest(engine::Point(1, 1)), engine::HTCAPTION);
  // The last added provider is asked first.
  framed.AddDraggableRegionProvider(&client);
  // Had this second add moved `caption` to the end, it would be asked first and the next check
  // would see HTCAPTION instead of HTCLIENT.
  framed.AddDraggableRegionProvider(&caption);  // already listed: stays put
  EXPECT_EQ(framed.NonClientHitTest(engine::Point(50, 50)), engine::HTCLIENT);
  framed.RemoveDraggableRegionProvider(&client);
  EXPECT_EQ(framed.NonClientHitTest(engine::Point(50, 50)), engine::HTCAPTION);

  TestShellWindow frameless(Options(R"({"frame": false})"));
  frameless.AddDraggableRegionProvider(&caption);
  // x = 1 lies in the left resize border, which a frameless window answers before asking its
  // providers; otherwise the caption provider would win here as it does at (50, 50).
  EXPECT_EQ(frameless.NonClientHitTest(engine::Point(1, 50)), engine::HTLEFT);
  EXPECT_EQ(frameless.NonClientHitTest(engine::Point(50, 50)),
            engine::HTCAPTION);
  // Without resizing there is no border to grab, so the same point (1, 50) falls through to the
  // provider.
  frameless.SetResizable(false);
  EXPECT_EQ(frameless.NonClientHitTest(engine::Point(1, 50)),
            engine::HTCAPTION);

  // The flag gives a framed window the frameless border handling, although its caption provider is
  // still listed.
  framed.set_frameless_hit_test(true);
  EXPECT_EQ(framed.NonClientHitTest(engine::Point(1, 50)), engine::HTLEFT);
}

// Logs each notification as "<name> <operation>" and prevents where told.
class RecordingObserver : public ShellWindowObserver {
 public:
  // The log is borrowed and must outlive the observer. Sharing one log between several observers
  // is what lets the tests check the order in which they are called.
  RecordingObserver(std::vector<std::string>* log, std::string name)
      : log_(log), name_(std::move(name)) {}

  void OnCloseButtonClicked(bool* prevent) override {
    Log("close-button", prevent, prevent_close_button);
  }
  void OnWindowClose(bool* prevent) override {
    Log("close", prevent, prevent_close);
  }
  void OnWindowClosed() override {
    Log("closed");
    // Runs after the entry is logged, so a test can change the observer list from inside the
    // notification and still see that the call arrived.
    if (on_closed)
      on_closed();
  }
  void OnWindowEndSessionQuery(const std::vector<std::string>& reasons,
                               bool* prevent) override {
    // An empty list is tested first because indexing it would be undefined behaviour; only the
    // first reason is logged.
    Log("end-session-query " + (reasons.empty() ? "" : reasons[0]), prevent,
        prevent_end_session);
  }
  void OnWindowWillMove(const engine::Rect& bounds, bool* prevent) override {
    Log("will-move " + bounds.ToString(), prevent, prevent_move);
  }
  void OnWindowWillResize(const engine::Rect& bounds,
                          ResizeEdge edge,
                          bool* prevent) override {
    // The edge is logged as its fixed number, for example 7 for kLeft.
    Log("will-resize " + std::to_string(static_cast<int>(edge)), prevent,
        prevent_resize);
  }
  void OnSystemContextMenu(int x, int y, bool* prevent) override {
    // The constant false means this recorder never vetoes the system menu.
    Log("context-menu " + std::to_string(x) + "," + std::to_string(y), prevent,
        false);
  }
  void OnWindowResize() override { Log("resize"); }
  void OnWindowFocus() override {
    Log("focus");
    if (on_focus)
      on_focus();
  }
  void OnWindowEnterFullScreen() override { Log("enter-full-screen"); }
  void OnTitleBarOverlayLayout(const engine::Rect& overlay) override {
    Log("overlay " + overlay.ToString());
  }

  // Public so that a test can flip them between notifications; each is read at the moment its
  // notification arrives.
  bool prevent_close_button = false;
  bool prevent_close = false;
  bool prevent_end_session = false;
  bool prevent_move = false;
  bool prevent_resize = false;
  std::function<void()> on_closed;
  std::function<void()> on_focus;

 private:
  void Log(const std::string& what) { log_->push_back(name_ + " " + what); }
  // Logs what the flag held on arrival, then prevents when told.
  void Log(const std::string& what, bool* prevent, bool do_prevent) {
    // The flag is read before this observer touches it, so "(prevented)" reports a veto by an
    // earlier observer and not its own.
    log_->push_back(name_ + " " + what + (*prevent ? " (prevented)" : ""));
    // Writes only true. Storing `do_prevent` directly would let a later observer erase an earlier
    // veto.
    if (do_prevent)
      *prevent = true;
  }

  std::vector<std::string>* log_;
  std::string name_;
};

class CancelledListObserver : public WindowListObserver {
 public:
  // Registration spans exactly the object's lifetime, so the window list holds no pointer to it
  // after destruction.
  CancelledListObserver() { WindowList::AddObserver(this); }
  ~CancelledListObserver() override { WindowList::RemoveObserver(this); }
  void OnWindowCloseCancelled(ShellWindow* window) override {
    // The pointers are kept for comparison only and are not dereferenced, so an entry may outlast
    // its window.
    cancelled.push_back(window);
  }
  std::vector<ShellWindow*> cancelled;
};

class ShellWindowObserverTest : public ::testing::Test {
 protected:
  ShellWindowObserverTest() {
    window_->AddObserver(&first_);
    window_->AddObserver(&second_);
  }
  ~ShellWindowObserverTest() override {
    // The observers are declared after `window_` and are therefore destroyed before it, so they
    // must be taken off the list here while both sides still exist. The check covers tests that
    // have already destroyed the window.
    if (window_) {
      window_->RemoveObserver(&first_);
      window_->RemoveObserver(&second_);
    }
  }

  // Declared first so that it is destroyed last, after the observers that hold its address.
  std::vector<std::string> log_;
  std::unique_ptr<TestShellWindow> window_ =
      std::make_unique<TestShellWindow>();
  RecordingObserver first_{&log_, "first"};
  RecordingObserver second_{&log_, "second"};
  CancelledListObserver list_observer_;
};

TEST_F(ShellWindowObserverTest, ClosePreventedThenAllowed) {
  // The veto comes from the first observer, so the second entry is logged with the mark, and the
  // second pass, "close", must not appear at all.
  first_.prevent_close_button = true;
  window_->Close();
  EXPECT_THAT(log_, ElementsAre("first close-button",
                                "second close-button (prevented)"));
  EXPECT_FALSE(window_->IsClosed());
  EXPECT_THAT(list_observer_.cancelled, ElementsAre(window_.get()));
  EXPECT_THAT(WindowList::GetWindows(), Contains(window_.get()));

  // The second pass can prevent too, without telling the window list.
  log_.clear();
  first_.prevent_close_button = false;
  second_.prevent_close = true;
  window_->Close();
  // No entry carries the mark although the close is vetoed: the veto comes from the last observer
  // called, which logs before it sets the flag.
  EXPECT_THAT(log_, ElementsAre("first close-button", "second close-button",
                                "first close", "second close"));
  EXPECT_FALSE(window_->IsClosed());
  // Still the single entry from the first attempt.
  EXPECT_EQ(list_observer_.cancelled.size(), 1u);

  log_.clear();
  // Drops the platform calls of the two vetoed attempts, so the list checked below belongs to the
  // successful close alone.
  window_->ClearCalls();
  second_.prevent_close = false;
  window_->Close();
  EXPECT_THAT(log_, ElementsAre("first close-button", "second close-button",
                                "first close", "second close", "first closed",
                                "second closed"));
  EXPECT_THAT(window_->calls(), ElementsAre("Close", "CloseNow"));
  EXPECT_TRUE(window_->IsClosed());
  EXPECT_THAT(WindowList::GetWindows(), Not(Contains(window_.get())));
}

TEST_F(ShellWindowObserverTest, ClosedIsToldOnceAcrossCloseAndDestruction) {
  window_->NotifyWindowClosed();
  // The repeated notification must add nothing to the log.
  window_->NotifyWindowClosed();
  EXPECT_THAT(log_, ElementsAre("first closed", "second closed"));
  window_->RemoveObserver(&first_);
  window_->RemoveObserver(&second_);
  window_.reset();
  EXPECT_EQ(log_.size(), 2u);

  // A window destroyed without closing tells its observers on the way out.
  auto other = std::make_unique<TestShellWindow>();
  RecordingObserver third(&log_, "third");
  other->AddObserver(&third);
  // reset() clears the unique_ptr before it deletes the window, so `other` would already be null
  // inside the callback. The raw pointer still reaches the window while its destructor notifies.
  TestShellWindow* raw_other = other.get();
  // `third` takes itself off the list during the notification, which also exercises removal while
  // the observers are being walked.
  third.on_closed = [&] { raw_other->RemoveObserver(&third); };
  other.reset();
  EXPECT_EQ(log_.back(), "third closed");
}

TEST_F(ShellWindowObserverTest, PreventFlagsAreTheOrOfAllObservers) {
  struct Case {
    const char* name;
    bool first_prevents;
    bool second_prevents;
  };
  const Case cases[] = {
      {"nobody", false, false},
      {"first", true, false},
      {"second", false, true},
      {"both", true, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const bool expected = test.first_prevents || test.second_prevents;
    // One switch per observer drives all three notifications, so each row covers the same
    // combination for session end, move and resize.
    first_.prevent_end_session = first_.prevent_move = first_.prevent_resize =
        test.first_prevents;
    second_.prevent_end_session = second_.prevent_move =
        second_.prevent_resize = test.second_prevents;
    // Cleared for each row, so the count of 6 below is three notifications times two observers.
    log_.clear();
    EXPECT_EQ(window_->NotifyWindowEndSessionQuery({"logoff"}), expected);
    EXPECT_EQ(window_->NotifyWindowWillMove(engine::Rect(1, 2, 3, 4)),
              expected);
    EXPECT_EQ(
        window_->NotifyWindowWillResize(engine::Rect(), ResizeEdge::kLeft),
        expected);
    // Both observers are always called.
    EXPECT_EQ(log_.size(), 6u);
    EXPECT_EQ(log_[0], "first end-session-query logoff");
  }
  // The coordinates are passed through unchanged, including a negative x as on a monitor left of
  // the primary one.
  EXPECT_FALSE(window_->NotifySystemContextMenu(-3, 7));
  EXPECT_EQ(log_.back(), "second context-menu -3,7");
}

TEST_F(ShellWindowObserverTest, OverlayLayoutComesBeforeResizeAndFullScreen) {
  // Storing the rectangle must not notify by itself: the exact list below starts with the overlay
  // entries that belong to the resize.
  window_->SetTitleBarOverlayRect(engine::Rect(600, 0, 200, 32));
  window_->NotifyWindowResize();
  // The overlay is announced again although its rectangle has not changed, and both observers hear
  // it before either hears of full screen.
  window_->NotifyWindowEnterFullScreen();
  EXPECT_THAT(
      log_,
      ElementsAre("first overlay 600,0 200x32", "second overlay 600,0 200x32",
                  "first resize", "second resize", "first overlay 600,0 200x32",
                  "second overlay 600,0 200x32", "first enter-full-screen",
                  "second enter-full-screen"));
}

TEST_F(ShellWindowObserverTest, ObserverRemovedDuringTheWalkIsNotCalled) {
  // `first_` was added first and is called first, so `second_` is removed while its own turn is
  // still to come.
  first_.on_focus = [&] { window_->RemoveObserver(&second_); };
  window_->NotifyWindowFocus();
  EXPECT_THAT(log_, ElementsAre("first focus"));
  EXPECT_FALSE(window_->HasObserver(&second_));
  window_->AddObserver(&second_);
  // Without clearing the hook, the next focus notification would remove `second_` again before it
  // was reached.
  first_.on_focus = nullptr;
  window_->NotifyWindowFocus();
  EXPECT_THAT(log_, ElementsAre("first focus", "first focus", "second focus"));
}

}  // namespace
}  // namespace vornelle
