// ShellDesktopWindowTreeHost: the runtime's desktop window host. It gives
// every message of a native window's OS window to the window's message hook
// before the engine handles it.
#ifndef BROWSER_WIN_SHELL_DESKTOP_WINDOW_TREE_HOST_H_
#define BROWSER_WIN_SHELL_DESKTOP_WINDOW_TREE_HOST_H_

#include "engine/views/desktop_window_tree_host.h"

namespace vornelle {

// What the host asks of the window it serves (the views window).
class WindowMessageHook {
 public:
  // True, with `result` written where the message needs one, stops the
  // engine's own handling.
  virtual bool PreHandleMessage(uint32_t message,
                                engine::OsWParam wparam,
                                engine::OsLParam lparam,
                                engine::OsLResult* result) = 0;

 protected:
  virtual ~WindowMessageHook() = default;
};

// Owned by the widget (given through its init parameters); `hook` is not
// owned and outlives the widget's window (the views window closes its widget
// before it goes). UI thread.
class ShellDesktopWindowTreeHost : public engine::DesktopWindowTreeHost {
 public:
  explicit ShellDesktopWindowTreeHost(WindowMessageHook* hook);
  ~ShellDesktopWindowTreeHost() override;

  // Stops calling the hook (its window is going away).
  void DetachHook() { hook_ = nullptr; }

 protected:
  // engine::DesktopWindowTreeHost:
  bool PreHandleMessage(uint32_t message,
                        engine::OsWParam wparam,
                        engine::OsLParam lparam,
                        engine::OsLResult* result) override;

 private:
  WindowMessageHook* hook_;
};

}  // namespace vornelle

#endif  // BROWSER_WIN_SHELL_DESKTOP_WINDOW_TREE_HOST_H_
