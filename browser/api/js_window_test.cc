// Script windows driven by the desktop's user actions (title-bar drags,
// border resizes, caption buttons, the system menu, app commands, the end of
// the session): the events script sees, in order, with their arguments and
// what preventing them changes; and destruction from inside a listener of
// a user action.
#include "browser/api/js_window.h"

#include <memory>
#include <string>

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
#include "gtest/gtest.h"

namespace vornelle {
namespace {

class JsWindowTest : public test::NodeTest {
 protected:
  void SetUp() override {
    test::NodeTest::SetUp();
    lifecycle_ = std::make_unique<AppLifecycle>();
    lifecycle_->NotifyLaunchWillFinish();
    lifecycle_->NotifyLaunchFinished(engine::GenericValue::Dict());
    v8::HandleScope scope(isolate());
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

  void TearDown() override {
    Run("for (const win of binding.getAllWindows()) win.destroy();");
    task_environment_.RunUntilIdle();
    lifecycle_.reset();
    test::NodeTest::TearDown();
  }

  // The native window handle of the script window `name` (a global).
  engine::OsWindowHandle Handle(const std::string& name) {
    const int id = std::stoi(RunToString("String(" + name + ".id)"));
    JsWindow* window = JsWindow::FromId(id);
    return window && window->window() ? window->window()->GetPlatformHandle()
                                      : 0;
  }

  engine::test::TaskEnvironment task_environment_;
  engine::OsWindowTable table_;
  engine::EngineScreen screen_;
  engine::ToolkitState toolkit_state_;
  engine::OsUserActions actions_{&table_};
  std::unique_ptr<AppLifecycle> lifecycle_;
};

TEST_F(JsWindowTest, UserMovesAndResizes) {
  Run("globalThis.win = make({width: 400, height: 300, x: 100, y: 100});");
  Run("take(win)");
  const engine::OsWindowHandle handle = Handle("win");
  ASSERT_NE(handle, 0u);

  ASSERT_TRUE(actions_.DragTitleBar(handle, {engine::Point(30, 20)}));
  EXPECT_EQ(RunToString("take(win)"),
            "will-move {\"x\":130,\"y\":120,\"width\":400,\"height\":300}, "
            "move, moved");
  EXPECT_EQ(RunToString("JSON.stringify(win.getPosition())"), "[130,120]");

  // A prevented move keeps the window where it is.
  Run("prevent.add('will-move')");
  ASSERT_TRUE(actions_.DragTitleBar(handle, {engine::Point(10, 10)}));
  EXPECT_EQ(RunToString("JSON.stringify(win.getPosition())"), "[130,120]");
  EXPECT_EQ(RunToString("take(win).split(', ')[0].split(' ')[0]"), "will-move");

  ASSERT_TRUE(
      actions_.ResizeBorder(handle, engine::HTRIGHT, {engine::Point(50, 0)}));
  EXPECT_EQ(RunToString("take(win, ['focus', 'blur', 'move'])"),
            "will-resize {\"x\":130,\"y\":120,\"width\":450,\"height\":300} "
            "{\"edge\":\"right\"}, resize, resized");
  Run("prevent.add('will-resize')");
  ASSERT_TRUE(actions_.ResizeBorder(handle, engine::HTBOTTOMLEFT,
                                    {engine::Point(-20, 20)}));
  EXPECT_EQ(RunToString("JSON.stringify(win.getSize())"), "[450,300]");
  EXPECT_EQ(RunToString("take(win).split(', ')[0].split(' ').pop()"),
            "{\"edge\":\"bottom-left\"}");
}

TEST_F(JsWindowTest, CaptionButtonsAndTheSystemMenu) {
  Run("globalThis.win = make({});");
  Run("take(win)");
  const engine::OsWindowHandle handle = Handle("win");
  ASSERT_TRUE(actions_.ClickCaptionButton(handle, engine::HTMAXBUTTON));
  ASSERT_TRUE(actions_.ChooseSystemMenuItem(handle, engine::SC_RESTORE));
  ASSERT_TRUE(actions_.ClickCaptionButton(handle, engine::HTMINBUTTON));
  ASSERT_TRUE(actions_.ChooseSystemMenuItem(handle, engine::SC_RESTORE));
  EXPECT_EQ(RunToString("take(win, ['focus', 'blur', 'move', 'resize'])"),
            "maximize, unmaximize, minimize, restore");

  // The close button: prevented first, then allowed.
  Run("prevent.add('close')");
  ASSERT_TRUE(actions_.ClickCaptionButton(handle, engine::HTCLOSE));
  engine::ViewsTestApi::FlushPendingCloses();
  EXPECT_EQ(RunToString("win.isDestroyed()"), "false");
  Run("prevent.delete('close')");
  ASSERT_TRUE(actions_.ClickCaptionButton(handle, engine::HTCLOSE));
  engine::ViewsTestApi::FlushPendingCloses();
  task_environment_.RunUntilIdle();
  EXPECT_EQ(RunToString("take(win, ['focus', 'blur', 'hide'])"),
            "close, close, closed");
  EXPECT_EQ(RunToString("win.isDestroyed()"), "true");
  EXPECT_TRUE(WindowList::IsEmpty());
}

TEST_F(JsWindowTest, CommandsMenusAndTheSession) {
  Run("globalThis.win = make({});");
  Run("take(win)");
  const engine::OsWindowHandle handle = Handle("win");
  actions_.AppCommand(handle, 1);
  table_.Send(handle, engine::WM_CONTEXTMENU, handle, engine::MakeLParam(7, 8));
  EXPECT_TRUE(actions_.EndSession(engine::ENDSESSION_LOGOFF));
  Run("prevent.add('query-session-end')");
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
    Run(std::string("globalThis.win = make({}); win.calls = 0; win.on('") +
        test.event + "', () => { win.calls++; win.destroy(); });");
    const engine::OsWindowHandle handle = Handle("win");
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
  const engine::Rect client = table_.GetClientRect(handle);
  const int64_t packed = static_cast<int64_t>(client.width()) |
                         (static_cast<int64_t>(client.height()) << 16);
  EXPECT_EQ(RunToString("String(sizes.pop())"), "2," + std::to_string(packed));
  // Unhooked, nothing more arrives.
  Run("win.clearMessageHooks(); sizes.length = 0;");
  ASSERT_TRUE(actions_.ChooseSystemMenuItem(handle, engine::SC_RESTORE));
  EXPECT_EQ(RunToString("sizes.length"), "0");
}

}  // namespace
}  // namespace vornelle
