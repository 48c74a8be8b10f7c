// The window table's message sequences, activation and focus rules, owners,
// subclass chains and displays.
#include "engine/os/os_window_table.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/base/run_loop.h"
#include "engine/base/test/task_environment.h"
#include "engine/os/os_message_names.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Drives one live window table through its public calls and compares what it logs, returns and
// stores with fixed expectations. The fixture registers a class with no procedure, so its windows
// get the default handling unless a test installs a procedure or subclass. Log-based tests usually
// take the log once to drop the messages of their set-up, make the call under test, then take the
// log again. Two helpers bring the log and the expectation into the same text form, filtered to
// one window, so a mismatch prints message names instead of numbers.
std::vector<std::string> LoggedSequence(const std::vector<OsLoggedMessage>& log,
                                        OsWindowHandle window) {
  return OsMessageSequence(log, window);
}

// Joins name and depth into one string, so {WM_SETFOCUS, 1} becomes "WM_SETFOCUS@1". The form has
// to match what OsMessageSequence makes of the log, since the two vectors are compared element by
// element.
std::vector<std::string> SequenceOf(
    const std::vector<std::pair<uint32_t, int>>& messages) {
  std::vector<std::string> sequence;
  for (const auto& [message, depth] : messages)
    sequence.push_back(OsMessageName(message) + "@" + std::to_string(depth));
  return sequence;
}

class OsWindowTableTest : public testing::Test {
 protected:
  void SetUp() override {
    OsWindowClass window_class;
    window_class.name = "VornelleWindow";
    // A fatal failure in SetUp makes GoogleTest skip the test body, which would otherwise ask for
    // windows of a class that does not exist.
    ASSERT_NE(table_.RegisterClass(window_class), 0);
    // The log is off in a new table. Without this call the sequence checks would compare against
    // empty logs.
    table_.SetMessageLogEnabled(true);
  }

  // Makes a hidden window, because WS_OVERLAPPEDWINDOW does not contain WS_VISIBLE, and leaves its
  // creation messages in the log. The handle is checked with EXPECT, as GoogleTest's ASSERT macros
  // can't be used in a function that returns a value.
  OsWindowHandle CreateWindow(uint32_t style = WS_OVERLAPPEDWINDOW,
                              Rect bounds = Rect(100, 100, 800, 600),
                              OsWindowHandle owner = 0) {
    OsCreateParams params;
    params.class_name = "VornelleWindow";
    params.style = style;
    params.bounds = bounds;
    params.owner = owner;
    OsWindowHandle handle = table_.Create(params);
    EXPECT_NE(handle, 0u);
    return handle;
  }

  // Showing with SW_SHOWNORMAL also activates, so the window made last is the active one and
  // stands in front. Tests that create several windows rely on this for their starting z-order.
  OsWindowHandle CreateShownWindow(Rect bounds = Rect(100, 100, 800, 600),
                                   OsWindowHandle owner = 0) {
    OsWindowHandle handle = CreateWindow(WS_OVERLAPPEDWINDOW, bounds, owner);
    table_.Show(handle, SW_SHOWNORMAL);
    return handle;
  }

  // Declared before the table, so it is built first and destroyed last: Post needs a task runner
  // on the current thread while the table lives.
  test::TaskEnvironment task_environment_;
  OsWindowTable table_;
};

// One program call and the messages it must produce, with depths relative to
// the call.
struct SequenceCase {
  const char* name;
  // Brings the window into the state the call starts from.
  void (*prepare)(OsWindowTable&, OsWindowHandle);
  // A plain function pointer, which a lambda converts to when it captures nothing. That is why the
  // table and the window arrive as arguments.
  void (*call)(OsWindowTable&, OsWindowHandle);
  // Depth 0 is a message sent by the call itself, depth 1 one sent while another is being handled.
  // WM_SETFOCUS at depth 1 after WM_ACTIVATE at 0, for example, comes from the default handling of
  // WM_ACTIVATE.
  std::vector<std::pair<uint32_t, int>> expected;
};

// Compares whole sequences, so a message that is extra, missing, out of order or at another depth
// fails the case. Maximising shows why depth matters: WM_GETMINMAXINFO comes once at depth 0, from
// the show command working out the size, and again at depth 1, from the default
// WM_WINDOWPOSCHANGING clamping it.
TEST_F(OsWindowTableTest, ProgramCallsProduceTheDesktopSequences) {
  // clang-format off
  const SequenceCase kCases[] = {
      {"show a new window",
       [](OsWindowTable&, OsWindowHandle) {},
       [](OsWindowTable& t, OsWindowHandle w) { t.Show(w, SW_SHOWNORMAL); },
       {{WM_SHOWWINDOW, 0}, {WM_WINDOWPOSCHANGING, 0}, {WM_ACTIVATEAPP, 0},
        {WM_NCACTIVATE, 0}, {WM_ACTIVATE, 0}, {WM_SETFOCUS, 1},
        {WM_WINDOWPOSCHANGED, 0}}},
      {"maximise",
       [](OsWindowTable& t, OsWindowHandle w) { t.Show(w, SW_SHOWNORMAL); },
       [](OsWindowTable& t, OsWindowHandle w) { t.Show(w, SW_MAXIMIZE); },
       {{WM_GETMINMAXINFO, 0}, {WM_WINDOWPOSCHANGING, 0},
        {WM_GETMINMAXINFO, 1}, {WM_NCCALCSIZE, 0},
        {WM_WINDOWPOSCHANGED, 0}, {WM_MOVE, 1}, {WM_SIZE, 1}}},
      {"minimise",
       [](OsWindowTable& t, OsWindowHandle w) { t.Show(w, SW_SHOWNORMAL); },
       [](OsWindowTable& t, OsWindowHandle w) { t.Show(w, SW_MINIMIZE); },
       {{WM_WINDOWPOSCHANGING, 0}, {WM_NCCALCSIZE, 0},
        {WM_WINDOWPOSCHANGED, 0}, {WM_MOVE, 1}, {WM_SIZE, 1},
        {WM_NCACTIVATE, 0}, {WM_ACTIVATE, 0}, {WM_KILLFOCUS, 0},
        {WM_ACTIVATEAPP, 0}}},
      {"restore from maximised",
       [](OsWindowTable& t, OsWindowHandle w) { t.Show(w, SW_SHOWMAXIMIZED); },
       [](OsWindowTable& t, OsWindowHandle w) { t.Show(w, SW_RESTORE); },
       {{WM_WINDOWPOSCHANGING, 0}, {WM_GETMINMAXINFO, 1},
        {WM_NCCALCSIZE, 0}, {WM_WINDOWPOSCHANGED, 0}, {WM_MOVE, 1},
        {WM_SIZE, 1}}},
      {"restore from minimised",
       [](OsWindowTable& t, OsWindowHandle w) {
         // The window must be shown before it is minimised so that it has activation to lose.
         // Restoring then has to bring the program back, hence the WM_ACTIVATEAPP and activation
         // messages that the restore from maximised does not have.
         t.Show(w, SW_SHOWNORMAL);
         t.Show(w, SW_MINIMIZE);
       },
       [](OsWindowTable& t, OsWindowHandle w) { t.Show(w, SW_RESTORE); },
       {{WM_WINDOWPOSCHANGING, 0}, {WM_GETMINMAXINFO, 1},
        {WM_NCCALCSIZE, 0}, {WM_ACTIVATEAPP, 0}, {WM_NCACTIVATE, 0},
        {WM_ACTIVATE, 0}, {WM_SETFOCUS, 1}, {WM_WINDOWPOSCHANGED, 0},
        {WM_MOVE, 1}, {WM_SIZE, 1}}},
      {"move",
       [](OsWindowTable& t, OsWindowHandle w) { t.Show(w, SW_SHOWNORMAL); },
       [](OsWindowTable& t, OsWindowHandle w) {
         // SWP_NOSIZE makes the zero width and height irrelevant. The origin goes from (100, 100)
         // to (150, 120) with the size unchanged, so WM_MOVE is expected without WM_NCCALCSIZE or
         // WM_SIZE.
         t.SetPosition(w, 0, Rect(150, 120, 0, 0),
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
       },
       {{WM_WINDOWPOSCHANGING, 0}, {WM_WINDOWPOSCHANGED, 0}, {WM_MOVE, 1}}},
      {"resize from the right",
       [](OsWindowTable& t, OsWindowHandle w) { t.Show(w, SW_SHOWNORMAL); },
       [](OsWindowTable& t, OsWindowHandle w) {
         // The origin stays at (100, 100) while the width grows from 800 to 900, so the frame is
         // recalculated and WM_SIZE is sent, but not WM_MOVE.
         t.SetPosition(w, 0, Rect(100, 100, 900, 600),
                       SWP_NOZORDER | SWP_NOACTIVATE);
       },
       {{WM_WINDOWPOSCHANGING, 0}, {WM_GETMINMAXINFO, 1},
        {WM_NCCALCSIZE, 0}, {WM_WINDOWPOSCHANGED, 0}, {WM_SIZE, 1}}},
      {"hide",
       [](OsWindowTable& t, OsWindowHandle w) { t.Show(w, SW_SHOWNORMAL); },
       [](OsWindowTable& t, OsWindowHandle w) { t.Show(w, SW_HIDE); },
       {{WM_SHOWWINDOW, 0}, {WM_WINDOWPOSCHANGING, 0},
        {WM_WINDOWPOSCHANGED, 0}, {WM_NCACTIVATE, 0}, {WM_ACTIVATE, 0},
        {WM_KILLFOCUS, 0}, {WM_ACTIVATEAPP, 0}}},
      {"close",
       [](OsWindowTable& t, OsWindowHandle w) { t.Show(w, SW_SHOWNORMAL); },
       [](OsWindowTable& t, OsWindowHandle w) { t.Send(w, WM_CLOSE, 0, 0); },
       {{WM_CLOSE, 0}, {WM_WINDOWPOSCHANGING, 1}, {WM_WINDOWPOSCHANGED, 1},
        {WM_NCACTIVATE, 1}, {WM_ACTIVATE, 1}, {WM_KILLFOCUS, 1},
        {WM_ACTIVATEAPP, 1}, {WM_DESTROY, 1}, {WM_NCDESTROY, 1}}},
  };
  // clang-format on
  for (const SequenceCase& c : kCases) {
    SCOPED_TRACE(c.name);
    OsWindowHandle window = CreateWindow();
    c.prepare(table_, window);
    // Drops the messages of creation and of the prepare step, leaving just those of the call to
    // compare.
    table_.TakeMessageLog();
    c.call(table_, window);
    EXPECT_EQ(LoggedSequence(table_.TakeMessageLog(), window),
              SequenceOf(c.expected));
    // The close case has already destroyed its window. In the other cases a window left behind
    // could stay active and change the next case: showing a new window while the program is
    // already active sends no WM_ACTIVATEAPP.
    if (table_.IsWindow(window))
      table_.Destroy(window);
    table_.TakeMessageLog();
  }
}

TEST_F(OsWindowTableTest, CreationSequenceAndRefusal) {
  OsWindowHandle window = CreateWindow();
  // The window is created without WS_VISIBLE, so the sequence ends with WM_MOVE and no show or
  // activation messages follow.
  EXPECT_EQ(LoggedSequence(table_.TakeMessageLog(), window),
            SequenceOf({{WM_GETMINMAXINFO, 0},
                        {WM_NCCREATE, 0},
                        {WM_NCCALCSIZE, 0},
                        {WM_CREATE, 0},
                        {WM_SIZE, 0},
                        {WM_MOVE, 0}}));

  // A child tells its parent; the parent hears of its destruction too.
  OsCreateParams child;
  child.class_name = "VornelleWindow";
  child.style = WS_CHILD | WS_VISIBLE;
  child.parent = window;
  child.bounds = Rect(0, 0, 50, 50);
  OsWindowHandle child_window = table_.Create(child);
  ASSERT_NE(child_window, 0u);
  auto log = table_.TakeMessageLog();
  // Must be fatal, since calling front() on an empty vector is undefined.
  ASSERT_FALSE(LoggedSequence(log, window).empty());
  EXPECT_EQ(LoggedSequence(log, window).front(), "WM_PARENTNOTIFY@0");
  EXPECT_EQ(table_.GetParent(child_window), window);

  // A procedure refusing WM_CREATE leaves no window.
  OsWindowClass refusing;
  refusing.name = "Refusing";
  refusing.procedure = [this](OsWindowHandle w, uint32_t m, OsWParam wp,
                              OsLParam lp) -> OsLResult {
    // Minus one refuses WM_CREATE. Earlier messages, WM_NCCREATE among them, get their default
    // answer, so the refusal comes when creation is well under way and the half-made window has to
    // be removed again.
    if (m == WM_CREATE)
      return -1;
    return table_.DefaultProcedure(w, m, wp, lp);
  };
  ASSERT_NE(table_.RegisterClass(refusing), 0);
  // Two windows at this point, the first one and its child. Comparing counts shows that a refused
  // creation left no entry behind, which a returned 0 alone would not.
  size_t before = table_.Snapshot().size();
  OsCreateParams params;
  params.class_name = "Refusing";
  EXPECT_EQ(table_.Create(params), 0u);
  EXPECT_EQ(table_.Snapshot().size(), before);

  // Bad parameters are refused with nothing made.
  params.class_name = "NoSuchClass";
  EXPECT_EQ(table_.Create(params), 0u);
  // The parameters are reused, so what the previous step spoiled must be put right before the next
  // fault goes in. Here the class is valid again and the missing parent is the fault.
  params.class_name = "VornelleWindow";
  params.style = WS_CHILD;
  params.parent = 0;
  EXPECT_EQ(table_.Create(params), 0u);
  // Clears WS_CHILD so that the missing parent no longer matters and the unknown owner is the
  // reason for refusal. 0xDEAD lies below 0x10000, where the table's handles start.
  params.style = 0;
  params.owner = 0xDEAD;
  EXPECT_EQ(table_.Create(params), 0u);
  EXPECT_EQ(table_.Snapshot().size(), before);
}

TEST_F(OsWindowTableTest, DestructionOrderOwnedFirstParentsBeforeChildren) {
  OsWindowHandle owner = CreateShownWindow();
  OsWindowHandle owned = CreateShownWindow(Rect(200, 200, 300, 300), owner);
  OsCreateParams child;
  child.class_name = "VornelleWindow";
  child.style = WS_CHILD | WS_VISIBLE;
  child.parent = owner;
  OsWindowHandle child_window = table_.Create(child);
  table_.TakeMessageLog();

  ASSERT_TRUE(table_.Destroy(owner));
  std::vector<std::string> order;
  for (const OsLoggedMessage& m : table_.TakeMessageLog()) {
    // Destroying also hides the windows and moves activation. Those messages are skipped here
    // because this test is about the order of the two destroy messages.
    if (m.message != WM_DESTROY && m.message != WM_NCDESTROY)
      continue;
    std::string who = m.window == owner          ? "owner"
                      : m.window == owned        ? "owned"
                      : m.window == child_window ? "child"
                                                 : "?";
    order.push_back(OsMessageName(m.message) + " " + who);
  }
  // The owned window gets both of its messages before the owner gets its first. Within the owner's
  // tree WM_DESTROY runs downwards and WM_NCDESTROY upwards, so a parent's procedure still hears
  // WM_NCDESTROY after its child is finished.
  EXPECT_EQ(order, (std::vector<std::string>{
                       "WM_DESTROY owned", "WM_NCDESTROY owned",
                       "WM_DESTROY owner", "WM_DESTROY child",
                       "WM_NCDESTROY child", "WM_NCDESTROY owner"}));
  EXPECT_FALSE(table_.IsWindow(owned));
  EXPECT_FALSE(table_.IsWindow(child_window));
  EXPECT_TRUE(table_.Snapshot().empty());
  EXPECT_EQ(table_.GetActive(), 0u);
  EXPECT_EQ(table_.GetFocus(), 0u);
}

TEST_F(OsWindowTableTest, ActivationAndFocusMoveBetweenWindowsAndOwned) {
  OsWindowHandle a = CreateShownWindow(Rect(0, 0, 400, 300));
  OsWindowHandle b = CreateShownWindow(Rect(500, 0, 400, 300));
  EXPECT_EQ(table_.GetActive(), b);
  EXPECT_EQ(table_.GetFocus(), b);
  EXPECT_EQ(table_.ZOrder(), (std::vector<OsWindowHandle>{b, a}));

  table_.TakeMessageLog();
  ASSERT_TRUE(table_.Activate(a));
  auto log = table_.TakeMessageLog();
  // WM_KILLFOCUS is at depth 1 because focus moves inside the default handling of WM_ACTIVATE in
  // the other window. In the minimise and hide cases no window takes over, and it comes at depth
  // 0. WM_ACTIVATEAPP is missing because activation stays within the program.
  EXPECT_EQ(
      LoggedSequence(log, b),
      SequenceOf({{WM_NCACTIVATE, 0}, {WM_ACTIVATE, 0}, {WM_KILLFOCUS, 1}}));
  EXPECT_EQ(
      LoggedSequence(log, a),
      SequenceOf({{WM_NCACTIVATE, 0}, {WM_ACTIVATE, 0}, {WM_SETFOCUS, 1}}));
  EXPECT_EQ(table_.ZOrder(), (std::vector<OsWindowHandle>{a, b}));

  // Owned windows stay in front of their owner when the owner comes forward.
  OsWindowHandle owned = CreateShownWindow(Rect(50, 50, 200, 100), b);
  EXPECT_EQ(table_.GetActive(), owned);
  ASSERT_TRUE(table_.Activate(a));
  // The owned window drops behind the unrelated one but keeps its place directly in front of its
  // owner.
  EXPECT_EQ(table_.ZOrder(), (std::vector<OsWindowHandle>{a, owned, b}));
  ASSERT_TRUE(table_.Activate(b));
  // The owner is active but second in z-order, because its owned window came forward with it and
  // stays in front. Being active therefore does not imply being first in ZOrder().
  EXPECT_EQ(table_.ZOrder(), (std::vector<OsWindowHandle>{owned, b, a}));

  // Focus on a child activates its top-level window first.
  OsCreateParams child;
  child.class_name = "VornelleWindow";
  child.style = WS_CHILD | WS_VISIBLE;
  child.parent = a;
  child.bounds = Rect(10, 10, 100, 100);
  OsWindowHandle child_window = table_.Create(child);
  ASSERT_TRUE(table_.SetFocus(child_window));
  EXPECT_EQ(table_.GetActive(), a);
  EXPECT_EQ(table_.GetFocus(), child_window);

  // Closing the owned window while it is active gives activation to its
  // owner.
  ASSERT_TRUE(table_.Activate(owned));
  table_.Send(owned, WM_CLOSE, 0, 0);
  EXPECT_EQ(table_.GetActive(), b);
  EXPECT_EQ(table_.GetFocus(), b);

  // Minimising an owner hides its owned windows; restoring shows them again.
  OsWindowHandle owned_again = CreateShownWindow(Rect(60, 60, 200, 100), b);
  // The owned window is the active one here, so minimising its owner hides the active window and
  // activation has to go elsewhere.
  table_.Show(b, SW_MINIMIZE);
  EXPECT_FALSE(table_.IsVisible(owned_again));
  EXPECT_NE(table_.GetActive(), b);
  table_.Show(b, SW_RESTORE);
  EXPECT_TRUE(table_.IsVisible(owned_again));
  EXPECT_EQ(table_.GetActive(), b);
}

TEST_F(OsWindowTableTest, ModalChildDisablesItsOwner) {
  OsWindowHandle owner = CreateShownWindow();
  OsWindowHandle modal =
      CreateWindow(WS_OVERLAPPEDWINDOW, Rect(200, 200, 300, 200), owner);
  table_.TakeMessageLog();
  EXPECT_FALSE(table_.Enable(owner, false));  // was enabled
  auto log = table_.TakeMessageLog();
  // Focus is taken away before WM_ENABLE is sent. No WM_NCACTIVATE or WM_ACTIVATE appears, so
  // disabling the window clears its focus without deactivating it.
  EXPECT_EQ(LoggedSequence(log, owner),
            SequenceOf({{WM_KILLFOCUS, 0}, {WM_ENABLE, 0}}));
  EXPECT_EQ(table_.GetFocus(), 0u);
  table_.Show(modal, SW_SHOWNORMAL);
  EXPECT_EQ(table_.GetActive(), modal);

  // The disabled owner can neither be activated nor focused.
  EXPECT_FALSE(table_.Activate(owner));
  EXPECT_FALSE(table_.SetFocus(owner));
  EXPECT_EQ(table_.GetActive(), modal);

  // Closing the modal after re-enabling the owner gives the owner
  // activation back.
  EXPECT_TRUE(table_.Enable(owner, true));  // was disabled
  table_.Send(modal, WM_CLOSE, 0, 0);
  EXPECT_EQ(table_.GetActive(), owner);
  EXPECT_EQ(table_.GetFocus(), owner);
}

TEST_F(OsWindowTableTest, OwnerCannotFormACycle) {
  OsWindowHandle a = CreateWindow();
  OsWindowHandle b = CreateWindow(WS_OVERLAPPEDWINDOW, Rect(0, 0, 300, 300), a);
  OsWindowHandle c = CreateWindow(WS_OVERLAPPEDWINDOW, Rect(0, 0, 300, 300), b);
  struct Case {
    const char* name;
    OsWindowHandle window;
    OsWindowHandle owner;
  };
  // The chain is c owned by b, and b owned by a. The third case needs the check to follow owners
  // through more than one link, from c through b to a.
  const Case kRefused[] = {
      {"its own owner", a, a},
      {"its owned window's owner", a, b},
      {"its owned window's owned window's owner", a, c},
      {"an owner that does not exist", a, 0xDEAD},
  };
  // All three owners are read again after each refusal, to show that a refused call changed no
  // link in the chain.
  for (const Case& c2 : kRefused) {
    SCOPED_TRACE(c2.name);
    EXPECT_FALSE(table_.SetOwner(c2.window, c2.owner));
    EXPECT_EQ(table_.GetOwner(a), 0u);
    EXPECT_EQ(table_.GetOwner(b), a);
    EXPECT_EQ(table_.GetOwner(c), b);
  }
  // Allowed because a has no owner itself: c leaves b and becomes a second window owned by a.
  // Passing 0 afterwards removes the owner.
  EXPECT_TRUE(table_.SetOwner(c, a));
  EXPECT_EQ(table_.GetOwner(c), a);
  EXPECT_TRUE(table_.SetOwner(c, 0));
  EXPECT_EQ(table_.GetOwner(c), 0u);
}

TEST_F(OsWindowTableTest, LayeredOpacityTreatsNonFiniteAsOpaque) {
  OsWindowHandle window = CreateWindow();
  EXPECT_FALSE(table_.SetLayeredOpacity(window, 0.5));  // not layered yet
  table_.SetExtendedStyle(window, WS_EX_LAYERED);
  struct Case {
    double opacity;
    uint8_t alpha;
  };
  // 0.5 times 255 is 127.5, which must round to 128; cutting off the fraction would give 127.
  // Minus infinity gives 255 while -3 gives 0, so non-finite values have to be recognised before
  // the clamp to 0-1 is applied.
  const Case kCases[] = {
      {std::numeric_limits<double>::quiet_NaN(), 255},
      {std::numeric_limits<double>::infinity(), 255},
      {-std::numeric_limits<double>::infinity(), 255},
      {0.5, 128},
      {0.0, 0},
      {-3.0, 0},
      {7.0, 255},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.opacity);
    ASSERT_TRUE(table_.SetLayeredOpacity(window, c.opacity));
    EXPECT_EQ(table_.GetLayeredAlpha(window), c.alpha);
  }
}

TEST_F(OsWindowTableTest, IconsAreKeptPerKindAndAnswerThePreviousOne) {
  OsWindowHandle window = CreateWindow();
  EXPECT_EQ(table_.Send(window, WM_GETICON, ICON_SMALL, 0), 0);
  EXPECT_EQ(table_.Send(window, WM_SETICON, ICON_SMALL, 0x1000), 0);
  // Answers 0 although a small icon is already set, since the previous icon is looked up within
  // the same kind. The values are plain distinct numbers to tell the icons apart.
  EXPECT_EQ(table_.Send(window, WM_SETICON, ICON_BIG, 0x2000), 0);
  EXPECT_EQ(table_.Send(window, WM_SETICON, ICON_SMALL, 0x3000), 0x1000);
  EXPECT_EQ(table_.Send(window, WM_GETICON, ICON_SMALL, 0), 0x3000);
  EXPECT_EQ(table_.Send(window, WM_GETICON, ICON_BIG, 0), 0x2000);
  // Another kind neither stores nor answers anything.
  EXPECT_EQ(table_.Send(window, WM_SETICON, 7, 0x4000), 0);
  EXPECT_EQ(table_.Send(window, WM_GETICON, 7, 0), 0);
  EXPECT_EQ(table_.Send(CreateWindow(), WM_GETICON, ICON_BIG, 0), 0);
}

TEST_F(OsWindowTableTest, SizeConstraintsBoundProgramResizeAndMaximize) {
  OsWindowHandle window = CreateShownWindow();
  table_.SetSizeConstraints(window, Size(400, 300), Size(1000, 700));
  // 200 by 100 is below the minimum and becomes 400 by 300; the next call's 3000 by 3000 is cut to
  // 1000 by 700. The origin stays where it was asked for.
  table_.SetPosition(window, 0, Rect(100, 100, 200, 100), SWP_NOZORDER);
  EXPECT_EQ(table_.GetWindowRect(window), Rect(100, 100, 400, 300));
  table_.SetPosition(window, 0, Rect(100, 100, 3000, 3000), SWP_NOZORDER);
  EXPECT_EQ(table_.GetWindowRect(window), Rect(100, 100, 1000, 700));
  table_.Show(window, SW_MAXIMIZE);
  EXPECT_EQ(table_.GetWindowRect(window).size(), Size(1000, 700));

  // Without constraints, maximising covers the work area with the frame
  // outside it.
  table_.SetSizeConstraints(window, std::nullopt, std::nullopt);
  table_.Show(window, SW_RESTORE);
  EXPECT_EQ(table_.GetWindowRect(window), Rect(100, 100, 1000, 700));
  table_.Show(window, SW_MAXIMIZE);
  // The work area is 1920 by 1040 and the frame 8 pixels thick, so the window starts at -8 and
  // measures 1920 + 16 by 1040 + 16. The client area begins 31 pixels below the window's top, at
  // 23, and is 1040 - 23 = 1017 high.
  EXPECT_EQ(table_.GetWindowRect(window), Rect(-8, -8, 1936, 1056));
  EXPECT_EQ(table_.GetClientRectInScreen(window), Rect(0, 23, 1920, 1017));
  OsWindowPlacement placement;
  ASSERT_TRUE(table_.GetPlacement(window, &placement));
  EXPECT_EQ(placement.show_command, static_cast<uint32_t>(SW_SHOWMAXIMIZED));
  // OsRect holds edges, not a size: 100 + 1000 = 1100 and 100 + 700 = 800. The restored rectangle
  // is kept while the window is maximised.
  EXPECT_EQ(placement.normal_position, (OsRect{100, 100, 1100, 800}));
}

TEST_F(OsWindowTableTest, PlacementRecord) {
  OsWindowHandle window = CreateShownWindow();
  OsWindowPlacement placement;
  // Any length but 44 is refused, in both directions, before the record is used.
  placement.length = 40;
  EXPECT_FALSE(table_.GetPlacement(window, &placement));
  EXPECT_FALSE(table_.SetPlacement(window, placement));
  placement.length = OsWindowPlacement::kLength;
  ASSERT_TRUE(table_.GetPlacement(window, &placement));
  EXPECT_EQ(placement.show_command, static_cast<uint32_t>(SW_SHOWNORMAL));
  EXPECT_EQ(placement.normal_position, (OsRect{100, 100, 900, 700}));

  // Minimised from maximised restores to maximised.
  table_.Show(window, SW_MAXIMIZE);
  table_.Show(window, SW_MINIMIZE);
  ASSERT_TRUE(table_.GetPlacement(window, &placement));
  EXPECT_EQ(placement.show_command, static_cast<uint32_t>(SW_SHOWMINIMIZED));
  EXPECT_EQ(placement.flags, WPF_RESTORETOMAXIMIZED);
  EXPECT_EQ(table_.GetWindowRect(window).origin(),
            Point(kMinimizedPosition, kMinimizedPosition));
  // The first restore leads back to the maximised state, as the flag in the record says. Returning
  // to the normal rectangle takes a further step.
  table_.Show(window, SW_RESTORE);
  EXPECT_TRUE(table_.IsMaximized(window));

  // Setting a placement moves the normal position and applies the command.
  placement.show_command = SW_SHOWNORMAL;
  placement.flags = 0;
  placement.normal_position = OsRect{10, 20, 610, 420};
  ASSERT_TRUE(table_.SetPlacement(window, placement));
  EXPECT_FALSE(table_.IsMaximized(window));
  EXPECT_EQ(table_.GetWindowRect(window), Rect(10, 20, 600, 400));

  // A program may rewrite the placement from inside WM_GETMINMAXINFO (as the
  // runtime does to restore a remembered rectangle): the maximise goes on and
  // the restore lands on the rewritten rectangle.
  bool rewrite = true;
  table_.SetProcedure(
      window,
      [&](OsWindowHandle w, uint32_t m, OsWParam wp, OsLParam lp) -> OsLResult {
        if (m == WM_GETMINMAXINFO && rewrite) {
          // Cleared before SetPlacement, because the resize it causes can send WM_GETMINMAXINFO
          // again and would otherwise re-enter this branch without end.
          rewrite = false;
          OsWindowPlacement inner;
          EXPECT_TRUE(table_.GetPlacement(w, &inner));
          inner.normal_position = OsRect{50, 60, 450, 360};
          EXPECT_TRUE(table_.SetPlacement(w, inner));
        }
        return table_.DefaultProcedure(w, m, wp, lp);
      });
  table_.Show(window, SW_MAXIMIZE);
  EXPECT_TRUE(table_.IsMaximized(window));
  table_.Show(window, SW_RESTORE);
  EXPECT_EQ(table_.GetWindowRect(window), Rect(50, 60, 400, 300));
  // A null procedure returns the window to default handling. The next line puts back the rectangle
  // that the failure check below compares against.
  table_.SetProcedure(window, nullptr);
  table_.SetPosition(window, 0, Rect(10, 20, 600, 400), SWP_NOZORDER);

  // An injected failure changes nothing.
  table_.failures().Fail(OsFailingCall::kSetPlacement);
  placement.normal_position = OsRect{0, 0, 300, 300};
  EXPECT_FALSE(table_.SetPlacement(window, placement));
  EXPECT_EQ(table_.GetWindowRect(window), Rect(10, 20, 600, 400));
}

OsLResult CountingSubclass(OsWindowHandle window,
                           uint32_t message,
                           OsWParam wparam,
                           OsLParam lparam,
                           uintptr_t id,
                           uintptr_t reference_data) {
  // The reference data is the address of the test's vector, so that vector must outlive the sends
  // that reach this subclass. Counting WM_USER alone keeps other messages out of the record.
  auto* calls = reinterpret_cast<std::vector<uintptr_t>*>(reference_data);
  if (message == WM_USER)
    calls->push_back(id);
  if (message == WM_USER && id == 3)
    return 42;  // answers without passing on
  // A subclass is a bare function pointer without captures, so it reaches the table through Get(),
  // which gives the fixture's table.
  return OsWindowTable::Get()->DefSubclassProcedure(window, message, wparam,
                                                    lparam);
}

TEST_F(OsWindowTableTest, SubclassChainRunsLastInstalledFirst) {
  std::vector<uintptr_t> calls;
  int procedure_calls = 0;
  OsWindowHandle window = CreateWindow();
  table_.SetProcedure(
      window,
      [&](OsWindowHandle w, uint32_t m, OsWParam wp, OsLParam lp) -> OsLResult {
        if (m == WM_USER) {
          ++procedure_calls;
          return 7;
        }
        return table_.DefaultProcedure(w, m, wp, lp);
      });
  auto data = reinterpret_cast<uintptr_t>(&calls);
  ASSERT_TRUE(table_.SetSubclass(window, &CountingSubclass, 1, data));
  ASSERT_TRUE(table_.SetSubclass(window, &CountingSubclass, 2, data));
  // 7 is the answer of the window's procedure, so receiving it shows that both subclasses passed
  // the message on and returned the result unchanged.
  EXPECT_EQ(table_.Send(window, WM_USER, 0, 0), 7);
  EXPECT_EQ(calls, (std::vector<uintptr_t>{2, 1}));
  EXPECT_EQ(procedure_calls, 1);

  // The newest subclass can answer alone; removing it restores the chain.
  calls.clear();
  ASSERT_TRUE(table_.SetSubclass(window, &CountingSubclass, 3, data));
  EXPECT_EQ(table_.Send(window, WM_USER, 0, 0), 42);
  EXPECT_EQ(calls, (std::vector<uintptr_t>{3}));
  ASSERT_TRUE(table_.RemoveSubclass(window, &CountingSubclass, 3));
  EXPECT_FALSE(table_.RemoveSubclass(window, &CountingSubclass, 3));
  calls.clear();
  EXPECT_EQ(table_.Send(window, WM_USER, 0, 0), 7);
  EXPECT_EQ(calls, (std::vector<uintptr_t>{2, 1}));

  // Re-installing (procedure, id) updates the reference data in place.
  std::vector<uintptr_t> other;
  ASSERT_TRUE(table_.SetSubclass(window, &CountingSubclass, 1,
                                 reinterpret_cast<uintptr_t>(&other)));
  uintptr_t read = 0;
  ASSERT_TRUE(table_.GetSubclassData(window, &CountingSubclass, 1, &read));
  EXPECT_EQ(read, reinterpret_cast<uintptr_t>(&other));
  calls.clear();
  table_.Send(window, WM_USER, 0, 0);
  // Had the second installation added an entry instead of updating the existing one, id 1 would
  // have been recorded in the first vector as well.
  EXPECT_EQ(calls, (std::vector<uintptr_t>{2}));
  EXPECT_EQ(other, (std::vector<uintptr_t>{1}));
}

TEST_F(OsWindowTableTest, PostedMessagesRunAsTasksAndDropForGoneWindows) {
  std::vector<uint32_t> seen;
  OsWindowHandle window = CreateWindow();
  table_.SetProcedure(
      window,
      [&](OsWindowHandle w, uint32_t m, OsWParam wp, OsLParam lp) -> OsLResult {
        if (m >= WM_USER)
          seen.push_back(m);
        return table_.DefaultProcedure(w, m, wp, lp);
      });
  ASSERT_TRUE(table_.Post(window, WM_USER + 1, 0, 0));
  ASSERT_TRUE(table_.Post(window, WM_USER + 2, 0, 0));
  // Post just queues a task, so nothing is delivered until the task environment runs. The messages
  // then arrive in the order they were posted.
  EXPECT_TRUE(seen.empty());
  task_environment_.RunUntilIdle();
  EXPECT_EQ(seen, (std::vector<uint32_t>{WM_USER + 1, WM_USER + 2}));

  // Posting succeeds because the window still exists. Whether it does is checked again on
  // delivery, so the message is dropped; posting to a window already gone fails at once.
  ASSERT_TRUE(table_.Post(window, WM_USER + 3, 0, 0));
  table_.Destroy(window);
  task_environment_.RunUntilIdle();
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_FALSE(table_.Post(window, WM_USER, 0, 0));
}

TEST_F(OsWindowTableTest, RegisteredMessagesClassesAndFindWindow) {
  uint32_t taskbar = table_.RegisterMessage("TaskbarCreated");
  EXPECT_GE(taskbar, kFirstRegisteredMessage);
  EXPECT_EQ(table_.RegisterMessage("taskbarcreated"), taskbar);
  EXPECT_NE(table_.RegisterMessage("Other"), taskbar);
  EXPECT_EQ(table_.RegisterMessage(""), 0u);
  // The name keeps the spelling of its first registration, even though the same message was asked
  // for in lower case since.
  EXPECT_EQ(table_.GetAtomName(static_cast<OsAtom>(taskbar)), "TaskbarCreated");

  OsWindowClass duplicate;
  duplicate.name = "vornellewindow";
  EXPECT_EQ(table_.RegisterClass(duplicate), 0);

  OsWindowHandle first = CreateWindow();
  table_.SetTitle(first, u"First");
  OsWindowHandle second = CreateWindow();
  table_.SetTitle(second, u"Second");
  OsCreateParams message_only;
  message_only.class_name = "VornelleWindow";
  message_only.parent = HWND_MESSAGE;
  OsWindowHandle hidden = table_.Create(message_only);
  ASSERT_NE(hidden, 0u);

  EXPECT_EQ(table_.FindWindow("VORNELLEWINDOW", u"First"), first);
  EXPECT_EQ(table_.FindWindow(std::nullopt, u"Second"), second);
  EXPECT_EQ(table_.FindWindow("VornelleWindow", u"Third"), 0u);
  EXPECT_EQ(
      table_.FindWindowEx(HWND_MESSAGE, 0, "VornelleWindow", std::nullopt),
      hidden);
  // Three windows of the class are still open, the message-only one among them.
  EXPECT_FALSE(table_.UnregisterClass("VornelleWindow"));

  // Broadcasts reach top-level windows, not message-only ones.
  table_.TakeMessageLog();
  table_.Broadcast(taskbar, 0, 0);
  auto log = table_.TakeMessageLog();
  EXPECT_EQ(LoggedSequence(log, first).size(), 1u);
  EXPECT_EQ(LoggedSequence(log, second).size(), 1u);
  EXPECT_TRUE(LoggedSequence(log, hidden).empty());
}

TEST_F(OsWindowTableTest, SystemMenuStatesFollowStyleAndState) {
  OsWindowHandle window = CreateShownWindow();
  table_.ResetSystemMenu(window);
  EXPECT_EQ(table_.GetSystemMenuItemState(window, SC_RESTORE), MF_GRAYED);
  EXPECT_EQ(table_.GetSystemMenuItemState(window, SC_MAXIMIZE), MF_ENABLED);
  table_.Show(window, SW_MAXIMIZE);
  // The item states are computed by the reset, so it is repeated after the window's state changes
  // and before they are read.
  table_.ResetSystemMenu(window);
  EXPECT_EQ(table_.GetSystemMenuItemState(window, SC_RESTORE), MF_ENABLED);
  EXPECT_EQ(table_.GetSystemMenuItemState(window, SC_MAXIMIZE), MF_GRAYED);
  EXPECT_EQ(table_.GetSystemMenuItemState(window, SC_MOVE), MF_GRAYED);
  EXPECT_EQ(table_.EnableSystemMenuItem(window, SC_CLOSE, MF_GRAYED),
            static_cast<int>(MF_ENABLED));
  EXPECT_EQ(table_.GetSystemMenuItemState(window, SC_CLOSE), MF_GRAYED);
  EXPECT_EQ(table_.EnableSystemMenuItem(window, 0x1234, MF_GRAYED), -1);

  OsWindowHandle popup = CreateWindow(WS_POPUP);
  EXPECT_EQ(table_.GetSystemMenuItemState(popup, SC_CLOSE), std::nullopt);
}

TEST_F(OsWindowTableTest, DisplaysRemovedMoveWindowsOntoTheRemainingOne) {
  OsMonitor second;
  second.id = 2;
  second.bounds = Rect(1920, 0, 1280, 1024);
  second.work_area = Rect(1920, 0, 1280, 984);
  second.scale = 1.25f;
  OsMonitorHandle added = table_.displays().AddMonitor(second);
  ASSERT_NE(added, 0u);
  EXPECT_EQ(table_.GetSystemMetric(SM_CMONITORS), 2);
  // The primary display is 1920 wide and the second adds 1280 to its right.
  EXPECT_EQ(table_.GetSystemMetric(SM_CXVIRTUALSCREEN), 3200);

  OsWindowHandle on_second = CreateShownWindow(Rect(2020, 100, 600, 400));
  OsWindowHandle maximized = CreateShownWindow(Rect(2100, 50, 500, 300));
  table_.Show(maximized, SW_MAXIMIZE);
  // The second display's work area, 1280 by 984 at (1920, 0), grown by 8 pixels on each side. The
  // frame is still 8 pixels although this display's scale is 1.25.
  EXPECT_EQ(table_.GetWindowRect(maximized), Rect(1912, -8, 1296, 1000));
  OsWindowHandle on_primary = CreateShownWindow(Rect(100, 100, 600, 400));
  EXPECT_EQ(table_.MonitorFromWindow(on_second, MONITOR_DEFAULTTONULL), added);

  table_.TakeMessageLog();
  ASSERT_TRUE(table_.displays().RemoveMonitor(added));
  auto log = table_.TakeMessageLog();
  // The window keeps its offset within the display: 2020 - 1920 = 100. The maximised window is
  // fitted to the primary work area instead.
  EXPECT_EQ(table_.GetWindowRect(on_second), Rect(100, 100, 600, 400));
  EXPECT_EQ(table_.GetWindowRect(maximized), Rect(-8, -8, 1936, 1056));
  EXPECT_EQ(table_.GetWindowRect(on_primary), Rect(100, 100, 600, 400));
  for (OsWindowHandle window : {on_second, maximized, on_primary}) {
    std::vector<std::string> sequence = LoggedSequence(log, window);
    ASSERT_FALSE(sequence.empty());
    // WM_DISPLAYCHANGE comes last, after the windows have been moved, so a procedure handling it
    // already finds its window at the new place. A window that needed no move hears nothing else.
    EXPECT_EQ(sequence.back(), "WM_DISPLAYCHANGE@0");
  }
  EXPECT_EQ(LoggedSequence(log, on_second).front(), "WM_WINDOWPOSCHANGING@0");
  EXPECT_EQ(LoggedSequence(log, on_primary),
            (std::vector<std::string>{"WM_DISPLAYCHANGE@0"}));
  EXPECT_FALSE(table_.displays().RemoveMonitor(
      table_.displays().primary().handle));  // the last one stays
  // The maximised window's restored bounds came along too.
  table_.Show(maximized, SW_RESTORE);
  // The restored rectangle moved by the same rule: 2100 - 1920 = 180.
  EXPECT_EQ(table_.GetWindowRect(maximized), Rect(180, 50, 500, 300));
}

TEST_F(OsWindowTableTest, MonitorLookupsAndInvalidMonitors) {
  OsMonitor right;
  right.id = 5;
  right.bounds = Rect(1920, 0, 1920, 1080);
  right.work_area = right.bounds;
  OsMonitorHandle right_handle = table_.displays().AddMonitor(right);
  OsMonitorHandle primary = table_.displays().primary().handle;
  const OsDisplayConfiguration& displays = table_.displays();
  struct Case {
    Point point;
    uint32_t flags;
    OsMonitorHandle expected;
  };
  const Case kPoints[] = {
      {Point(10, 10), MONITOR_DEFAULTTONULL, primary},
      {Point(2000, 10), MONITOR_DEFAULTTONULL, right_handle},
      {Point(5000, 10), MONITOR_DEFAULTTONULL, 0},
      {Point(5000, 10), MONITOR_DEFAULTTOPRIMARY, primary},
      {Point(5000, 10), MONITOR_DEFAULTTONEAREST, right_handle},
      {Point(-300, 2000), MONITOR_DEFAULTTONEAREST, primary},
      // Far ends of the coordinate range: distances overflow 32 bits.
      {Point(std::numeric_limits<int>::min(), 0), MONITOR_DEFAULTTONEAREST,
       primary},
      {Point(std::numeric_limits<int>::max(), 0), MONITOR_DEFAULTTONEAREST,
       right_handle},
  };
  for (const Case& c : kPoints) {
    SCOPED_TRACE(c.point.ToString());
    EXPECT_EQ(displays.MonitorFromPoint(c.point, c.flags), c.expected);
  }
  // A rectangle belongs to the monitor it overlaps most.
  EXPECT_EQ(displays.MonitorFromRect(Rect(1800, 0, 400, 100), 0), right_handle);
  EXPECT_EQ(displays.MonitorFromRect(Rect(1700, 0, 400, 100), 0), primary);

  // A candidate with its own id, placed beyond the right display's edge at 3840. Each case below
  // changes a fresh copy in one respect; the last one spans 3000 to 5000 and so overlaps that
  // display.
  OsMonitor bad = right;
  bad.id = 9;
  bad.bounds = Rect(4000, 0, 100, 100);
  bad.work_area = bad.bounds;
  for (auto mutate : std::vector<void (*)(OsMonitor&)>{
           [](OsMonitor& m) { m.bounds = Rect(); },
           [](OsMonitor& m) { m.work_area = Rect(0, 0, 50, 50); },
           [](OsMonitor& m) { m.scale = std::nanf(""); },
           [](OsMonitor& m) { m.scale = 100; },
           [](OsMonitor& m) { m.rotation = 45; },
           [](OsMonitor& m) { m.id = 5; },
           [](OsMonitor& m) {
             m.bounds = Rect(3000, 0, 2000, 100);
             m.work_area = m.bounds;
           },
       }) {
    OsMonitor candidate = bad;
    mutate(candidate);
    EXPECT_EQ(table_.displays().AddMonitor(candidate), 0u);
  }
  EXPECT_EQ(table_.displays().monitors().size(), 2u);
}

TEST_F(OsWindowTableTest, ScaleChangeSendsDpiChanged) {
  OsWindowHandle window = CreateShownWindow();
  table_.TakeMessageLog();
  const OsMonitor& primary = table_.displays().primary();
  ASSERT_TRUE(table_.displays().UpdateMonitor(primary.handle, primary.work_area,
                                              1.5f, 0));
  auto log = table_.TakeMessageLog();
  bool found = false;
  for (const OsLoggedMessage& m : log) {
    if (m.window == window && m.message == WM_DPICHANGED) {
      // 96 dots per inch times 1.5 is 144, carried in both halves of wParam.
      EXPECT_EQ(m.wparam, MakeWParam(144, 144));
      found = true;
    }
  }
  // Without this flag the test would pass when the message is not sent at all, as the loop would
  // find nothing to check.
  EXPECT_TRUE(found);
}

TEST_F(OsWindowTableTest, StyleChangesAndHitTests) {
  OsWindowHandle window = CreateShownWindow(Rect(0, 0, 800, 600));
  table_.TakeMessageLog();
  table_.SetStyle(window, WS_POPUP | WS_THICKFRAME);
  EXPECT_EQ(LoggedSequence(table_.TakeMessageLog(), window),
            SequenceOf({{WM_STYLECHANGING, 0}, {WM_STYLECHANGED, 0}}));
  // The table keeps its own bits.
  EXPECT_TRUE(table_.GetStyle(window) & WS_VISIBLE);
  table_.SetStyle(window, WS_OVERLAPPEDWINDOW);
  // Changing the style does not recalculate the frame, so SWP_FRAMECHANGED asks for it before the
  // hit tests. The other flags keep position, size and order, which is why an empty rectangle can
  // be passed.
  table_.SetPosition(window, 0, Rect(),
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  struct Case {
    Point point;
    int expected;
  };
  // The window sits at the screen origin, so screen points equal window points. With a frame of 8
  // pixels, x from 792 to 799 is the right border, which 797 falls in. At y = 15 a point is below
  // the top border and inside the caption.
  const Case kCases[] = {
      {Point(400, 300), HTCLIENT},   {Point(400, 15), HTCAPTION},
      {Point(2, 300), HTLEFT},       {Point(797, 300), HTRIGHT},
      {Point(400, 2), HTTOP},        {Point(400, 597), HTBOTTOM},
      {Point(2, 2), HTTOPLEFT},      {Point(797, 2), HTTOPRIGHT},
      {Point(2, 597), HTBOTTOMLEFT}, {Point(797, 597), HTBOTTOMRIGHT},
      {Point(780, 15), HTCLOSE},     {Point(740, 15), HTMAXBUTTON},
      {Point(700, 15), HTMINBUTTON}, {Point(900, 900), HTNOWHERE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.point.ToString());
    EXPECT_EQ(table_.Send(window, WM_NCHITTEST, 0,
                          MakeLParam(c.point.x(), c.point.y())),
              c.expected);
  }
}

}  // namespace
}  // namespace engine
