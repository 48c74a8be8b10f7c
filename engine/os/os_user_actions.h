// OsUserActions: what a user does to windows, as the desktop turns it into
// messages: title-bar drags, border resizes per edge, system-menu commands,
// caption buttons, click activation, app commands, session end, setting and
// colourisation changes, the taskbar-created broadcast and an
// accessibility probe. Each goes through the same road as the matching
// program call, so its core message sequence equals the program's.
#ifndef ENGINE_OS_OS_USER_ACTIONS_H_
#define ENGINE_OS_OS_USER_ACTIONS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/geometry/point.h"
#include "engine/os/os_window_messages.h"

namespace engine {

class OsWindowTable;

// The name of the message the shell broadcasts when its task bar (re)starts.
inline constexpr char kTaskbarCreatedMessageName[] = "TaskbarCreated";

// Does not own the table, which must outlive it; UI thread.
class OsUserActions {
 public:
  explicit OsUserActions(OsWindowTable* table);
  OsUserActions(const OsUserActions&) = delete;
  OsUserActions& operator=(const OsUserActions&) = delete;

  // Presses on the title bar (at `press`, screen pixels; by default the
  // middle of the default caption), moves the pointer through `offsets`
  // (from the press point) and releases. False, with nothing sent but the
  // hit test, when the window does not answer HTCAPTION there.
  bool DragTitleBar(OsWindowHandle window,
                    const std::vector<Point>& offsets,
                    std::optional<Point> press = std::nullopt);
  // Presses on an edge or corner (HTLEFT ... HTBOTTOMRIGHT) and drags it
  // through `offsets`; the track sizes of WM_GETMINMAXINFO and the
  // procedures' WM_SIZING answers bound each step. False when the window
  // does not answer that hit-test code on that edge.
  bool ResizeBorder(OsWindowHandle window,
                    int hit_code,
                    const std::vector<Point>& offsets);
  // Opens the system menu (its states reset from the window, then
  // WM_INITMENU lets the program change them) and chooses `command`
  // (SC_*). False when the menu lacks the item or it is grayed or disabled.
  bool ChooseSystemMenuItem(OsWindowHandle window, uint32_t command);
  // Clicks a caption button (HTMINBUTTON, HTMAXBUTTON, HTCLOSE) of the
  // default frame: press and release on it. False when the window has no
  // such button.
  bool ClickCaptionButton(OsWindowHandle window, int hit_code);
  bool DoubleClickTitleBar(OsWindowHandle window);
  // A press in the client area: activation by click, then nothing more.
  void ClickToActivate(OsWindowHandle window);
  // WM_APPCOMMAND to `window` (a mouse-button or keyboard command), e.g.
  // command 1 (browser back) from the mouse.
  OsLResult AppCommand(OsWindowHandle window,
                       int command,
                       uint32_t device = FAPPCOMMAND_KEY,
                       uint32_t keys = 0);
  // The session ends: WM_QUERYENDSESSION to each top-level window; when all
  // agree, WM_ENDSESSION(true) to each; when one refuses, WM_ENDSESSION(false)
  // to those already asked. Answers whether the session ended.
  bool EndSession(OsLParam reasons);
  // A broadcast WM_SETTINGCHANGE; no text sends a null parameter.
  void SettingChange(std::optional<std::u16string> text, OsWParam wparam = 0);
  // The accent colour changed: the window manager's colourisation colour,
  // then WM_DWMCOLORIZATIONCOLORCHANGED broadcast.
  void ColorizationChange(uint32_t color, bool opaque_blend);
  // The task bar (re)started, without the thumbnail buttons it had: the
  // registered "TaskbarCreated" broadcast.
  void TaskbarCreated();
  // An accessibility client asks for the window's object (WM_GETOBJECT).
  OsLResult GetObjectProbe(OsWindowHandle window,
                           OsLParam object_id = OBJID_CLIENT);

 private:
  Point CaptionPoint(OsWindowHandle window) const;
  std::optional<Point> EdgePoint(OsWindowHandle window, int hit_code) const;
  int HitTest(OsWindowHandle window, const Point& point);
  // Activation by a press with the given hit code; true when eaten.
  bool Press(OsWindowHandle window, int hit_code, const Point& point);

  OsWindowTable* const table_;
};

}  // namespace engine

#endif  // ENGINE_OS_OS_USER_ACTIONS_H_
