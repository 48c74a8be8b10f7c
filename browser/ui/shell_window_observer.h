// ShellWindowObserver: what a ShellWindow tells the objects that follow it
// (closing, session end, activation, visibility, show state, user moves and
// resizes, full screen, the system menu, raw window messages, application
// commands and the title-bar overlay layout).
#ifndef BROWSER_UI_SHELL_WINDOW_OBSERVER_H_
#define BROWSER_UI_SHELL_WINDOW_OBSERVER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "engine/geometry/rect.h"

namespace vornelle {

// The edge or corner a user resize drags. Fixed numbers.
enum class ResizeEdge : int {
  kTopLeft = 0,
  kTop = 1,
  kTopRight = 2,
  kRight = 3,
  kBottomRight = 4,
  kBottom = 5,
  kBottomLeft = 6,
  kLeft = 7,
};

// Every operation has an empty default body. A `prevent` flag points to one
// bool owned by the notifier: an observer vetoes the default action by
// setting it to true and never sets it back; every observer is called
// whatever the others decided. Observers are not owned and remove themselves
// before they are destroyed. UI thread.
class ShellWindowObserver {
 public:
  virtual ~ShellWindowObserver() = default;

  // Close protocol: first pass (close button, system close command).
  virtual void OnCloseButtonClicked(bool* prevent) {}
  // Close protocol: second pass, when nobody prevented the first.
  virtual void OnWindowClose(bool* prevent) {}
  // The window is gone; called once.
  virtual void OnWindowClosed() {}
  // The session asks whether it may end; `reasons` come from the query.
  virtual void OnWindowEndSessionQuery(const std::vector<std::string>& reasons,
                                       bool* prevent) {}
  virtual void OnWindowEndSession(const std::vector<std::string>& reasons) {}
  virtual void OnWindowBlur() {}
  virtual void OnWindowFocus() {}
  virtual void OnWindowShow() {}
  virtual void OnWindowHide() {}
  virtual void OnWindowMaximize() {}
  virtual void OnWindowUnmaximize() {}
  virtual void OnWindowMinimize() {}
  virtual void OnWindowRestore() {}
  // A user resize proposes `new_bounds` (screen DIPs); preventing keeps the
  // current bounds.
  virtual void OnWindowWillResize(const engine::Rect& new_bounds,
                                  ResizeEdge edge,
                                  bool* prevent) {}
  virtual void OnWindowResize() {}
  // End of a user size-move loop in which the size changed.
  virtual void OnWindowResized() {}
  // A user move proposes `new_bounds`; preventing keeps the window in place.
  virtual void OnWindowWillMove(const engine::Rect& new_bounds, bool* prevent) {
  }
  virtual void OnWindowMove() {}
  // End of a user size-move loop in which the window moved.
  virtual void OnWindowMoved() {}
  virtual void OnWindowEnterFullScreen() {}
  virtual void OnWindowLeaveFullScreen() {}
  virtual void OnWindowEnterContentFullScreen() {}
  virtual void OnWindowLeaveContentFullScreen() {}
  virtual void OnWindowAlwaysOnTopChanged() {}
  // The system context menu would open at (x, y), screen pixels; preventing
  // keeps it closed.
  virtual void OnSystemContextMenu(int x, int y, bool* prevent) {}
  // Every window message the window's hook sees, before other handling.
  virtual void OnWindowMessage(uint32_t message,
                               uint64_t wparam,
                               int64_t lparam) {}
  virtual void OnExecuteAppCommand(const std::string& command_name) {}
  // Where the title-bar overlay (the window controls over the client area)
  // now lies, window DIPs.
  virtual void OnTitleBarOverlayLayout(const engine::Rect& overlay) {}
};

}  // namespace vornelle

#endif  // BROWSER_UI_SHELL_WINDOW_OBSERVER_H_
