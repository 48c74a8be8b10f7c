// Script windows driven by the desktop's user actions (title-bar drags,
// border resizes, caption buttons, the system menu, app commands, the end of
// the session): the events script sees, in order, with their arguments and
// what preventing them changes; and destruction from inside a listener of
// a user action.
#include "browser/api/js_window.h"

#include <memory>
#include <string>
#include <vector>

#include "browser/app_lifecycle.h"
#include "browser/ui/shell_window_views.h"
#include "browser/ui/window_list.h"
#include "common/event_emitter.h"
#include "common/test/node_test_environment.h"
#include "engine/base/test/task_environment.h"
#include "engine/os/os_user_actions.h"
#include "engine/os/os_window_table.h"
#include "engine/views/engine_screen.h"
#include "engine/views/toolkit_state.h"
#include "engine/views/views_test_api.h"
#include "engine/views/widget.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

// Runs script windows on a simulated desktop and compares what script recorded with what the
// desktop did. SetUp() publishes the window module as `binding` and defines make() and take() in
// script. A test makes windows as globals, gets their native handles through Handle(), and lets
// actions_ perform user gestures on the windows in table_. Results come back as text from
// RunToString() or straight from table_. The record and the `prevent` set live in script and last
// for the whole test, so a prevented event stays prevented until it is deleted from the set.
class JsWindowTest : public test::NodeTest {
 protected:
  // The base fixture must be set up first, because isolate(), context(), node_env() and Run() used
  // below come from it. The lifecycle is taken through both launch notifications before a window
  // is made.
  void SetUp() override {
    test::NodeTest::SetUp();
    lifecycle_ = std::make_unique<AppLifecycle>();
    lifecycle_->NotifyLaunchWillFinish();
    lifecycle_->NotifyLaunchFinished(engine::GenericValue::Dict());
    v8::HandleScope scope(isolate());
    // EventEmitter.call(win) in make() sets up the state of one object, not its methods. Those
    // come from this prototype, which is handed over before the module is initialized.
    SetEventEmitterPrototype(
        isolate(), Run("require('events').prototype").As<v8::Object>());
    v8::Local<v8::Object> exports = v8::Object::New(isolate());
    InitializeWindowModule(exports, v8::Undefined(isolate()), context(),
                           nullptr);
    node_env().SetGlobal("binding", exports);
    // make(options): a window whose events are recorded as
    // "name arguments..." (the event object left out); take(win) hands the
    // record over and clears it. `prevent` names events to prevent.
    Run(R"js(
      const EventEmitter = require('events');
      globalThis.prevent = new Set();
      globalThis.make = (options) => {
        const win = binding.createWindow(options);
        EventEmitter.call(win);
        win.seen = [];
        for (const name of ['close', 'closed', 'blur', 'focus', 'show',
                            'hide', 'maximize', 'unmaximize', 'minimize',
                            'restore', 'will-resize', 'resize', 'resized',
                            'will-move', 'move', 'moved', 'app-command',
                            'system-context-menu', 'query-session-end',
                            'session-end']) {
          win.on(name, (event, ...args) => {
            win.seen.push([name, ...args.map((a) => JSON.stringify(a))]
                .join(' '));
            if (prevent.has(name))
              event.preventDefault();
          });
        }
        return win;
      };
      globalThis.take = (win, skip = ['focus', 'blur']) => {
        const seen = win.seen.filter((e) => !skip.includes(e.split(' ')[0]));
        win.seen = [];
        return seen.join(', ');
      };
    )js");
  }

  // Windows go first, while script and the lifecycle still exist. The queue is then drained, so
  // that tasks posted by their destruction run before the lifecycle is reset.
  void TearDown() override {
    Run("for (const win of binding.getAllWindows()) win.destroy();");
    task_environment_.RunUntilIdle();
    lifecycle_.reset();
    test::NodeTest::TearDown();
  }

  // The native window handle of the script window `name` (a global).
  engine::OsWindowHandle Handle(const std::string& name) {
    // The id crosses from script as decimal text. An id without a window, or a window whose native
    // side is gone, gives 0, so take the handle before an action that may destroy the window.
    const int id = std::stoi(RunToString("String(" + name + ".id)"));
    JsWindow* window = JsWindow::FromId(id);
    return window && window->window() ? window->window()->GetPlatformHandle()
                                      : 0;
  }

  // Members are built in this order and destroyed in reverse. The task environment outlives the
  // others, and table_ must come before actions_, which is given its address.
  engine::test::TaskEnvironment task_environment_;
  engine::OsWindowTable table_;
  engine::EngineScreen screen_;
  engine::ToolkitState toolkit_state_;
  engine::OsUserActions actions_{&table_};
  std::unique_ptr<AppLifecycle> lifecycle_;
};

TEST_F(JsWindowTest, UserMovesAndResizes) {
  Run("globalThis.win = make({width: 400, height: 300, x: 100, y: 100});");
  // Drops what creation recorded, so that the next take() starts with the user's action.
  Run("take(win)");
  const engine::OsWindowHandle handle = Handle("win");
  ASSERT_NE(handle, 0u);

  // The point is an offset from where the drag starts, not a screen position: 100 + 30 and 100 +
  // 20 give the 130,120 expected below, with the size unchanged.
  ASSERT_TRUE(actions_.DragTitleBar(handle, {engine::Point(30, 20)}));
  EXPECT_EQ(RunToString("take(win)"),
            "will-move {\"x\":130,\"y\":120,\"width\":400,\"height\":300}, "
            "move, moved");
  EXPECT_EQ(RunToString("JSON.stringify(win.getPosition())"), "[130,120]");

  // A prevented move keeps the window where it is.
  Run("prevent.add('will-move')");
  // The gesture still reports success when script prevents it; only the position tells. Had the
  // move gone through, the window would be at 140,130.
  ASSERT_TRUE(actions_.DragTitleBar(handle, {engine::Point(10, 10)}));
  EXPECT_EQ(RunToString("JSON.stringify(win.getPosition())"), "[130,120]");
  // Entries can be split on a comma and a space because JSON.stringify puts no space after its own
  // commas. A space alone then parts an entry's name from its arguments.
  EXPECT_EQ(RunToString("take(win).split(', ')[0].split(' ')[0]"), "will-move");

  // 'will-move' is still prevented here, and the resize goes through all the same. Dragging the
  // right edge by 50 turns the width 400 into 450 and leaves the origin at 130,120.
  ASSERT_TRUE(
      actions_.ResizeBorder(handle, engine::HTRIGHT, {engine::Point(50, 0)}));
  EXPECT_EQ(RunToString("take(win, ['focus', 'blur', 'move'])"),
            "will-resize {\"x\":130,\"y\":120,\"width\":450,\"height\":300} "
            "{\"edge\":\"right\"}, resize, resized");
  Run("prevent.add('will-resize')");
  // Unprevented, this drag would move the left edge to 110 and give 470 by 320, so an unchanged
  // [450,300] shows that the listener's answer was obeyed.
  ASSERT_TRUE(actions_.ResizeBorder(handle, engine::HTBOTTOMLEFT,
                                    {engine::Point(-20, 20)}));
  EXPECT_EQ(RunToString("JSON.stringify(win.getSize())"), "[450,300]");
  // The edge is the last argument of the first entry, hence the pop() after splitting on spaces.
  EXPECT_EQ(RunToString("take(win).split(', ')[0].split(' ').pop()"),
            "{\"edge\":\"bottom-left\"}");
}

TEST_F(JsWindowTest, CaptionButtonsAndTheSystemMenu) {
  Run("globalThis.win = make({});");
  Run("take(win)");
  const engine::OsWindowHandle handle = Handle("win");
  ASSERT_TRUE(actions_.ClickCaptionButton(handle, engine::HTMAXBUTTON));
  // The same menu command undoes both states. The event depends on the state being left:
  // 'unmaximize' here, 'restore' after the minimise below.
  ASSERT_TRUE(actions_.ChooseSystemMenuItem(handle, engine::SC_RESTORE));
  ASSERT_TRUE(actions_.ClickCaptionButton(handle, engine::HTMINBUTTON));
  ASSERT_TRUE(actions_.ChooseSystemMenuItem(handle, engine::SC_RESTORE));
  // Moves and resizes are skipped, because changing state may also change the bounds and only the
  // order of the state events matters here.
  EXPECT_EQ(RunToString("take(win, ['focus', 'blur', 'move', 'resize'])"),
            "maximize, unmaximize, minimize, restore");

  // The close button: prevented first, then allowed.
  Run("prevent.add('close')");
  ASSERT_TRUE(actions_.ClickCaptionButton(handle, engine::HTCLOSE));
  // Closes can be pending after the click. Flushing them before the check shows that the window
  // survived because of the listener and not because the close had yet to run.
  engine::ViewsTestApi::FlushPendingCloses();
  EXPECT_EQ(RunToString("win.isDestroyed()"), "false");
  Run("prevent.delete('close')");
  ASSERT_TRUE(actions_.ClickCaptionButton(handle, engine::HTCLOSE));
  engine::ViewsTestApi::FlushPendingCloses();
  task_environment_.RunUntilIdle();
  // The first 'close' is the prevented click and the second the allowed one; 'closed' follows only
  // the latter. The record is a plain property of the script object, so it can still be read after
  // the window is destroyed.
  EXPECT_EQ(RunToString("take(win, ['focus', 'blur', 'hide'])"),
            "close, close, closed");
  EXPECT_EQ(RunToString("win.isDestroyed()"), "true");
  EXPECT_TRUE(WindowList::IsEmpty());
}

TEST_F(JsWindowTest, CommandsMenusAndTheSession) {
  Run("globalThis.win = make({});");
  Run("take(win)");
  const engine::OsWindowHandle handle = Handle("win");
  // Script gets the command as a name, not a number: 1 arrives as "browser-backward".
  actions_.AppCommand(handle, 1);
  // The screen position travels packed in lParam, x in the low word and y in the high word, and
  // must come out as separate x and y.
  table_.Send(handle, engine::WM_CONTEXTMENU, handle, engine::MakeLParam(7, 8));
  // Nobody objects to the query, so the session ends: the call returns true and 'session-end'
  // follows 'query-session-end' with the same reason.
  EXPECT_TRUE(actions_.EndSession(engine::ENDSESSION_LOGOFF));
  Run("prevent.add('query-session-end')");
  // A prevented query makes the call return false, and no 'session-end' is recorded after it.
  // Flags of 0 are reported as "shutdown".
  EXPECT_FALSE(actions_.EndSession(0));
  EXPECT_EQ(RunToString("take(win)"),
            "app-command \"browser-backward\", "
            "system-context-menu {\"x\":7,\"y\":8}, "
            "query-session-end [\"logoff\"], session-end [\"logoff\"], "
            "query-session-end [\"shutdown\"]");
}

TEST_F(JsWindowTest, AListenerOfAUserActionMayDestroyTheWindow) {
  // [event, the user action that causes it]
  struct Case {
    const char* event;
    // A plain function pointer is enough because the lambdas in the table capture nothing; the
    // actions and the handle are passed in.
    bool (*act)(engine::OsUserActions&, engine::OsWindowHandle);
  };
  const Case cases[] = {
      {"will-move",
       [](engine::OsUserActions& actions, engine::OsWindowHandle handle) {
         return actions.DragTitleBar(handle, {engine::Point(5, 5)});
       }},
      {"resize",
       [](engine::OsUserActions& actions, engine::OsWindowHandle handle) {
         return actions.ResizeBorder(handle, engine::HTLEFT,
                                     {engine::Point(-5, 0)});
       }},
      {"maximize",
       [](engine::OsUserActions& actions, engine::OsWindowHandle handle) {
         return actions.ClickCaptionButton(handle, engine::HTMAXBUTTON);
       }},
      {"close",
       [](engine::OsUserActions& actions, engine::OsWindowHandle handle) {
         return actions.ClickCaptionButton(handle, engine::HTCLOSE);
       }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.event);
    // This listener is added after the recording one from make(), and listeners run in the order
    // they were added. The event is therefore already in win.seen when destroy() runs, and has to
    // be the last entry there.
    Run(std::string("globalThis.win = make({}); win.calls = 0; win.on('") +
        test.event + "', () => { win.calls++; win.destroy(); });");
    const engine::OsWindowHandle handle = Handle("win");
    // The result is not checked, since the window is destroyed in the middle of the gesture; what
    // script saw decides the case.
    test.act(actions_, handle);
    engine::ViewsTestApi::FlushPendingCloses();
    task_environment_.RunUntilIdle();
    // Nothing is emitted after the event whose listener destroyed it.
    EXPECT_EQ(RunToString("[win.calls, win.isDestroyed(), "
                          "take(win).split(', ').pop().split(' ')[0]].join()"),
              std::string("1,true,") + test.event);
  }
  EXPECT_TRUE(WindowList::IsEmpty());
}

TEST_F(JsWindowTest, MessageHooksSeeTheDesktopsOwnMessages) {
  // A user's maximise sends WM_SIZE with SIZE_MAXIMIZED and the client size
  // packed into lParam; the hook sees the raw bytes of both.
  Run(R"js(
    globalThis.win = make({width: 400, height: 300});
    globalThis.sizes = [];
    win.addMessageHook(0x0005, (wparam, lparam) => {
      sizes.push([wparam.readBigUInt64LE(), lparam.readBigInt64LE()]);
    });
  )js");
  const engine::OsWindowHandle handle = Handle("win");
  ASSERT_TRUE(actions_.ClickCaptionButton(handle, engine::HTMAXBUTTON));
  // Read after the maximise, so it is the client size that the last WM_SIZE carried.
  const engine::Rect client = table_.GetClientRect(handle);
  // Width fills the low 16 bits and height the next 16. A client area of 1920 by 1080 would give
  // 1080 * 65536 + 1920 = 70780800.
  const int64_t packed = static_cast<int64_t>(client.width()) |
                         (static_cast<int64_t>(client.height()) << 16);
  // pop() takes the newest message, whatever sizes came before it. The 2 is SIZE_MAXIMIZED, and
  // String() joins the two BigInts with a comma and without their "n" suffix.
  EXPECT_EQ(RunToString("String(sizes.pop())"), "2," + std::to_string(packed));
  // Unhooked, nothing more arrives.
  Run("win.clearMessageHooks(); sizes.length = 0;");
  // Restoring changes the size again, so a hook still in place would have added an entry to the
  // emptied list.
  ASSERT_TRUE(actions_.ChooseSystemMenuItem(handle, engine::SC_RESTORE));
  EXPECT_EQ(RunToString("sizes.length"), "0");
}

TEST_F(JsWindowTest, MousePassThroughLetsThePointerReachTheWindowBelow) {
  // Both windows have the same bounds, so the stacking order alone decides which one is hit. The
  // one made last starts on top.
  Run("globalThis.below = make({width: 400, height: 300, x: 100, y: 100});"
      "globalThis.above = make({width: 400, height: 300, x: 100, y: 100});");
  const engine::OsWindowHandle below = Handle("below");
  const engine::OsWindowHandle above = Handle("above");
  ShellWindowViews* native =
      ShellWindowViews::FromPlatformHandle(above);
  ASSERT_TRUE(native);
  const engine::Point point(300, 250);
  // The hit test may return a child window, so the result is taken up to its root before it is
  // compared with the top-level handles.
  auto top_at_point = [&] {
    return table_.GetRoot(table_.WindowFromPoint(point));
  };
  ASSERT_EQ(top_at_point(), above);

  // [arguments, the pointer's window, moves forwarded]
  struct Case {
    const char* arguments;
    engine::OsWindowHandle reached;
    bool forwarded;
  };
  // The cases share one window, so each call must also undo the state left by the one before.
  // Forwarding needs both a true first argument and a real boolean: {forward: 1} does not turn it
  // on, and neither does {forward: true} with false.
  const Case cases[] = {
      {"true", below, false},
      {"false", above, false},
      {"true, {forward: true}", below, true},
      {"true, {forward: 1}", below, false},
      {"false, {forward: true}", above, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.arguments);
    Run(std::string("above.setIgnoreMouseEvents(") + test.arguments + ")");
    EXPECT_EQ(top_at_point(), test.reached);
    EXPECT_EQ(native->forwarding_mouse_messages(), test.forwarded);
  }
  // A window see-through by its opacity stays layered but takes the pointer.
  Run("above.setOpacity(0.5); above.setIgnoreMouseEvents(true);"
      "above.setIgnoreMouseEvents(false)");
  // Opacity needs the layered style too, so switching the pass-through off must not remove it. The
  // pointer must reach the window again nonetheless.
  EXPECT_TRUE(table_.GetExtendedStyle(above) & engine::WS_EX_LAYERED);
  EXPECT_EQ(top_at_point(), above);
}

TEST_F(JsWindowTest, AWindowThatIsNotFocusableIsNeverActivated) {
  Run("globalThis.win = make({width: 300, height: 200});"
      "globalThis.other = make({width: 300, height: 200, x: 500, y: 0});");
  const engine::OsWindowHandle handle = Handle("win");
  const engine::OsWindowHandle other = Handle("other");
  // Lets the activation settle. The window made last holds it, which gives the checks below a
  // state in which `win` is inactive.
  task_environment_.RunUntilIdle();
  ASSERT_EQ(table_.GetActive(), other);

  // focus() on a window that cannot be focused must not activate it, and the click below must not
  // either.
  Run("win.setFocusable(false); win.focus();");
  task_environment_.RunUntilIdle();
  EXPECT_EQ(RunToString("win.isFocusable()"), "false");
  EXPECT_TRUE(table_.GetExtendedStyle(handle) & engine::WS_EX_NOACTIVATE);
  EXPECT_NE(table_.GetActive(), handle);
  actions_.ClickToActivate(handle);
  EXPECT_NE(table_.GetActive(), handle);
  EXPECT_EQ(RunToString("win.isFocused()"), "false");

  Run("win.setFocusable(true)");
  EXPECT_EQ(RunToString("win.isFocusable()"), "true");
  EXPECT_FALSE(table_.GetExtendedStyle(handle) & engine::WS_EX_NOACTIVATE);
  // The same click that did nothing before now activates the window, so the earlier refusals came
  // from the focusable setting.
  actions_.ClickToActivate(handle);
  task_environment_.RunUntilIdle();
  EXPECT_EQ(table_.GetActive(), handle);
  EXPECT_EQ(RunToString("win.isFocused()"), "true");

  // Made unfocusable while active, it gives up the activation.
  Run("win.setFocusable(false)");
  task_environment_.RunUntilIdle();
  EXPECT_NE(table_.GetActive(), handle);
}

TEST_F(JsWindowTest, AUserResizeKeepsTheAspectRatio) {
  // Without a frame, no title bar or borders enter the sizes that the ratio is applied to.
  Run("globalThis.win = make({width: 400, height: 300, x: 100, y: 100,"
      "                       frame: false});");
  const engine::OsWindowHandle handle = Handle("win");
  // [ratio and extra size, edge, drag, the size after]
  struct Case {
    const char* arguments;
    int edge;
    engine::Point drag;
    const char* size;
  };
  // Each case starts from the size the last one left. Ratio 2: 400 + 200 = 600 wide gives 300
  // high; then 300 + 100 = 400 high gives 800 wide. With ratio 1 and 100 of extra width, 800 - 200
  // = 600 wide leaves 600 - 100 = 500 high. Without a ratio, 500 - 150 = 350 high and the width
  // stays 600.
  const Case cases[] = {
      {"2", engine::HTRIGHT, engine::Point(200, 0), "[600,300]"},
      {"2", engine::HTBOTTOM, engine::Point(0, 100), "[800,400]"},
      {"1, {width: 100, height: 0}", engine::HTRIGHT, engine::Point(-200, 0),
       "[600,500]"},
      // No ratio: the drag alone decides.
      {"0", engine::HTBOTTOM, engine::Point(0, -150), "[600,350]"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.arguments);
    Run(std::string("win.setAspectRatio(") + test.arguments + ")");
    ASSERT_TRUE(actions_.ResizeBorder(handle, test.edge, {test.drag}));
    EXPECT_EQ(RunToString("JSON.stringify(win.getSize())"), test.size);
  }
}

TEST_F(JsWindowTest, MovingInTheZOrder) {
  Run("globalThis.a = make({}); globalThis.b = make({});"
      "globalThis.c = make({});");
  const engine::OsWindowHandle a = Handle("a");
  const engine::OsWindowHandle b = Handle("b");
  const engine::OsWindowHandle c = Handle("c");
  // Keeps the table's front-to-back order but drops windows other than these three, so that the
  // lists can be compared exactly.
  auto order = [&] {
    std::vector<engine::OsWindowHandle> ours;
    for (engine::OsWindowHandle handle : table_.ZOrder()) {
      if (handle == a || handle == b || handle == c)
        ours.push_back(handle);
    }
    return ours;
  };
  using Order = std::vector<engine::OsWindowHandle>;
  // Each new window goes on top, so the order is the reverse of their creation.
  ASSERT_EQ(order(), (Order{c, b, a}));
  EXPECT_EQ(RunToString("a.getMediaSourceId()"),
            "window:" + std::to_string(a) + ":0");

  // [script, the order after]
  const std::pair<const char*, Order> cases[] = {
      {"a.moveTop()", {a, c, b}},
      {"b.moveAbove(c.getMediaSourceId())", {a, b, c}},
      {"c.moveAbove(a.getMediaSourceId())", {c, a, b}},
      {"c.moveAbove(a.getMediaSourceId())", {c, a, b}},
      {"a.moveAbove(a.getMediaSourceId())", {c, a, b}},
      {"b.moveAbove(a.getMediaSourceId().replace(/:0$/, ':-2'))", {c, b, a}},
  };
  // The cases build on each other, so they cannot be reordered on their own. Repeating a move, or
  // moving a window above itself, leaves the order alone. The last case shows that the number
  // after the second colon may be other than 0.
  for (const auto& [script, expected] : cases) {
    SCOPED_TRACE(script);
    Run(script);
    EXPECT_EQ(order(), expected);
  }
  // The activation stays where it was; a hidden window stays hidden.
  EXPECT_EQ(table_.GetActive(), c);
  Run("b.hide(); b.moveTop(); b.moveAbove(c.getMediaSourceId())");
  EXPECT_EQ(RunToString("b.isVisible()"), "false");
  EXPECT_FALSE(table_.IsVisible(b));
  // Brings back a known order with `b` visible, which the failing calls below must leave
  // untouched.
  Run("b.show(); c.moveTop()");
  ASSERT_EQ(order(), (Order{c, b, a}));

  // Texts that name no window throw an Error and change nothing.
  const std::string texts[] = {
      "", "window:", "window:1", "screen:" + std::to_string(a) + ":0",
        "window:" + std::to_string(a) + ":x", "window:99999999:0",
      "window:" + std::to_string(a) + "0000000000000:0"};
  // These cover missing parts, a wrong prefix, a last part that is not a number, a handle without
  // a window, and a real handle with zeros appended, which must not be cut down to the real one.
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    // The script's value is its last expression: 'moved' if nothing was thrown, which fails the
    // comparison. The constructor's name tells a plain Error from a TypeError.
    EXPECT_EQ(RunToString("try { a.moveAbove('" + text +
                          "'); 'moved' } catch (e) { "
                          "`${e.constructor.name}: ${e.message}` }"),
              "Error: No window to move above has the media source id \"" +
                  text + "\"");
    EXPECT_EQ(order(), (Order{c, b, a}));
  }
}

TEST_F(JsWindowTest, TabletModeIsTheDesktops) {
  Run("globalThis.win = make({});");
  EXPECT_EQ(RunToString("win.isTabletMode()"), "false");
  // The flag changes after the window was made, so the next answer must come from the desktop's
  // current state and not from one stored at creation.
  table_.system_info().set_tablet_mode(true);
  EXPECT_EQ(RunToString("win.isTabletMode()"), "true");
}

TEST_F(JsWindowTest, TheShapeReachesTheWidget) {
  Run("globalThis.win = make({width: 300, height: 200});");
  ShellWindowViews* native =
      ShellWindowViews::FromPlatformHandle(Handle("win"));
  ASSERT_TRUE(native);
  // The negative width is raised to 0 and the rectangle stays in the list, so two entries are
  // expected.
  Run("win.setShape([{x: 0, y: 0, width: 100, height: 50},"
      "              {x: 10, y: 60, width: -4, height: 20}])");
  ASSERT_TRUE(native->widget()->shape());
  EXPECT_EQ(*native->widget()->shape(),
            (std::vector<engine::Rect>{engine::Rect(0, 0, 100, 50),
                                       engine::Rect(10, 60, 0, 20)}));
  // A bad list changes nothing; an empty one gives the plain rectangle.
  Run("try { win.setShape([{x: 0, y: 0, width: 1, height: 1}, 5]); } "
      "catch (e) {}");
  // The first rectangle of the bad list is valid, so applying the list up to its error would leave
  // one entry here instead of two.
  EXPECT_EQ(native->widget()->shape()->size(), 2u);
  Run("win.setShape([])");
  EXPECT_FALSE(native->widget()->shape());
}

}  // namespace
}  // namespace vornelle
