// OsAppBars: the shell's application bars (the taskbar and other desktop
// toolbars docked at a screen edge) as the shell's app-bar message reports
// them: which bar auto-hides at an edge, the taskbar's state and position.
// Tests place the bars; the runtime only asks.
#ifndef ENGINE_OS_OS_APP_BARS_H_
#define ENGINE_OS_OS_APP_BARS_H_

#include <cstdint>
#include <map>

#include "engine/os/os_window_messages.h"

namespace engine {

class OsWindowTable;

// clang-format off
// Messages, edges and state bits: the desktop's numbers.
inline constexpr uint32_t ABM_GETSTATE = 4;
inline constexpr uint32_t ABM_GETTASKBARPOS = 5;
inline constexpr uint32_t ABM_GETAUTOHIDEBAR = 7;
inline constexpr uint32_t ABE_LEFT = 0;
inline constexpr uint32_t ABE_TOP = 1;
inline constexpr uint32_t ABE_RIGHT = 2;
inline constexpr uint32_t ABE_BOTTOM = 3;
inline constexpr uint32_t ABS_AUTOHIDE = 0x1;
inline constexpr uint32_t ABS_ALWAYSONTOP = 0x2;
// clang-format on

// The window class of the desktop's taskbar window.
inline constexpr char kOsTaskbarWindowClass[] = "DesktopTaskbarWindow";

// The app-bar message's record; `size` must be kOsAppBarDataSize.
inline constexpr uint32_t kOsAppBarDataSize = 48;
struct OsAppBarData {
  uint32_t size = kOsAppBarDataSize;
  OsWindowHandle window = 0;
  uint32_t callback_message = 0;
  uint32_t edge = 0;
  OsRect rect;
  OsLParam lparam = 0;
};

// Owned by OsWindowTable (OsWindowTable::app_bars()); UI thread.
class OsAppBars {
 public:
  explicit OsAppBars(OsWindowTable* table);
  OsAppBars(const OsAppBars&) = delete;
  OsAppBars& operator=(const OsAppBars&) = delete;
  ~OsAppBars();

  // The app-bar message. ABM_GETAUTOHIDEBAR answers the auto-hiding bar of
  // `data->edge` (0 for none or a bar window that is gone); ABM_GETSTATE the
  // taskbar's ABS_* bits; ABM_GETTASKBARPOS fills the taskbar's edge and
  // rectangle and answers 1 (0 without a taskbar window). 0 for any other
  // message, a null record or a record of the wrong size.
  uintptr_t Message(uint32_t message, OsAppBarData* data) const;

  // The desktop's state (tests). A bar is any window; 0 removes it. The
  // taskbar is the first window of class kOsTaskbarWindowClass.
  void SetAutohideBar(uint32_t edge, OsWindowHandle bar);
  void SetTaskbarState(uint32_t state) { taskbar_state_ = state; }
  void SetTaskbarEdge(uint32_t edge) { taskbar_edge_ = edge; }

 private:
  OsWindowTable* const table_;
  std::map<uint32_t, OsWindowHandle> autohide_bars_;
  uint32_t taskbar_state_ = ABS_ALWAYSONTOP;
  uint32_t taskbar_edge_ = ABE_BOTTOM;
};

}  // namespace engine

#endif  // ENGINE_OS_OS_APP_BARS_H_
