// User actions as message sequences.
#include "engine/os/os_user_actions.h"

#include "engine/base/logging.h"
#include "engine/os/os_window_table.h"

namespace engine {

// Replays what a user does to a window as messages sent through an OsWindowTable. The title-bar,
// border and caption-button actions share one path: choose a screen point, ask the window what
// lies there, let Press move the cursor and try activation, then send the non-client button
// message. Code run by those messages may destroy the window, so it is looked up again before the
// next one. Session end, setting, colour and taskbar events skip that path and go to many windows.
// The only state kept here is the table pointer.
OsUserActions::OsUserActions(OsWindowTable* table) : table_(table) {}

// The point travels in screen pixels, as WM_NCHITTEST expects, and the answer comes from the
// window's own procedure.
int OsUserActions::HitTest(OsWindowHandle window, const Point& point) {
  return static_cast<int>(
      table_->Send(window, WM_NCHITTEST, 0, MakeLParam(point.x(), point.y())));
}

// Takes the middle of the band between the frame and the client area. With bounds (100, 100, 800,
// 600), frame metrics adding up to 8 and a client top at 131, top is 108 and the point is (500,
// 119).
Point OsUserActions::CaptionPoint(OsWindowHandle window) const {
  Rect bounds = table_->GetWindowRect(window);
  Rect client = table_->GetClientRectInScreen(window);
  int top = bounds.y() + table_->GetSystemMetric(SM_CXSIZEFRAME) +
            table_->GetSystemMetric(SM_CXPADDEDBORDER);
  if (client.y() > top)
    return Point(bounds.x() + bounds.width() / 2, (top + client.y()) / 2);
  // A frameless window: the middle of its top band.
  return Point(bounds.x() + bounds.width() / 2, bounds.y() + 10);
}

// Points lie one pixel inside the outermost one on either side. A window at x 100 and 800 wide
// covers columns 100 to 899, so the left point is 101 and the right one 898. A code that is no
// edge or corner gives nullopt.
std::optional<Point> OsUserActions::EdgePoint(OsWindowHandle window,
                                              int hit_code) const {
  Rect b = table_->GetWindowRect(window);
  int mid_x = b.x() + b.width() / 2;
  int mid_y = b.y() + b.height() / 2;
  switch (hit_code) {
    case HTLEFT:
      return Point(b.x() + 1, mid_y);
    case HTRIGHT:
      return Point(b.right() - 2, mid_y);
    case HTTOP:
      return Point(mid_x, b.y() + 1);
    case HTBOTTOM:
      return Point(mid_x, b.bottom() - 2);
    case HTTOPLEFT:
      return Point(b.x() + 1, b.y() + 1);
    case HTTOPRIGHT:
      return Point(b.right() - 2, b.y() + 1);
    case HTBOTTOMLEFT:
      return Point(b.x() + 1, b.bottom() - 2);
    case HTBOTTOMRIGHT:
      return Point(b.right() - 2, b.bottom() - 2);
  }
  return std::nullopt;
}

// Does the part before the button message, which callers send themselves when this returns false.
bool OsUserActions::Press(OsWindowHandle window,
                          int hit_code,
                          const Point& point) {
  table_->SetCursorPosition(point);
  table_->NoteInput();
  return table_->ClickActivate(window, hit_code, WM_NCLBUTTONDOWN);
}

bool OsUserActions::DragTitleBar(OsWindowHandle window,
                                 const std::vector<Point>& offsets,
                                 std::optional<Point> press) {
  if (!table_->IsWindow(window))
    return false;
  Point point = press.value_or(CaptionPoint(window));
  // Asked before Press, so a refused drag neither moves the cursor nor activates the window.
  if (HitTest(window, point) != HTCAPTION)
    return false;
  // An eaten press, or a window destroyed by its activation handlers, still counts as the user
  // having acted: the result is true although no drag follows.
  if (Press(window, HTCAPTION, point) || !table_->IsWindow(window))
    return true;
  // The path must be in place before the button message, because the move loop runs inside that
  // Send. Clearing it afterwards keeps a later loop from replaying these offsets.
  table_->SetSizeMovePath({window, offsets});
  table_->Send(window, WM_NCLBUTTONDOWN, HTCAPTION,
               MakeLParam(point.x(), point.y()));
  table_->SetSizeMovePath({});
  return true;
}

bool OsUserActions::ResizeBorder(OsWindowHandle window,
                                 int hit_code,
                                 const std::vector<Point>& offsets) {
  if (!table_->IsWindow(window))
    return false;
  std::optional<Point> point = EdgePoint(window, hit_code);
  if (!point) {
    LOG(ERROR) << "hit-test code " << hit_code << " is not an edge";
    return false;
  }
  // A window without a resize border fails here, as it answers some other code at that point.
  if (HitTest(window, *point) != hit_code)
    return false;
  if (Press(window, hit_code, *point) || !table_->IsWindow(window))
    return true;
  table_->SetSizeMovePath({window, offsets});
  table_->Send(window, WM_NCLBUTTONDOWN, static_cast<OsWParam>(hit_code),
               MakeLParam(point->x(), point->y()));
  table_->SetSizeMovePath({});
  return true;
}

bool OsUserActions::ChooseSystemMenuItem(OsWindowHandle window,
                                         uint32_t command) {
  if (!table_->IsWindow(window))
    return false;
  // The order matters: the reset drops states left from an earlier opening, WM_INITMENU lets the
  // program change the fresh ones, and only then is the state read.
  table_->ResetSystemMenu(window);
  table_->Send(window, WM_INITMENU, 0, 0);
  std::optional<uint32_t> state =
      table_->GetSystemMenuItemState(window, command);
  if (!state || (*state & (MF_GRAYED | MF_DISABLED)))
    return false;
  table_->Send(window, WM_SYSCOMMAND, command, 0);
  return true;
}

bool OsUserActions::ClickCaptionButton(OsWindowHandle window, int hit_code) {
  if (!table_->IsWindow(window))
    return false;
  Rect bounds = table_->GetWindowRect(window);
  uint32_t style = table_->GetStyle(window);
  // WS_CAPTION is made of two bits, so a plain non-zero test would also accept a window that has
  // just a border.
  if ((style & WS_CAPTION) != WS_CAPTION || !(style & WS_SYSMENU))
    return false;
  if ((hit_code == HTMINBUTTON && !(style & WS_MINIMIZEBOX)) ||
      (hit_code == HTMAXBUTTON && !(style & WS_MAXIMIZEBOX)) ||
      (hit_code != HTMINBUTTON && hit_code != HTMAXBUTTON &&
       hit_code != HTCLOSE))
    return false;
  // The buttons sit at the right end of the caption, close outermost.
  int button = table_->GetSystemMetric(SM_CXSIZE);
  // Counts buttons from the right. With a right edge at 900, a frame of 8 and buttons 36 wide,
  // close is pressed at 874, maximise at 838 and minimise at 802.
  int index = hit_code == HTCLOSE ? 0 : hit_code == HTMAXBUTTON ? 1 : 2;
  int frame = table_->GetSystemMetric(SM_CXSIZEFRAME) +
              table_->GetSystemMetric(SM_CXPADDEDBORDER);
  // The sizing metrics do not describe the border of these windows, so the real inset of the
  // client area is measured instead.
  if (table_->IsMaximized(window) || !(style & WS_THICKFRAME))
    frame = table_->GetClientRectInScreen(window).x() - bounds.x();
  Point point(bounds.right() - frame - index * button - button / 2,
              CaptionPoint(window).y());
  // The messages carry the window's own answer, not hit_code, so a procedure with custom hit
  // testing gets the code it gave.
  int hit = HitTest(window, point);
  if (Press(window, hit, point) || !table_->IsWindow(window))
    return true;
  OsLParam where = MakeLParam(point.x(), point.y());
  table_->Send(window, WM_NCLBUTTONDOWN, static_cast<OsWParam>(hit), where);
  // The press alone may have destroyed the window, and then there is nothing left to release on.
  if (table_->IsWindow(window))
    table_->Send(window, WM_NCLBUTTONUP, static_cast<OsWParam>(hit), where);
  return true;
}

bool OsUserActions::DoubleClickTitleBar(OsWindowHandle window) {
  if (!table_->IsWindow(window))
    return false;
  Point point = CaptionPoint(window);
  if (HitTest(window, point) != HTCAPTION)
    return false;
  if (Press(window, HTCAPTION, point) || !table_->IsWindow(window))
    return true;
  table_->Send(window, WM_NCLBUTTONDBLCLK, HTCAPTION,
               MakeLParam(point.x(), point.y()));
  return true;
}

void OsUserActions::ClickToActivate(OsWindowHandle window) {
  if (!table_->IsWindow(window))
    return;
  table_->NoteInput();
  // Sends no button message of its own and leaves the cursor where it is.
  table_->ClickActivate(window, HTCLIENT, WM_LBUTTONDOWN);
}

OsLResult OsUserActions::AppCommand(OsWindowHandle window,
                                    int command,
                                    uint32_t device,
                                    uint32_t keys) {
  table_->NoteInput();
  // The device bits share the high word with the command: command 1 with FAPPCOMMAND_MOUSE gives
  // 0x8001, and the keys fill the low word.
  uint32_t high = (static_cast<uint32_t>(command) & ~FAPPCOMMAND_MASK) |
                  (device & FAPPCOMMAND_MASK);
  return table_->Send(
      window, WM_APPCOMMAND, window,
      MakeLParam(static_cast<int>(keys & 0xFFFF), static_cast<int>(high)));
}

bool OsUserActions::EndSession(OsLParam reasons) {
  std::vector<OsWindowHandle> windows = table_->ZOrder();
  std::vector<OsWindowHandle> asked;
  bool ending = true;
  for (OsWindowHandle window : windows) {
    // The list is a snapshot, and a handler that has already run may have destroyed a window
    // further down.
    if (!table_->IsWindow(window))
      continue;
    // Recorded before the question is sent, so the window that refuses is also told that the
    // session goes on.
    asked.push_back(window);
    if (!table_->Send(window, WM_QUERYENDSESSION, 0, reasons)) {
      ending = false;
      break;
    }
  }
  for (OsWindowHandle window : asked)
    table_->Send(window, WM_ENDSESSION, ending ? 1 : 0, reasons);
  return ending;
}

void OsUserActions::SettingChange(std::optional<std::u16string> text,
                                  OsWParam wparam) {
  // The pointer refers to this call's own copy of the text and is good only until the function
  // returns. An empty text still gives a non-null pointer, unlike no text.
  OsLParam lparam =
      text ? reinterpret_cast<OsLParam>(text->c_str()) : OsLParam{0};
  table_->Broadcast(WM_SETTINGCHANGE, wparam, lparam);
}

void OsUserActions::ColorizationChange(uint32_t color, bool opaque_blend) {
  // Stored before the broadcast, so a handler that asks for the colour gets the new one.
  table_->dwm().SetColorization(color, opaque_blend);
  table_->Broadcast(WM_DWMCOLORIZATIONCOLORCHANGED, color,
                    opaque_blend ? 1 : 0);
}

void OsUserActions::TaskbarCreated() {
  // The new task bar has none of the old one's thumbnail buttons.
  table_->taskbar().ForgetButtons();
  // Registration goes by name, so a window that registered the same name recognises the number.
  uint32_t message = table_->RegisterMessage(kTaskbarCreatedMessageName);
  if (message)
    table_->Broadcast(message, 0, 0);
}

OsLResult OsUserActions::GetObjectProbe(OsWindowHandle window,
                                        OsLParam object_id) {
  return table_->Send(window, WM_GETOBJECT, 0, object_id);
}

}  // namespace engine
