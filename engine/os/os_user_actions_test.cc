// User actions and simulated input: their message sequences, checked against
// tables and against the program calls they stand for.
#include "engine/os/os_user_actions.h"

#include <set>
#include <string>
#include <vector>

#include "engine/base/test/task_environment.h"
#include "engine/os/os_input_simulator.h"
#include "engine/os/os_message_names.h"
#include "engine/os/os_window_table.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Drives simulated users and simulated input against an in-memory window table, then compares the
// logged messages and the final window state with expected values. The fixture registers one
// window class, switches the log on and clears it whenever a window has been shown, so a test sees
// just what its own steps caused. Taking the log empties it, which makes the order of creating,
// acting and taking important. Tests that need a program's reaction install a procedure that
// handles one message and hands the rest to DefaultProcedure.
class OsUserActionsTest : public testing::Test {
 protected:
  void SetUp() override {
    OsWindowClass window_class;
    window_class.name = "VornelleWindow";
    // Without this class style a window gets no double-click messages, which the double-click test
    // depends on.
    window_class.style = CS_DBLCLKS;
    ASSERT_NE(table_.RegisterClass(window_class), 0);
    table_.SetMessageLogEnabled(true);
  }

  // The bounds are x, y, width and height. The window shown last becomes the active one in front,
  // and several tests rely on that order. The messages of creating and showing are dropped, and so
  // is anything still in the log from before, so take the log first if it matters.
  OsWindowHandle CreateShownWindow(Rect bounds = Rect(100, 100, 800, 600),
                                   uint32_t style = WS_OVERLAPPEDWINDOW,
                                   OsWindowHandle owner = 0) {
    OsCreateParams params;
    params.class_name = "VornelleWindow";
    params.style = style;
    params.bounds = bounds;
    params.owner = owner;
    OsWindowHandle handle = table_.Create(params);
    EXPECT_NE(handle, 0u);
    table_.Show(handle, SW_SHOWNORMAL);
    table_.TakeMessageLog();
    return handle;
  }

  // Takes the whole log, so entries of other windows are lost with this call. A test that compares
  // two windows takes the log once and filters the copy twice.
  std::vector<std::string> Sequence(OsWindowHandle window) {
    return OsMessageSequence(table_.TakeMessageLog(), window);
  }

  test::TaskEnvironment task_environment_;
  // Must stay ahead of actions_ and input_, which are built with its address and have to be
  // destroyed before it.
  OsWindowTable table_;
  OsUserActions actions_{&table_};
  OsInputSimulator input_{&table_};
};

// The messages only the user's road sends: the press and its hit test, the
// system command it turns into, and the frame of a move or size loop (with
// the loop's opening size query).
std::vector<std::string> CoreOfUserRoad(const std::vector<std::string>& all) {
  // WM_GETMINMAXINFO is missing from the set on purpose: the program's road sends it too, so
  // dropping it by name would hide real differences. Just the query that opens the loop is
  // removed, by its position.
  static const std::set<std::string> kUserRoad = {
      "WM_NCHITTEST",     "WM_SETCURSOR",   "WM_MOUSEACTIVATE",
      "WM_NCLBUTTONDOWN", "WM_NCLBUTTONUP", "WM_NCLBUTTONDBLCLK",
      "WM_SYSCOMMAND",    "WM_INITMENU",    "WM_ENTERSIZEMOVE",
      "WM_EXITSIZEMOVE",  "WM_MOVING",      "WM_SIZING"};
  std::vector<std::string> core;
  // Remembers whether the entry just before was WM_ENTERSIZEMOVE.
  bool after_enter = false;
  for (const std::string& entry : all) {
    // Entries look like "WM_SIZE@0", and the comparison uses the part before the '@'.
    std::string name = entry.substr(0, entry.find('@'));
    // In a border resize the log runs WM_ENTERSIZEMOVE, WM_GETMINMAXINFO, WM_SIZING,
    // WM_WINDOWPOSCHANGING, WM_GETMINMAXINFO. The first query follows the loop's start and is
    // skipped, while the second is reached with the flag down and is kept.
    if (name == "WM_GETMINMAXINFO" && after_enter) {
      after_enter = false;
      continue;
    }
    after_enter = name == "WM_ENTERSIZEMOVE";
    if (!kUserRoad.count(name))
      core.push_back(name);
  }
  return core;
}

// An entry without an '@' would come through whole, because substr then runs to the end.
std::vector<std::string> Names(const std::vector<std::string>& all) {
  std::vector<std::string> names;
  for (const std::string& entry : all)
    names.push_back(entry.substr(0, entry.find('@')));
  return names;
}

// One user action and the program call it should equal. The steps are plain function pointers, so
// the lambdas in the table cannot capture and get the table, the actions and the window as
// arguments. prepare brings the window into its starting state, and its messages are not compared.
struct RoadCase {
  const char* name;
  void (*prepare)(OsWindowTable&, OsWindowHandle);
  void (*program)(OsWindowTable&, OsWindowHandle);
  bool (*user)(OsUserActions&, OsWindowHandle);
  // The core sequence both roads produce, and the user road in full.
  std::vector<std::string> core;
  std::vector<std::string> user_road;
};

// Each case runs twice on new windows of the same bounds, once by the program call and once by the
// user action. Both full sequences are compared with the table, then the user's sequence is
// stripped to its core and compared with the program's.
TEST_F(OsUserActionsTest, UserAndProgramRoadsProduceTheSameSequence) {
  // clang-format off
  const RoadCase kCases[] = {
      {"maximise by the caption button",
       [](OsWindowTable&, OsWindowHandle) {},
       [](OsWindowTable& t, OsWindowHandle w) { t.Show(w, SW_MAXIMIZE); },
       [](OsUserActions& a, OsWindowHandle w) {
         return a.ClickCaptionButton(w, HTMAXBUTTON);
       },
       {"WM_GETMINMAXINFO", "WM_WINDOWPOSCHANGING", "WM_GETMINMAXINFO",
        "WM_NCCALCSIZE", "WM_WINDOWPOSCHANGED", "WM_MOVE", "WM_SIZE"},
       {"WM_NCHITTEST", "WM_NCLBUTTONDOWN", "WM_NCLBUTTONUP", "WM_SYSCOMMAND",
        "WM_GETMINMAXINFO", "WM_WINDOWPOSCHANGING", "WM_GETMINMAXINFO",
        "WM_NCCALCSIZE", "WM_WINDOWPOSCHANGED", "WM_MOVE", "WM_SIZE"}},
      {"minimise by the caption button",
       [](OsWindowTable&, OsWindowHandle) {},
       [](OsWindowTable& t, OsWindowHandle w) { t.Show(w, SW_MINIMIZE); },
       [](OsUserActions& a, OsWindowHandle w) {
         // Minimising the active window also takes activation and focus from it, hence the four
         // messages that close both sequences.
         return a.ClickCaptionButton(w, HTMINBUTTON);
       },
       {"WM_WINDOWPOSCHANGING", "WM_NCCALCSIZE", "WM_WINDOWPOSCHANGED",
        "WM_MOVE", "WM_SIZE", "WM_NCACTIVATE", "WM_ACTIVATE",
        "WM_KILLFOCUS", "WM_ACTIVATEAPP"},
       {"WM_NCHITTEST", "WM_NCLBUTTONDOWN", "WM_NCLBUTTONUP", "WM_SYSCOMMAND",
        "WM_WINDOWPOSCHANGING", "WM_NCCALCSIZE", "WM_WINDOWPOSCHANGED",
        "WM_MOVE", "WM_SIZE", "WM_NCACTIVATE", "WM_ACTIVATE",
        "WM_KILLFOCUS", "WM_ACTIVATEAPP"}},
      {"restore from the system menu",
       [](OsWindowTable& t, OsWindowHandle w) { t.Show(w, SW_MAXIMIZE); },
       [](OsWindowTable& t, OsWindowHandle w) { t.Show(w, SW_RESTORE); },
       [](OsUserActions& a, OsWindowHandle w) {
         // This needs the maximised state that prepare sets up. The menu road has no hit test and
         // no button message; it begins with WM_INITMENU.
         return a.ChooseSystemMenuItem(w, SC_RESTORE);
       },
       {"WM_WINDOWPOSCHANGING", "WM_GETMINMAXINFO", "WM_NCCALCSIZE",
        "WM_WINDOWPOSCHANGED", "WM_MOVE", "WM_SIZE"},
       {"WM_INITMENU", "WM_SYSCOMMAND", "WM_WINDOWPOSCHANGING",
        "WM_GETMINMAXINFO", "WM_NCCALCSIZE", "WM_WINDOWPOSCHANGED",
        "WM_MOVE", "WM_SIZE"}},
      {"maximise by a double click on the caption",
       [](OsWindowTable&, OsWindowHandle) {},
       [](OsWindowTable& t, OsWindowHandle w) { t.Show(w, SW_MAXIMIZE); },
       [](OsUserActions& a, OsWindowHandle w) {
         // The action sends the double-click message alone, so no WM_NCLBUTTONDOWN is expected
         // ahead of it.
         return a.DoubleClickTitleBar(w);
       },
       {"WM_GETMINMAXINFO", "WM_WINDOWPOSCHANGING", "WM_GETMINMAXINFO",
        "WM_NCCALCSIZE", "WM_WINDOWPOSCHANGED", "WM_MOVE", "WM_SIZE"},
       {"WM_NCHITTEST", "WM_NCLBUTTONDBLCLK", "WM_SYSCOMMAND",
        "WM_GETMINMAXINFO", "WM_WINDOWPOSCHANGING", "WM_GETMINMAXINFO",
        "WM_NCCALCSIZE", "WM_WINDOWPOSCHANGED", "WM_MOVE", "WM_SIZE"}},
      {"move by a title-bar drag",
       [](OsWindowTable&, OsWindowHandle) {},
       [](OsWindowTable& t, OsWindowHandle w) {
         // The zero width and height are ignored because of SWP_NOSIZE. The target is the start at
         // (100, 100) plus the drag of (50, 30).
         t.SetPosition(w, 0, Rect(150, 130, 0, 0),
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
       },
       [](OsUserActions& a, OsWindowHandle w) {
         // The size stays the same, so neither road recalculates the client area or sends WM_SIZE.
         return a.DragTitleBar(w, {Point(50, 30)});
       },
       {"WM_WINDOWPOSCHANGING", "WM_WINDOWPOSCHANGED", "WM_MOVE"},
       {"WM_NCHITTEST", "WM_NCLBUTTONDOWN", "WM_SYSCOMMAND",
        "WM_ENTERSIZEMOVE", "WM_MOVING", "WM_WINDOWPOSCHANGING",
        "WM_WINDOWPOSCHANGED", "WM_MOVE", "WM_EXITSIZEMOVE"}},
      {"resize by the right border",
       [](OsWindowTable&, OsWindowHandle) {},
       [](OsWindowTable& t, OsWindowHandle w) {
         // The width is 800 plus the 100 dragged. The origin stays, so WM_SIZE comes without
         // WM_MOVE.
         t.SetPosition(w, 0, Rect(100, 100, 900, 600),
                       SWP_NOZORDER | SWP_NOACTIVATE);
       },
       [](OsUserActions& a, OsWindowHandle w) {
         return a.ResizeBorder(w, HTRIGHT, {Point(100, 0)});
       },
       {"WM_WINDOWPOSCHANGING", "WM_GETMINMAXINFO", "WM_NCCALCSIZE",
        "WM_WINDOWPOSCHANGED", "WM_SIZE"},
       {"WM_NCHITTEST", "WM_NCLBUTTONDOWN", "WM_SYSCOMMAND",
        "WM_ENTERSIZEMOVE", "WM_GETMINMAXINFO", "WM_SIZING",
        "WM_WINDOWPOSCHANGING", "WM_GETMINMAXINFO", "WM_NCCALCSIZE",
        "WM_WINDOWPOSCHANGED", "WM_SIZE", "WM_EXITSIZEMOVE"}},
      {"resize by the top-left corner",
       [](OsWindowTable&, OsWindowHandle) {},
       [](OsWindowTable& t, OsWindowHandle w) {
         // Moving the top-left corner by (-20, -10) leaves the right edge at 900 and the bottom at
         // 700, so the size grows to 820 by 610.
         t.SetPosition(w, 0, Rect(80, 90, 820, 610),
                       SWP_NOZORDER | SWP_NOACTIVATE);
       },
       [](OsUserActions& a, OsWindowHandle w) {
         // Unlike the right border, this corner moves the origin, so WM_MOVE is expected as well.
         return a.ResizeBorder(w, HTTOPLEFT, {Point(-20, -10)});
       },
       {"WM_WINDOWPOSCHANGING", "WM_GETMINMAXINFO", "WM_NCCALCSIZE",
        "WM_WINDOWPOSCHANGED", "WM_MOVE", "WM_SIZE"},
       {"WM_NCHITTEST", "WM_NCLBUTTONDOWN", "WM_SYSCOMMAND",
        "WM_ENTERSIZEMOVE", "WM_GETMINMAXINFO", "WM_SIZING",
        "WM_WINDOWPOSCHANGING", "WM_GETMINMAXINFO", "WM_NCCALCSIZE",
        "WM_WINDOWPOSCHANGED", "WM_MOVE", "WM_SIZE", "WM_EXITSIZEMOVE"}},
      {"close by the caption button",
       [](OsWindowTable&, OsWindowHandle) {},
       [](OsWindowTable& t, OsWindowHandle w) { t.Send(w, WM_CLOSE, 0, 0); },
       [](OsUserActions& a, OsWindowHandle w) {
         // Closing destroys the window, which is why the loop below checks each handle before
         // destroying it.
         return a.ClickCaptionButton(w, HTCLOSE);
       },
       {"WM_CLOSE", "WM_WINDOWPOSCHANGING", "WM_WINDOWPOSCHANGED",
        "WM_NCACTIVATE", "WM_ACTIVATE", "WM_KILLFOCUS", "WM_ACTIVATEAPP",
        "WM_DESTROY", "WM_NCDESTROY"},
       {"WM_NCHITTEST", "WM_NCLBUTTONDOWN", "WM_NCLBUTTONUP", "WM_SYSCOMMAND",
        "WM_CLOSE", "WM_WINDOWPOSCHANGING", "WM_WINDOWPOSCHANGED",
        "WM_NCACTIVATE", "WM_ACTIVATE", "WM_KILLFOCUS", "WM_ACTIVATEAPP",
        "WM_DESTROY", "WM_NCDESTROY"}},
  };
  // clang-format on
  for (const RoadCase& c : kCases) {
    SCOPED_TRACE(c.name);
    OsWindowHandle by_program = CreateShownWindow();
    c.prepare(table_, by_program);
    // Drops what prepare sent, so that the sequence holds the program call alone.
    table_.TakeMessageLog();
    c.program(table_, by_program);
    std::vector<std::string> program = Sequence(by_program);
    // Read before the window is destroyed, for the comparison with the user's window later.
    Rect program_bounds = table_.GetWindowRect(by_program);
    // The first window has to go before the second is made, so that both runs start with a single
    // active window and see the same activation messages.
    if (table_.IsWindow(by_program))
      table_.Destroy(by_program);

    OsWindowHandle by_user = CreateShownWindow();
    c.prepare(table_, by_user);
    table_.TakeMessageLog();
    ASSERT_TRUE(c.user(actions_, by_user));
    std::vector<std::string> user = Sequence(by_user);

    EXPECT_EQ(Names(program), c.core);
    EXPECT_EQ(Names(user), c.user_road);
    // Equal both ways: the same core, at the same relative depths, and the
    // same outcome.
    EXPECT_EQ(CoreOfUserRoad(user), Names(program));
    // Equal messages could still carry different rectangles, so the outcome is compared too.
    EXPECT_EQ(table_.GetWindowRect(by_user), program_bounds);
    if (table_.IsWindow(by_user))
      table_.Destroy(by_user);
    table_.TakeMessageLog();
  }
}

// Checks that limits and a procedure's answer shape a resize, and that the edge opposite the
// dragged one stays put.
TEST_F(OsUserActionsTest, UserResizeHonoursMinMaxInfoAndSizingAnswers) {
  OsWindowHandle window = CreateShownWindow(Rect(100, 100, 800, 600));
  table_.SetSizeConstraints(window, Size(500, 400), Size(1000, 700));
  struct Case {
    int edge;
    Point offset;
    Rect expected;
  };
  // The cases build on each other: each starts from the rectangle the one before left, so their
  // order cannot be changed freely. The first starts at (100, 100, 800, 600).
  const Case kCases[] = {
      // Held at the minimum; the left edge stops where the width allows.
      {HTLEFT, Point(700, 0), Rect(400, 100, 500, 600)},
      {HTRIGHT, Point(900, 0), Rect(400, 100, 1000, 600)},
      {HTBOTTOM, Point(0, -500), Rect(400, 100, 1000, 400)},
      {HTTOP, Point(0, -900), Rect(400, -200, 1000, 700)},
      {HTBOTTOMRIGHT, Point(-900, -900), Rect(400, -200, 500, 400)},
  };
  // Traced through: the left edge would leave a width of 100, is held at 500 and so stops at 900 -
  // 500 = 400. The right edge would give 1400 and is held at 1000. The bottom would leave 100 and
  // is held at 400, so it lies at 500. The top would give a height of 1300, is held at 700 and
  // stops at -200. The last corner shrinks both sizes to their minimum and keeps the origin.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.edge);
    ASSERT_TRUE(actions_.ResizeBorder(window, c.edge, {c.offset}));
    EXPECT_EQ(table_.GetWindowRect(window), c.expected);
  }

  // A procedure's WM_SIZING answer wins over the pointer: here it keeps the
  // width a multiple of 100.
  table_.SetProcedure(window,
                      [this](OsWindowHandle w, uint32_t m, OsWParam wp,
                             OsLParam lp) -> OsLResult {
                        if (m == WM_SIZING) {
                          // The message carries a pointer to the proposed rectangle, so writing
                          // through it changes what the loop applies.
                          auto* rect = reinterpret_cast<OsRect*>(lp);
                          rect->right = rect->left +
                                        (rect->right - rect->left) / 100 * 100;
                        }
                        return table_.DefaultProcedure(w, m, wp, lp);
                      });
  // The window is 500 wide by now. The pointer asks for 750, and the integer division in the
  // procedure cuts that to 700, well inside the limits.
  ASSERT_TRUE(actions_.ResizeBorder(window, HTRIGHT, {Point(250, 0)}));
  EXPECT_EQ(table_.GetWindowRect(window).width(), 700);

  // A window without a thick frame has no resize border.
  OsWindowHandle fixed = CreateShownWindow(
      Rect(0, 0, 300, 200), WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU);
  // The hit test at the right edge does not answer HTRIGHT, so the action stops before any press.
  EXPECT_FALSE(actions_.ResizeBorder(fixed, HTRIGHT, {Point(50, 0)}));
  EXPECT_EQ(table_.GetWindowRect(fixed), Rect(0, 0, 300, 200));
}

// Covers the two ways a procedure takes part in a drag: rewriting the rectangle of WM_MOVING, and
// deciding by its hit test where a drag may start.
TEST_F(OsUserActionsTest, MovingAnswerAndCustomHitTestsAreHonoured) {
  OsWindowHandle window = CreateShownWindow(Rect(100, 100, 800, 600));
  // A program that refuses moves writes the current rectangle back.
  table_.SetProcedure(
      window,
      [this](OsWindowHandle w, uint32_t m, OsWParam wp,
             OsLParam lp) -> OsLResult {
        if (m == WM_MOVING) {
          *reinterpret_cast<OsRect*>(lp) = OsRect{100, 100, 900, 700};
          // A non-zero answer says that the message was handled.
          return 1;
        }
        return table_.DefaultProcedure(w, m, wp, lp);
      });
  // Both offsets count from the press point, so the pointer visits (40, 40) and then (80, 80) away
  // from it. The procedure puts the rectangle back at either step.
  ASSERT_TRUE(actions_.DragTitleBar(window, {Point(40, 40), Point(80, 80)}));
  EXPECT_EQ(table_.GetWindowRect(window), Rect(100, 100, 800, 600));

  // A frameless window whose procedure calls its top band the caption can
  // be dragged there; a client point is no caption.
  OsWindowHandle frameless =
      CreateShownWindow(Rect(0, 0, 400, 300), WS_POPUP | WS_THICKFRAME);
  table_.SetProcedure(frameless,
                      [this](OsWindowHandle w, uint32_t m, OsWParam wp,
                             OsLParam lp) -> OsLResult {
                        if (m == WM_NCHITTEST) {
                          // The default answer comes first, so resize borders keep their codes and
                          // just the client area's top band is renamed.
                          OsLResult hit = table_.DefaultProcedure(w, m, wp, lp);
                          // The message holds screen coordinates. The window starts at y 0, so
                          // here they equal distances from its top.
                          if (hit == HTCLIENT && YFromLParam(lp) < 30)
                            return HTCAPTION;
                          return hit;
                        }
                        return table_.DefaultProcedure(w, m, wp, lp);
                      });
  // At y 150 the procedure leaves the answer as the client area, so the drag is refused and the
  // window stays at (0, 0).
  EXPECT_FALSE(
      actions_.DragTitleBar(frameless, {Point(10, 10)}, Point(200, 150)));
  // At y 20 the point lies in the band, and the drag moves the window by (10, 10) from where the
  // refused one left it.
  ASSERT_TRUE(
      actions_.DragTitleBar(frameless, {Point(10, 10)}, Point(200, 20)));
  EXPECT_EQ(table_.GetWindowRect(frameless), Rect(10, 10, 400, 300));
}

// Shows that a menu choice respects the states set while the menu opens, and that a missing item
// or button counts as a refusal.
TEST_F(OsUserActionsTest, SystemMenuItemsTheProgramGraysCannotBeChosen) {
  OsWindowHandle window = CreateShownWindow();
  // As a transparent window does: maximise and restore grayed at each
  // opening of the menu.
  table_.SetProcedure(
      window,
      [this](OsWindowHandle w, uint32_t m, OsWParam wp,
             OsLParam lp) -> OsLResult {
        if (m == WM_INITMENU) {
          // This has to happen at each opening, because ChooseSystemMenuItem resets the states
          // before it sends WM_INITMENU.
          table_.EnableSystemMenuItem(w, SC_MAXIMIZE, MF_GRAYED | MF_DISABLED);
          table_.EnableSystemMenuItem(w, SC_RESTORE, MF_GRAYED | MF_DISABLED);
          return 0;
        }
        return table_.DefaultProcedure(w, m, wp, lp);
      });
  EXPECT_FALSE(actions_.ChooseSystemMenuItem(window, SC_MAXIMIZE));
  EXPECT_FALSE(table_.IsMaximized(window));
  // An id the menu does not hold has no state, which is refused just like a grayed item.
  EXPECT_FALSE(actions_.ChooseSystemMenuItem(window, 0x1234));
  // The procedure leaves this item alone, so it still works: graying some items does not block the
  // menu.
  EXPECT_TRUE(actions_.ChooseSystemMenuItem(window, SC_MINIMIZE));
  EXPECT_TRUE(table_.IsMinimized(window));

  // No maximise box, no maximise button.
  OsWindowHandle plain = CreateShownWindow(
      Rect(0, 0, 300, 200), WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU);
  // The missing WS_MAXIMIZEBOX style ends the action before a hit test or a press is sent.
  EXPECT_FALSE(actions_.ClickCaptionButton(plain, HTMAXBUTTON));
  EXPECT_FALSE(table_.IsMaximized(plain));
}

// Runs the same two windows through a refused and then an agreed session end.
TEST_F(OsUserActionsTest, SessionEndAsksEveryWindowAndStopsAtARefusal) {
  OsWindowHandle agreeing = CreateShownWindow(Rect(0, 0, 300, 300));
  OsWindowHandle refusing = CreateShownWindow(Rect(400, 0, 300, 300));
  // The procedure captures this by reference, so clearing it later changes the answer without
  // installing a new procedure.
  bool refuse = true;
  table_.SetProcedure(
      refusing,
      [&](OsWindowHandle w, uint32_t m, OsWParam wp, OsLParam lp) -> OsLResult {
        // Answering 0 to the question is the refusal.
        if (m == WM_QUERYENDSESSION && refuse)
          return 0;
        return table_.DefaultProcedure(w, m, wp, lp);
      });
  // `refusing` is in front, so it is asked first; `agreeing` is never asked.
  EXPECT_FALSE(actions_.EndSession(ENDSESSION_CLOSEAPP));
  // Taken once and filtered per window, as taking it again would give an empty log.
  auto log = table_.TakeMessageLog();
  EXPECT_EQ(
      OsMessageSequence(log, refusing),
      (std::vector<std::string>{"WM_QUERYENDSESSION@0", "WM_ENDSESSION@0"}));
  EXPECT_TRUE(OsMessageSequence(log, agreeing).empty());
  for (const OsLoggedMessage& m : log) {
    // A zero wparam tells the window that the session is not ending after all.
    if (m.message == WM_ENDSESSION) {
      EXPECT_EQ(m.wparam, 0u);
    }
  }

  refuse = false;
  EXPECT_TRUE(actions_.EndSession(ENDSESSION_LOGOFF));
  log = table_.TakeMessageLog();
  // The default procedure agrees for both windows now, so each gets the question and then the
  // notice.
  for (OsWindowHandle window : {agreeing, refusing}) {
    EXPECT_EQ(
        OsMessageSequence(log, window),
        (std::vector<std::string>{"WM_QUERYENDSESSION@0", "WM_ENDSESSION@0"}));
  }
  for (const OsLoggedMessage& m : log) {
    // The reasons passed to EndSession must reach both kinds of message unchanged.
    EXPECT_EQ(m.lparam, ENDSESSION_LOGOFF);
    if (m.message == WM_ENDSESSION) {
      EXPECT_EQ(m.wparam, 1u);
    }
  }
}

// Checks that a missing text, a longer text and an empty text are all told apart from the one
// looked for.
TEST_F(OsUserActionsTest, SettingChangeWithNoTextComparesAsNoText) {
  OsWindowHandle window = CreateShownWindow();
  // One entry is added for each broadcast, in the order sent, so the final comparison checks the
  // count as well.
  std::vector<bool> matched;
  table_.SetProcedure(
      window,
      [&](OsWindowHandle w, uint32_t m, OsWParam wp, OsLParam lp) -> OsLResult {
        if (m == WM_SETTINGCHANGE)
          matched.push_back(MessageText(lp) == u"ImmersiveColorSet");
        return table_.DefaultProcedure(w, m, wp, lp);
      });
  actions_.SettingChange(std::nullopt);  // a null parameter: no fault
  actions_.SettingChange(u"ImmersiveColorSet");
  // One letter longer than the wanted text, to catch a comparison that looks at a prefix only.
  actions_.SettingChange(u"ImmersiveColorSetX");
  // This sends a valid pointer to an empty text, a different case from the null parameter above.
  actions_.SettingChange(u"");
  EXPECT_EQ(matched, (std::vector<bool>{false, true, false, false}));
}

// Sends four single messages and checks them by their position in one log.
TEST_F(OsUserActionsTest, BroadcastsAndProbes) {
  OsWindowHandle window = CreateShownWindow();
  // Registering a name again gives the number already assigned, so this matches what
  // TaskbarCreated broadcasts.
  uint32_t taskbar_created = table_.RegisterMessage(kTaskbarCreatedMessageName);
  actions_.TaskbarCreated();
  actions_.ColorizationChange(0xFF112233, true);
  // The default procedure offers no object, so the probe gets 0.
  EXPECT_EQ(actions_.GetObjectProbe(window), 0);
  actions_.AppCommand(window, 1, FAPPCOMMAND_MOUSE, MK_LBUTTON);
  auto log = table_.TakeMessageLog();
  // With a single window, each of the two broadcasts logs one entry, and the probe and the command
  // add one each. The indexes below depend on this count, so a wrong one stops the test.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].message, taskbar_created);
  EXPECT_EQ(log[1].message, WM_DWMCOLORIZATIONCOLORCHANGED);
  EXPECT_EQ(log[1].wparam, 0xFF112233u);
  EXPECT_EQ(log[2].message, WM_GETOBJECT);
  EXPECT_EQ(log[2].lparam, OBJID_CLIENT);
  EXPECT_EQ(log[3].message, WM_APPCOMMAND);
  // The command without the device bits, the device, and the keys.
  uint16_t high = HighWord(static_cast<uint64_t>(log[3].lparam));
  // The high word is 0x8001: masking the device bits away leaves command 1, and the mask itself
  // leaves the mouse device.
  EXPECT_EQ(high & ~FAPPCOMMAND_MASK, 1u);
  EXPECT_EQ(high & FAPPCOMMAND_MASK, FAPPCOMMAND_MOUSE);
  EXPECT_EQ(LowWord(static_cast<uint64_t>(log[3].lparam)), MK_LBUTTON);
  uint32_t color = 0;
  bool opaque = false;
  // The colour must also be readable from the window manager's state, not just carried in the
  // message.
  ASSERT_EQ(table_.dwm().GetColorizationColor(&color, &opaque), kOsResultOk);
  EXPECT_EQ(color, 0xFF112233u);
  EXPECT_TRUE(opaque);
}

// Follows a click into an inactive window, then clicks on an owner that its modal window has
// disabled.
TEST_F(OsUserActionsTest, ClickActivationAndAModalOwner) {
  OsWindowHandle owner = CreateShownWindow(Rect(0, 0, 600, 400));
  OsWindowHandle other = CreateShownWindow(Rect(700, 0, 400, 400));
  EXPECT_EQ(table_.GetActive(), other);
  // The point lies in the first window, which covers x 0 to 599. The active one starts at 700.
  input_.Click(OsMouseButton::kLeft, Point(300, 200));
  EXPECT_EQ(table_.GetActive(), owner);
  auto log = table_.TakeMessageLog();
  std::vector<std::string> names = Names(OsMessageSequence(log, owner));
  // Hit test, activation by click, then the press in client coordinates.
  ASSERT_GE(names.size(), 5u);
  EXPECT_EQ(names[0], "WM_NCHITTEST");
  EXPECT_EQ(names[1], "WM_MOUSEACTIVATE");
  for (const OsLoggedMessage& m : log) {
    if (m.window == owner && m.message == WM_ACTIVATE) {
      // The low word of wparam says how the window was activated, here by a click and not by a
      // program call.
      EXPECT_EQ(LowWord(m.wparam), WA_CLICKACTIVE);
    }
    if (m.window == owner && m.message == WM_LBUTTONDOWN) {
      // The client area starts 8 pixels right of and 31 below the window's corner at (0, 0), so
      // the screen point (300, 200) arrives as (292, 169).
      EXPECT_EQ(m.lparam, MakeLParam(300 - 8, 200 - 31));
      EXPECT_EQ(m.wparam, MK_LBUTTON);
    }
  }

  // A modal window disables its owner: clicks on the owner bring the modal
  // forward and reach nothing.
  OsWindowHandle modal =
      CreateShownWindow(Rect(100, 100, 300, 200), WS_OVERLAPPEDWINDOW, owner);
  // The table does not disable the owner by itself here, so the test does what a program does when
  // it opens a modal window.
  table_.Enable(owner, false);
  // Activates a third window first; otherwise the modal would already be active and the click
  // would prove nothing.
  table_.Activate(other);
  table_.TakeMessageLog();
  // The point is inside the owner but left of and below the modal, which covers x 100 to 399 and y
  // 100 to 299.
  input_.Click(OsMouseButton::kLeft, Point(50, 350));
  EXPECT_EQ(table_.GetActive(), modal);
  log = table_.TakeMessageLog();
  for (const OsLoggedMessage& m : log)
    EXPECT_FALSE(m.window == owner && m.message == WM_LBUTTONDOWN);
  // Keys go to the modal, which has the focus, never to the owner.
  EXPECT_EQ(table_.GetFocus(), modal);
  EXPECT_TRUE(input_.KeyDown('A'));
  log = table_.TakeMessageLog();
  // One entry in total: the key reaches no second window, and pressing a key does not produce a
  // character message by itself.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].window, modal);
  EXPECT_EQ(log[0].message, WM_KEYDOWN);
}

// Checks that low-level hooks see input before any window does and can stop it, and that keys and
// mouse moves then reach the right window.
TEST_F(OsUserActionsTest, InputGoesThroughHooksToFocusAndPointWindows) {
  OsWindowHandle back = CreateShownWindow(Rect(0, 0, 600, 400));
  OsWindowHandle front = CreateShownWindow(Rect(300, 0, 600, 400));
  std::vector<std::string> seen;
  OsHookHandle mouse_hook = table_.SetHook(
      WH_MOUSE_LL, [&](int code, OsWParam wp, OsLParam lp) -> OsLResult {
        // For low-level hooks lparam points to a structure, not to packed coordinates, and wparam
        // holds the message number.
        auto* data = reinterpret_cast<OsMouseHookData*>(lp);
        seen.push_back("mouse " + OsMessageName(static_cast<uint32_t>(wp)) +
                       " " + std::to_string(data->point.x));
        // An x of 1 marks the move to be stopped. A non-zero answer swallows the event, while
        // other moves are passed on by CallNextHook.
        if (data->point.x == 1)
          return 1;  // swallowed
        return table_.CallNextHook(code, wp, lp);
      });
  OsHookHandle key_hook = table_.SetHook(
      WH_KEYBOARD_LL, [&](int code, OsWParam wp, OsLParam lp) -> OsLResult {
        auto* data = reinterpret_cast<OsKeyboardHookData*>(lp);
        seen.push_back("key " + std::to_string(data->virtual_key));
        return table_.CallNextHook(code, wp, lp);
      });
  ASSERT_NE(mouse_hook, 0u);
  ASSERT_NE(key_hook, 0u);
  // A hook type the table does not take gives a zero handle, and nothing is installed.
  EXPECT_EQ(
      table_.SetHook(7, [](int, OsWParam, OsLParam) -> OsLResult { return 0; }),
      0u);

  // The overlap belongs to the front window.
  EXPECT_TRUE(input_.MouseMove(Point(400, 200)));
  auto log = table_.TakeMessageLog();
  // The back window covers x 0 to 599 and the front one 300 to 899, so x 400 lies in both.
  EXPECT_FALSE(OsMessageSequence(log, front).empty());
  EXPECT_TRUE(OsMessageSequence(log, back).empty());
  EXPECT_EQ(table_.GetCursorPosition(), Point(400, 200));

  // A swallowed move reaches no window and leaves the cursor.
  EXPECT_FALSE(input_.MouseMove(Point(1, 200)));
  // The log is empty although the point lies over the back window, so the hook ran before the hit
  // test.
  EXPECT_TRUE(table_.TakeMessageLog().empty());
  EXPECT_EQ(table_.GetCursorPosition(), Point(400, 200));

  // Keys go to the focus window, with the key state kept.
  EXPECT_TRUE(input_.KeyDown(VK_SHIFT));
  EXPECT_TRUE(input_.KeyDown('A'));
  // The character is typed as a step of its own, between the press and the release of the key,
  // which is where WM_CHAR is expected.
  EXPECT_TRUE(input_.TypeCharacter(u'A'));
  EXPECT_TRUE(input_.KeyUp('A'));
  EXPECT_TRUE(input_.KeyUp(VK_SHIFT));
  log = table_.TakeMessageLog();
  EXPECT_EQ(Names(OsMessageSequence(log, front)),
            (std::vector<std::string>{"WM_KEYDOWN", "WM_KEYDOWN", "WM_CHAR",
                                      "WM_KEYUP", "WM_KEYUP"}));
  // The high bit says that the key is down, and it must be clear again after the release of Shift.
  EXPECT_EQ(table_.GetKeyState(VK_SHIFT) & 0x8000, 0);

  // Alt turns keys into system keys; Alt+F4 closes by default.
  input_.KeyDown(VK_MENU);
  // With Alt held this closes the front window, so the two releases that follow arrive after it is
  // gone and activation has passed to the back window.
  input_.KeyDown(VK_F4);
  input_.KeyUp(VK_F4);
  input_.KeyUp(VK_MENU);
  EXPECT_FALSE(table_.IsWindow(front));
  EXPECT_EQ(table_.GetActive(), back);

  EXPECT_EQ(seen.front(), "mouse WM_MOUSEMOVE 400");
  EXPECT_TRUE(table_.RemoveHook(mouse_hook));
  // Removing a hook ends its handle, so a second removal reports failure.
  EXPECT_FALSE(table_.RemoveHook(mouse_hook));
  // The same point that was swallowed before now goes through, because the mouse hook is gone.
  EXPECT_TRUE(input_.MouseMove(Point(1, 200)));
  EXPECT_GT(table_.GetLastInputTime() + 1, 0u);
}

// Shows the order of chained hooks, and that a window answering HTTRANSPARENT gives the input to
// the one beneath it.
TEST_F(OsUserActionsTest, HooksRunLastInstalledFirstAndTransparentWindowsPass) {
  OsWindowHandle back = CreateShownWindow(Rect(0, 0, 600, 400));
  OsWindowHandle overlay = CreateShownWindow(Rect(0, 0, 600, 400));
  table_.SetProcedure(overlay,
                      [this](OsWindowHandle w, uint32_t m, OsWParam wp,
                             OsLParam lp) -> OsLResult {
                        if (m == WM_NCHITTEST)
                          return HTTRANSPARENT;
                        return table_.DefaultProcedure(w, m, wp, lp);
                      });
  std::vector<int> order;
  // Builds a hook that notes its number and passes the event on. The number is captured by value
  // because the parameter ends with this call, while order lives as long as the test.
  auto hook = [&](int id) {
    return [&order, id, this](int code, OsWParam wp, OsLParam lp) {
      order.push_back(id);
      return table_.CallNextHook(code, wp, lp);
    };
  };
  table_.SetHook(WH_MOUSE_LL, hook(1));
  table_.SetHook(WH_MOUSE_LL, hook(2));
  // A keyboard hook, so a mouse move must not run it and 3 must not appear in the order.
  table_.SetHook(WH_KEYBOARD_LL, hook(3));
  table_.TakeMessageLog();
  ASSERT_TRUE(input_.MouseMove(Point(300, 200)));
  // The newer hook runs first and reaches the older one through CallNextHook.
  EXPECT_EQ(order, (std::vector<int>{2, 1}));
  auto log = table_.TakeMessageLog();
  // The overlay is asked and lets the window beneath take the input.
  EXPECT_EQ(Names(OsMessageSequence(log, overlay)),
            (std::vector<std::string>{"WM_NCHITTEST"}));
  // The lower window is hit-tested in its turn and then gets the rest, as if nothing lay above it.
  EXPECT_EQ(Names(OsMessageSequence(log, back)),
            (std::vector<std::string>{"WM_NCHITTEST", "WM_SETCURSOR",
                                      "WM_MOUSEMOVE"}));
}

// A request to hear of the mouse leaving is good for one message and concerns the asking window
// alone.
TEST_F(OsUserActionsTest, MouseLeaveReachesATrackingWindowOnce) {
  OsWindowHandle left = CreateShownWindow(Rect(0, 0, 400, 400));
  OsWindowHandle right = CreateShownWindow(Rect(500, 0, 400, 400));
  // The pointer has to be inside the window before tracking is asked for, so that there is
  // something to leave.
  input_.MouseMove(Point(200, 200));
  table_.TrackMouseLeave(left);
  input_.MouseMove(Point(210, 200));  // still inside: nothing
  // Clears the moves so far, so that the left window's expected sequence is the leave message
  // alone.
  table_.TakeMessageLog();
  input_.MouseMove(Point(700, 200));
  // Leaving the right window sends it nothing, since it never asked, and the left window gets no
  // second message.
  input_.MouseMove(Point(1000, 600));  // over no window
  auto log = table_.TakeMessageLog();
  EXPECT_EQ(Names(OsMessageSequence(log, left)),
            (std::vector<std::string>{"WM_MOUSELEAVE"}));
  EXPECT_EQ(Names(OsMessageSequence(log, right)),
            (std::vector<std::string>{"WM_NCHITTEST", "WM_SETCURSOR",
                                      "WM_MOUSEMOVE"}));
  // The table forgets the request once the message has been sent.
  EXPECT_EQ(table_.mouse_leave_window(), 0u);
}

// Covers the double-click message of a class that asks for it, and a captured mouse far outside
// the window.
TEST_F(OsUserActionsTest, DoubleClicksNeedTheClassStyleAndCaptureWins) {
  OsWindowHandle window = CreateShownWindow(Rect(0, 0, 600, 400));
  table_.TakeMessageLog();
  input_.DoubleClick(OsMouseButton::kLeft, Point(300, 200));
  std::vector<std::string> names =
      Names(OsMessageSequence(table_.TakeMessageLog(), window));
  // Looks for the message anywhere in the sequence, as the first click and the activation come
  // before it.
  EXPECT_NE(std::find(names.begin(), names.end(), "WM_LBUTTONDBLCLK"),
            names.end());

  // While a window holds the capture, the mouse goes to it wherever it is.
  table_.SetCapture(window);
  // Far outside the window, which ends at x 600 and y 400.
  input_.MouseMove(Point(1500, 900));
  auto log = table_.TakeMessageLog();
  // Capture skips the hit test and the cursor query, so the move is the one message sent.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].message, WM_MOUSEMOVE);
  // Still relative to the client area's corner, (1492, 869) here, although the point is beyond its
  // edges.
  EXPECT_EQ(log[0].lparam, MakeLParam(1500 - 8, 900 - 31));
  table_.ReleaseCapture();
}

// Walks through setting and reading window-manager attributes: accepted values, refused calls,
// version limits, an injected failure and the end of the window.
TEST_F(OsUserActionsTest, DwmAttributesCheckWindowSizeAndVersion) {
  OsWindowHandle window = CreateShownWindow();
  OsDwmAttributes& dwm = table_.dwm();
  uint32_t dark = 1;
  uint32_t corner = DWMWCP_ROUND;
  uint32_t value = 0;
  EXPECT_EQ(
      dwm.SetWindowAttribute(window, DWMWA_USE_IMMERSIVE_DARK_MODE, &dark, 4),
      kOsResultOk);
  EXPECT_EQ(
      dwm.GetWindowAttribute(window, DWMWA_USE_IMMERSIVE_DARK_MODE, &value, 4),
      kOsResultOk);
  EXPECT_EQ(value, 1u);
  // This attribute was never set, and reading it gives the default instead of an error.
  EXPECT_EQ(dwm.GetWindowAttribute(window, DWMWA_CAPTION_COLOR, &value, 4),
            kOsResultOk);
  EXPECT_EQ(value, DWMWA_COLOR_DEFAULT);

  // One call that must be refused. Each row is meant to break one rule, with the other arguments
  // valid, so that the result names its cause.
  struct Case {
    const char* name;
    OsWindowHandle window;
    uint32_t attribute;
    uint32_t size;
    int32_t expected;
  };
  const Case kCases[] = {
      {"no such window", 0xDEAD, DWMWA_CLOAK, 4, kOsResultInvalidHandle},
      {"unknown attribute", window, 99, 4, kOsResultInvalidArgument},
      {"read-only attribute", window, DWMWA_CLOAKED, 4,
       kOsResultInvalidArgument},
      {"wrong size", window, DWMWA_CLOAK, 2, kOsResultInvalidArgument},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    uint32_t data = 1;
    EXPECT_EQ(dwm.SetWindowAttribute(c.window, c.attribute, &data, c.size),
              c.expected);
  }

  // Corner preference exists from version level 22 on.
  table_.system_info().set_version_level(kOsVersion10_21H2);
  // The same call is made at two version levels, so the level alone explains the different
  // results.
  EXPECT_EQ(dwm.SetWindowAttribute(window, DWMWA_WINDOW_CORNER_PREFERENCE,
                                   &corner, 4),
            kOsResultInvalidArgument);
  // The level is looked up at each call, so raising it takes effect for a window that already
  // exists.
  table_.system_info().set_version_level(kOsVersion11);
  EXPECT_EQ(dwm.SetWindowAttribute(window, DWMWA_WINDOW_CORNER_PREFERENCE,
                                   &corner, 4),
            kOsResultOk);

  // Injected failures fail once and change nothing.
  table_.failures().Fail(OsFailingCall::kDwmSetAttribute);
  // Differs from the stored 1 on purpose: had the failing call still written its value, the check
  // below would find 0.
  dark = 0;
  EXPECT_EQ(
      dwm.SetWindowAttribute(window, DWMWA_USE_IMMERSIVE_DARK_MODE, &dark, 4),
      kOsResultFail);
  EXPECT_EQ(dwm.AttributesOf(window).at(DWMWA_USE_IMMERSIVE_DARK_MODE), 1u);

  OsRect frame;
  ASSERT_EQ(dwm.GetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &frame,
                                   sizeof(frame)),
            kOsResultOk);
  // The window's edges are 100, 100, 900 and 700. The visible frame is 7 pixels narrower at the
  // left, right and bottom, and the same at the top.
  EXPECT_EQ(frame, (OsRect{107, 100, 893, 693}));

  // Cloaking is read back through the cloaked attribute; a destroyed
  // window's attributes go with it.
  uint32_t cloak = 1;
  dwm.SetWindowAttribute(window, DWMWA_CLOAK, &cloak, 4);
  // Set through one attribute and read through another: the cloaked one is read-only, as the table
  // of refusals above shows.
  ASSERT_EQ(dwm.GetWindowAttribute(window, DWMWA_CLOAKED, &value, 4),
            kOsResultOk);
  EXPECT_EQ(value, 1u);
  table_.Destroy(window);
  // Asking about a destroyed window gives an empty set, not stale values.
  EXPECT_TRUE(dwm.AttributesOf(window).empty());
}

}  // namespace
}  // namespace engine
