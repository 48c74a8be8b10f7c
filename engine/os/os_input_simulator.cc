// Input through the hooks to the window that takes it.
#include "engine/os/os_input_simulator.h"

#include "engine/os/os_window_table.h"

namespace engine {
namespace {

// Turns simulated keyboard and mouse actions into window messages, sent synchronously through the
// window table. Key, Mouse and Wheel share one order: low-level hooks run first and may swallow
// the input, then key or cursor state is updated, then a target is settled and sent the message.
// The public mouse calls build on Mouse, and TypeCharacter skips the hooks. Key and button state
// lives in the table, so one call's modifiers affect the next. Because handlers run inside Send, a
// window may be gone afterwards, which is why Mouse rechecks its target.
constexpr bool IsDown(int16_t state) {
  return (state & static_cast<int16_t>(0x8000)) != 0;
}

// The button-up and double-click messages are derived from this one by adding 1 and 2, so the
// value must stay the press message.
uint32_t DownMessage(OsMouseButton button) {
  switch (button) {
    case OsMouseButton::kLeft:
      return WM_LBUTTONDOWN;
    case OsMouseButton::kRight:
      return WM_RBUTTONDOWN;
    case OsMouseButton::kMiddle:
      return WM_MBUTTONDOWN;
  }
  return WM_LBUTTONDOWN;
}

// Returns 0 for messages without a button, such as a move, which tells Mouse to leave button state
// alone.
int ButtonKey(uint32_t client_message) {
  switch (client_message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
      return VK_LBUTTON;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
      return VK_RBUTTON;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
      return VK_MBUTTON;
  }
  return 0;
}

// A double-click message counts as a press, since it stands in for the second button-down.
bool IsButtonDown(uint32_t message) {
  return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN ||
         message == WM_MBUTTONDOWN || message == WM_LBUTTONDBLCLK ||
         message == WM_RBUTTONDBLCLK || message == WM_MBUTTONDBLCLK;
}

}  // namespace

OsInputSimulator::OsInputSimulator(OsWindowTable* table) : table_(table) {}

uint32_t OsInputSimulator::KeyFlags() const {
  uint32_t flags = 0;
  if (IsDown(table_->GetKeyState(VK_LBUTTON)))
    flags |= MK_LBUTTON;
  if (IsDown(table_->GetKeyState(VK_RBUTTON)))
    flags |= MK_RBUTTON;
  if (IsDown(table_->GetKeyState(VK_MBUTTON)))
    flags |= MK_MBUTTON;
  if (IsDown(table_->GetKeyState(VK_SHIFT)))
    flags |= MK_SHIFT;
  if (IsDown(table_->GetKeyState(VK_CONTROL)))
    flags |= MK_CONTROL;
  return flags;
}

bool OsInputSimulator::Key(int virtual_key,
                           uint32_t scan_code,
                           bool extended,
                           bool up) {
  virtual_key &= 0xFF;
  // The Alt key's own press counts as Alt held, because its state isn't recorded until after the
  // hooks have run.
  bool alt = IsDown(table_->GetKeyState(VK_MENU)) || virtual_key == VK_MENU ||
             virtual_key == VK_LMENU || virtual_key == VK_RMENU;
  bool control = IsDown(table_->GetKeyState(VK_CONTROL));
  // Ctrl+Alt combinations stay ordinary key messages; only Alt without Ctrl makes a system key.
  bool system = alt && !control;
  OsWindowHandle target = table_->GetFocus();
  // With no focus window, the active window gets the key, always in its system form.
  if (!target) {
    target = table_->GetActive();
    system = true;
  }
  uint32_t message = up ? (system ? WM_SYSKEYUP : WM_KEYUP)
                        : (system ? WM_SYSKEYDOWN : WM_KEYDOWN);
  OsKeyboardHookData hook{static_cast<uint32_t>(virtual_key), scan_code,
                          LLKHF_INJECTED, table_->TickCount(), 0};
  if (extended)
    hook.flags |= LLKHF_EXTENDED;
  if (alt)
    hook.flags |= LLKHF_ALTDOWN;
  if (up)
    hook.flags |= LLKHF_UP;
  if (table_->RunHooks(WH_KEYBOARD_LL, message,
                       reinterpret_cast<OsLParam>(&hook)))
    return false;

  // Must be read before the state changes below, or every press would look like a repeat.
  bool was_down = IsDown(table_->GetKeyState(virtual_key));
  table_->SetKeyDown(virtual_key, !up);
  // A left or right modifier also sets its generic key, which is the one that KeyFlags and the Alt
  // and Ctrl tests read.
  int generic = 0;
  if (virtual_key == VK_LSHIFT || virtual_key == VK_RSHIFT)
    generic = VK_SHIFT;
  else if (virtual_key == VK_LCONTROL || virtual_key == VK_RCONTROL)
    generic = VK_CONTROL;
  else if (virtual_key == VK_LMENU || virtual_key == VK_RMENU)
    generic = VK_MENU;
  if (generic)
    table_->SetKeyDown(generic, !up);
  table_->NoteInput();
  // The key state has already changed by now, so false here means undelivered, not ignored.
  if (!target || !table_->IsEnabled(target))
    return false;
  // Repeat count, scan code, extended, context (Alt), previous state,
  // transition.
  uint64_t lparam = 1 | ((scan_code & 0xFF) << 16) |
                    (extended ? (1u << 24) : 0) | (alt ? (1u << 29) : 0) |
                    ((up || was_down) ? (1u << 30) : 0) | (up ? (1u << 31) : 0);
  table_->Send(target, message, static_cast<OsWParam>(virtual_key),
               static_cast<OsLParam>(lparam));
  return true;
}

bool OsInputSimulator::KeyDown(int virtual_key,
                               uint32_t scan_code,
                               bool extended) {
  return Key(virtual_key, scan_code, extended, false);
}

bool OsInputSimulator::KeyUp(int virtual_key,
                             uint32_t scan_code,
                             bool extended) {
  return Key(virtual_key, scan_code, extended, true);
}

// Sends only the character message, with a repeat count of 1. Key state is untouched, and there is
// no fallback to the active window.
bool OsInputSimulator::TypeCharacter(char16_t character) {
  OsWindowHandle target = table_->GetFocus();
  if (!target || !table_->IsEnabled(target))
    return false;
  bool alt = IsDown(table_->GetKeyState(VK_MENU));
  table_->Send(target, alt ? WM_SYSCHAR : WM_CHAR,
               static_cast<OsWParam>(character), 1);
  return true;
}

bool OsInputSimulator::Mouse(uint32_t client_message,
                             const Point& point,
                             uint32_t mouse_data,
                             bool double_click) {
  OsMouseHookData hook{{point.x(), point.y()},
                       mouse_data,
                       LLMHF_INJECTED,
                       table_->TickCount(),
                       0};
  // Hooks see a plain press both times; only the target window is told of a double click.
  uint32_t hook_message =
      double_click ? client_message - 2 : client_message;  // DBLCLK -> DOWN
  if (table_->RunHooks(WH_MOUSE_LL, hook_message,
                       reinterpret_cast<OsLParam>(&hook)))
    return false;
  table_->SetCursorPosition(point);
  table_->NoteInput();
  // Recorded before KeyFlags is read, so a press carries its own button's flag and a release
  // doesn't.
  int button = ButtonKey(client_message);
  if (button)
    table_->SetKeyDown(button, IsButtonDown(client_message));

  OsLParam screen_lparam = MakeLParam(point.x(), point.y());
  // A capturing window takes the input wherever the pointer is, with no hit test, and hit stays
  // HTCLIENT.
  OsWindowHandle target = table_->GetCapture();
  int hit = HTCLIENT;
  if (!target) {
    // The window under the point; one answering HTTRANSPARENT lets the
    // next top-level window beneath take it.
    for (OsWindowHandle top : table_->ZOrder()) {
      if (!table_->IsVisible(top) ||
          !table_->GetWindowRect(top).Contains(point))
        continue;
      // The lookup may find a child of this top-level window. If it finds one under another root,
      // the top-level window itself is tested.
      OsWindowHandle candidate = table_->WindowFromPoint(point);
      if (table_->GetRoot(candidate) != top)
        candidate = top;
      hit = static_cast<int>(
          table_->Send(candidate, WM_NCHITTEST, 0, screen_lparam));
      if (hit == HTTRANSPARENT)
        continue;
      target = candidate;
      break;
    }
  }
  // A window tracking the pointer's leaving hears of it once.
  OsWindowHandle tracked = table_->mouse_leave_window();
  if (tracked && tracked != target) {
    // Tracking is cleared before the message goes out, so a handler that asks for tracking again
    // keeps its request.
    table_->TrackMouseLeave(0);
    table_->Send(tracked, WM_MOUSELEAVE, 0, 0);
  }
  // The leave handler may have destroyed the target.
  if (!target || !table_->IsWindow(target))
    return false;

  bool down = IsButtonDown(client_message);
  // Only a press without capture can activate a window.
  if (down && !table_->GetCapture()) {
    uint32_t press = double_click ? client_message - 2 : client_message;
    if (table_->ClickActivate(target, hit, press))
      return true;  // eaten (or the window is disabled)
    if (!table_->IsWindow(target))
      return true;
  }
  if (!table_->IsEnabled(target))
    return false;
  if (client_message == WM_MOUSEMOVE && !table_->GetCapture()) {
    table_->Send(target, WM_SETCURSOR, target,
                 MakeLParam(hit, static_cast<int>(client_message)));
    if (!table_->IsWindow(target))
      return true;
  }
  // Client messages carry client coordinates and key flags; non-client ones carry screen
  // coordinates and the hit code.
  if (hit == HTCLIENT || table_->GetCapture()) {
    Point client = table_->ScreenToClient(target, point);
    table_->Send(target, client_message, KeyFlags(),
                 MakeLParam(client.x(), client.y()));
  } else {
    // Client messages map onto their non-client forms.
    uint32_t message = client_message - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
    table_->Send(target, message, static_cast<OsWParam>(hit), screen_lparam);
  }
  return true;
}

bool OsInputSimulator::MouseMove(const Point& screen_point) {
  return Mouse(WM_MOUSEMOVE, screen_point, 0, false);
}

bool OsInputSimulator::MouseDown(OsMouseButton button,
                                 const Point& screen_point) {
  return Mouse(DownMessage(button), screen_point, 0, false);
}

bool OsInputSimulator::MouseUp(OsMouseButton button,
                               const Point& screen_point) {
  return Mouse(DownMessage(button) + 1, screen_point, 0, false);
}

// The release is sent even if the press was swallowed; only the press decides the result.
bool OsInputSimulator::Click(OsMouseButton button, const Point& screen_point) {
  bool delivered = MouseDown(button, screen_point);
  MouseUp(button, screen_point);
  return delivered;
}

bool OsInputSimulator::DoubleClick(OsMouseButton button,
                                   const Point& screen_point) {
  bool delivered = Click(button, screen_point);
  // Looked up after the first click, whose handlers may have changed which window is there. The
  // result still reports only the first press.
  OsWindowHandle target = table_->WindowFromPoint(screen_point);
  // A class without CS_DBLCLKS sees a second press instead.
  bool double_click = target && table_->WindowClassStyle(target) & CS_DBLCLKS;
  uint32_t down = DownMessage(button);
  Mouse(double_click ? down + 2 : down, screen_point, 0, double_click);
  MouseUp(button, screen_point);
  return delivered;
}

bool OsInputSimulator::Wheel(const Point& screen_point,
                             int delta,
                             bool horizontal) {
  uint32_t message = horizontal ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL;
  // The delta sits in the high word: 120 becomes 0x00780000 and -120 becomes 0xFF880000.
  OsMouseHookData hook{{screen_point.x(), screen_point.y()},
                       static_cast<uint32_t>(delta) << 16,
                       LLMHF_INJECTED,
                       table_->TickCount(),
                       0};
  if (table_->RunHooks(WH_MOUSE_LL, message, reinterpret_cast<OsLParam>(&hook)))
    return false;
  table_->SetCursorPosition(screen_point);
  table_->NoteInput();
  // The wheel follows the focus, not the pointer, and its message keeps screen coordinates.
  OsWindowHandle target = table_->GetFocus();
  if (!target)
    target = table_->GetActive();
  if (!target || !table_->IsEnabled(target))
    return false;
  table_->Send(target, message, MakeWParam(static_cast<int>(KeyFlags()), delta),
               MakeLParam(screen_point.x(), screen_point.y()));
  return true;
}

}  // namespace engine
