// ShellDesktopWindowTreeHost: the runtime's desktop window host. It gives
// every message of a native window's OS window to the window's message hook
// before the engine handles it, keeps the frame in step with the system's
// dark theme, gives a maximized frameless window the insets that let its
// client area cover the frame, keeps the window out of screen capture when
// asked, and answers the engine's transparency, title-bar-overlay and
// window-menu questions from the window's settings.
#ifndef BROWSER_WIN_SHELL_DESKTOP_WINDOW_TREE_HOST_H_
#define BROWSER_WIN_SHELL_DESKTOP_WINDOW_TREE_HOST_H_

#include "engine/views/desktop_window_tree_host.h"
#include "engine/views/engine_native_theme.h"

namespace vornelle {

// While set (process-wide), the page's draggable regions do not answer the
// window's hit test: a point in one is no longer the caption. Set when a
// frameless window's menu request was prevented; the window's message hook
// clears it at the next right-button release. UI thread.
void SetDraggableRegionSuspended(bool suspended);
bool IsDraggableRegionSuspended();

// What the host asks of the window it serves (the views window).
class WindowMessageHook {
 public:
  // True, with `result` written where the message needs one, stops the
  // engine's own handling.
  virtual bool PreHandleMessage(uint32_t message,
                                engine::OsWParam wparam,
                                engine::OsLParam lparam,
                                engine::OsLResult* result) = 0;
  // The window's settings the host answers from.
  virtual bool HostWindowHasSystemFrame() const = 0;
  virtual bool HostWindowIsMaximized() const = 0;
  // The overlay's height in DIPs when the window draws the caption buttons
  // over its client area (hidden title bar with an overlay), else 0.
  virtual int HostWindowTitleBarOverlayHeight() const = 0;
  virtual double HostWindowOpacity() const = 0;
  virtual bool HostWindowIsTranslucent() const = 0;
  // A frameless window's menu was asked for at a screen point (pixels);
  // true when an observer prevented it.
  virtual bool HostWindowMenuRequested(int x, int y) = 0;

 protected:
  virtual ~WindowMessageHook() = default;
};

// Owned by the widget (given through its init parameters); `hook` is not
// owned and outlives the widget's window (the views window closes its widget
// before it goes). UI thread.
class ShellDesktopWindowTreeHost : public engine::DesktopWindowTreeHost,
                                   public engine::ThemeChangeObserver {
 public:
  explicit ShellDesktopWindowTreeHost(WindowMessageHook* hook);
  ~ShellDesktopWindowTreeHost() override;

  // Stops calling the hook (its window is going away).
  void DetachHook() { hook_ = nullptr; }
  // Makes the contents count as transparent whatever the window's settings.
  void SetForceTransparent() { force_transparent_ = true; }
  bool screen_capture_allowed() const { return screen_capture_allowed_; }

  // engine::DesktopWindowTreeHost:
  bool ShouldPaintAsActive() const override;
  bool GetClientAreaInsets(engine::Insets* insets,
                           engine::OsMonitorHandle monitor) const override;
  bool GetDwmFrameInsetsInPixels(engine::Insets* insets) const override;
  int GetTitlebarOverlayHeight() const override;
  bool HandleMouseEventForWindowMenu(
      uint32_t message,
      const engine::Point& screen_point) override;
  void HandleVisibilityChanged(bool visible) override;
  void SetAllowScreenCapture(bool allowed) override;
  bool ShouldWindowContentsBeTransparent() const override;
  bool ShouldWindowBeTransparent() const override;

  // engine::ThemeChangeObserver: the frame follows the theme.
  void HandleThemeUpdated(engine::EngineNativeTheme* theme) override;

 protected:
  // engine::DesktopWindowTreeHost:
  bool PreHandleMessage(uint32_t message,
                        engine::OsWParam wparam,
                        engine::OsLParam lparam,
                        engine::OsLResult* result) override;

 private:
  // Sets the display affinity when the desktop's record differs from the
  // wish.
  void ReconcileScreenCapture();
  void StopObservingTheme();

  WindowMessageHook* hook_;
  bool forced_activation_value_ = false;
  bool forcing_activation_ = false;
  bool screen_capture_allowed_ = true;
  bool force_transparent_ = false;
  bool observing_theme_ = false;
};

}  // namespace vornelle

#endif  // BROWSER_WIN_SHELL_DESKTOP_WINDOW_TREE_HOST_H_
