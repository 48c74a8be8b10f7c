// DesktopWindowTreeHost: the native widget of a top-level widget, and the
// base of the runtime's desktop window host. It owns the OS window and gives
// the runtime its hook points into the window's messages and the widget's
// frame: a message pre-handler, the activation query, client-area and DWM
// frame insets, the title-bar overlay query, the window-menu mouse hook, and
// the visibility, capture, transparency and frame-refresh notifications and
// queries. The defaults answer as a plain desktop window would.
//
// Ownership: owned by its widget (given through Widget::InitParams, or made
// by the widget). UI thread.
#ifndef ENGINE_VIEWS_DESKTOP_WINDOW_TREE_HOST_H_
#define ENGINE_VIEWS_DESKTOP_WINDOW_TREE_HOST_H_

#include "engine/geometry/insets.h"
#include "engine/geometry/point.h"
#include "engine/views/native_widget.h"

namespace engine {

class DesktopWindowTreeHost : public NativeWidget {
 public:
  DesktopWindowTreeHost();
  ~DesktopWindowTreeHost() override;

  bool IsDesktop() const override;

  // Whether the window may become active now (asked for WM_MOUSEACTIVATE and
  // before Widget::Activate).
  virtual bool ShouldActivate() const;
  // A custom frame's client-area insets in pixels (WM_NCCALCSIZE); false
  // keeps the whole window as client.
  virtual bool GetClientAreaInsets(Insets* insets,
                                   OsMonitorHandle monitor) const;
  // The DWM frame extension in pixels; false for none.
  virtual bool GetDwmFrameInsetsInPixels(Insets* insets) const;
  // The height of a title-bar overlay (window controls drawn over the
  // client area) in DIPs, 0 for none.
  virtual int GetTitlebarOverlayHeight() const;
  // A mouse message on the frame that would open the window menu (a right
  // click on the caption); true when the host took it.
  virtual bool HandleMouseEventForWindowMenu(uint32_t message,
                                             const Point& screen_point);
  // The window was shown or hidden.
  virtual void HandleVisibilityChanged(bool visible) {}
  // The window lost the mouse capture.
  virtual void HandleCaptureLost() {}
  // Whether the window's contents are drawn transparent (a background colour
  // with alpha below 255, or translucent opacity).
  virtual bool ShouldWindowContentsBeTransparent() const;
  // Whether the frame is the desktop's own (not custom drawn).
  virtual bool ShouldUseNativeFrame() const;
  // Recomputes the frame (the frame type or style changed): WM_NCCALCSIZE
  // through SetPosition with SWP_FRAMECHANGED.
  virtual void FrameTypeChanged();

 protected:
  // The runtime's pre-handler: true with |result| set stops the message
  // here.
  bool PreHandleMessage(uint32_t message,
                        OsWParam wparam,
                        OsLParam lparam,
                        OsLResult* result) override;
};

}  // namespace engine

#endif  // ENGINE_VIEWS_DESKTOP_WINDOW_TREE_HOST_H_
