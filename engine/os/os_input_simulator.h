// OsInputSimulator: keyboard and mouse input as the desktop delivers it.
// Low-level hooks (WH_KEYBOARD_LL, WH_MOUSE_LL) see each input first and may
// swallow it; keys then go to the focus window (the active window, as
// system keys, when nothing has focus), mouse input to the capture window or
// the window under the point by z-order, with hit testing, click activation
// and client or non-client messages. Delivery is a send, so a test sees the
// effect when the call returns.
#ifndef ENGINE_OS_OS_INPUT_SIMULATOR_H_
#define ENGINE_OS_OS_INPUT_SIMULATOR_H_

#include <cstdint>

#include "engine/geometry/point.h"
#include "engine/os/os_window_messages.h"

namespace engine {

class OsWindowTable;

enum class OsMouseButton { kLeft, kRight, kMiddle };

// Does not own the table, which must outlive it; UI thread.
class OsInputSimulator {
 public:
  explicit OsInputSimulator(OsWindowTable* table);
  OsInputSimulator(const OsInputSimulator&) = delete;
  OsInputSimulator& operator=(const OsInputSimulator&) = delete;

  // Each answers whether the input reached a window (false when a hook
  // swallowed it or no window could take it).
  bool KeyDown(int virtual_key, uint32_t scan_code = 0, bool extended = false);
  bool KeyUp(int virtual_key, uint32_t scan_code = 0, bool extended = false);
  // WM_CHAR (WM_SYSCHAR with Alt down) to the focus window.
  bool TypeCharacter(char16_t character);

  bool MouseMove(const Point& screen_point);
  bool MouseDown(OsMouseButton button, const Point& screen_point);
  bool MouseUp(OsMouseButton button, const Point& screen_point);
  // Down, up, and a second down as a double click (for classes with
  // CS_DBLCLKS), up.
  bool Click(OsMouseButton button, const Point& screen_point);
  bool DoubleClick(OsMouseButton button, const Point& screen_point);
  // A wheel turn of `delta` (WHEEL_DELTA per notch) to the focus window.
  bool Wheel(const Point& screen_point, int delta, bool horizontal = false);

 private:
  bool Key(int virtual_key, uint32_t scan_code, bool extended, bool up);
  bool Mouse(uint32_t client_message,
             const Point& point,
             uint32_t mouse_data,
             bool double_click);
  uint32_t KeyFlags() const;

  OsWindowTable* const table_;
};

}  // namespace engine

#endif  // ENGINE_OS_OS_INPUT_SIMULATOR_H_
