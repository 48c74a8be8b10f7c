// The message-name table.
#include "engine/os/os_message_names.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace engine {

// Turns logged window messages into text that can be compared with an expected list. OsMessageName
// looks a number up in a constant table by linear scan. OsMessageSequence filters a log down to
// one window and writes each remaining entry as that name plus a relative depth. It goes over the
// log twice, because the shallowest depth must be known before the first entry can be written.
// Neither function keeps state that changes between calls, so a result depends only on the
// arguments.
std::string OsMessageName(uint32_t message) {
  // clang-format off
  static constexpr std::pair<uint32_t, const char*> kNames[] = {
      {WM_NULL, "WM_NULL"}, {WM_CREATE, "WM_CREATE"},
      {WM_DESTROY, "WM_DESTROY"}, {WM_MOVE, "WM_MOVE"}, {WM_SIZE, "WM_SIZE"},
      {WM_ACTIVATE, "WM_ACTIVATE"}, {WM_SETFOCUS, "WM_SETFOCUS"},
      {WM_KILLFOCUS, "WM_KILLFOCUS"}, {WM_ENABLE, "WM_ENABLE"},
      {WM_SETTEXT, "WM_SETTEXT"}, {WM_GETTEXT, "WM_GETTEXT"},
      {WM_GETTEXTLENGTH, "WM_GETTEXTLENGTH"}, {WM_CLOSE, "WM_CLOSE"},
      {WM_QUERYENDSESSION, "WM_QUERYENDSESSION"},
      {WM_SYSCOLORCHANGE, "WM_SYSCOLORCHANGE"},
      {WM_ENDSESSION, "WM_ENDSESSION"}, {WM_SHOWWINDOW, "WM_SHOWWINDOW"},
      {WM_SETTINGCHANGE, "WM_SETTINGCHANGE"},
      {WM_ACTIVATEAPP, "WM_ACTIVATEAPP"}, {WM_SETCURSOR, "WM_SETCURSOR"},
      {WM_MOUSEACTIVATE, "WM_MOUSEACTIVATE"},
      {WM_GETMINMAXINFO, "WM_GETMINMAXINFO"}, {WM_GETOBJECT, "WM_GETOBJECT"},
      {WM_WINDOWPOSCHANGING, "WM_WINDOWPOSCHANGING"},
      {WM_WINDOWPOSCHANGED, "WM_WINDOWPOSCHANGED"},
      {WM_CONTEXTMENU, "WM_CONTEXTMENU"},
      {WM_STYLECHANGING, "WM_STYLECHANGING"},
      {WM_STYLECHANGED, "WM_STYLECHANGED"},
      {WM_DISPLAYCHANGE, "WM_DISPLAYCHANGE"}, {WM_NCCREATE, "WM_NCCREATE"},
      {WM_NCDESTROY, "WM_NCDESTROY"}, {WM_NCCALCSIZE, "WM_NCCALCSIZE"},
      {WM_NCHITTEST, "WM_NCHITTEST"}, {WM_NCACTIVATE, "WM_NCACTIVATE"},
      {WM_NCMOUSEMOVE, "WM_NCMOUSEMOVE"},
      {WM_NCLBUTTONDOWN, "WM_NCLBUTTONDOWN"},
      {WM_NCLBUTTONUP, "WM_NCLBUTTONUP"},
      {WM_NCLBUTTONDBLCLK, "WM_NCLBUTTONDBLCLK"},
      {WM_NCRBUTTONDOWN, "WM_NCRBUTTONDOWN"},
      {WM_NCRBUTTONUP, "WM_NCRBUTTONUP"}, {WM_KEYDOWN, "WM_KEYDOWN"},
      {WM_KEYUP, "WM_KEYUP"}, {WM_CHAR, "WM_CHAR"},
      {WM_SYSKEYDOWN, "WM_SYSKEYDOWN"}, {WM_SYSKEYUP, "WM_SYSKEYUP"},
      {WM_SYSCHAR, "WM_SYSCHAR"}, {WM_COMMAND, "WM_COMMAND"},
      {WM_SYSCOMMAND, "WM_SYSCOMMAND"}, {WM_INITMENU, "WM_INITMENU"},
      {WM_MOUSEMOVE, "WM_MOUSEMOVE"}, {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"},
      {WM_LBUTTONUP, "WM_LBUTTONUP"}, {WM_LBUTTONDBLCLK, "WM_LBUTTONDBLCLK"},
      {WM_RBUTTONDOWN, "WM_RBUTTONDOWN"}, {WM_RBUTTONUP, "WM_RBUTTONUP"},
      {WM_MBUTTONDOWN, "WM_MBUTTONDOWN"}, {WM_MBUTTONUP, "WM_MBUTTONUP"},
      {WM_MOUSEWHEEL, "WM_MOUSEWHEEL"}, {WM_MOUSEHWHEEL, "WM_MOUSEHWHEEL"},
      {WM_PARENTNOTIFY, "WM_PARENTNOTIFY"}, {WM_SIZING, "WM_SIZING"},
      {WM_CAPTURECHANGED, "WM_CAPTURECHANGED"}, {WM_MOVING, "WM_MOVING"},
      {WM_ENTERSIZEMOVE, "WM_ENTERSIZEMOVE"},
      {WM_EXITSIZEMOVE, "WM_EXITSIZEMOVE"}, {WM_MOUSELEAVE, "WM_MOUSELEAVE"},
      {WM_DPICHANGED, "WM_DPICHANGED"}, {WM_APPCOMMAND, "WM_APPCOMMAND"},
      {WM_DWMCOMPOSITIONCHANGED, "WM_DWMCOMPOSITIONCHANGED"},
      {WM_DWMCOLORIZATIONCOLORCHANGED, "WM_DWMCOLORIZATIONCOLORCHANGED"},
  };
  // clang-format on
  for (const auto& [number, name] : kNames) {
    // The first match wins, so if two rows carried the same number, the later one would never be
    // returned.
    if (number == message)
      return name;
  }
  // Sixteen bytes are enough: "0x", at most eight hex digits for a 32-bit number and the
  // terminator make 11. The width of four pads but does not cut, so 0x1F gives "0x001F" and
  // 0x12345 gives "0x12345".
  char buffer[16];
  std::snprintf(buffer, sizeof(buffer), "0x%04X", message);
  return buffer;
}

std::vector<std::string> OsMessageSequence(
    const std::vector<OsLoggedMessage>& log,
    OsWindowHandle window) {
  // Starting at the maximum lets any logged depth replace it. If the window has no entry in the
  // log, the value stays as it is, but then the second loop subtracts nothing and the result is
  // empty.
  int base = std::numeric_limits<int>::max();
  for (const OsLoggedMessage& entry : log) {
    if (entry.window == window)
      base = std::min(base, entry.depth);
  }
  std::vector<std::string> sequence;
  for (const OsLoggedMessage& entry : log) {
    if (entry.window == window) {
      // Entries of depth 3, 4 and 3 have base 3 and end in "@0", "@1" and "@0", so a sequence does
      // not depend on how deeply the whole exchange was nested.
      sequence.push_back(OsMessageName(entry.message) + "@" +
                         std::to_string(entry.depth - base));
    }
  }
  return sequence;
}

}  // namespace engine
