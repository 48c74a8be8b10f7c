// DesktopWindowTreeHost: the native widget of a top-level widget, and the
// base of the runtime's desktop window host. It owns the OS window and gives
// the runtime its hook points into the window's messages and the widget's
// frame: a message pre-handler, the activation queries, client-area and DWM
// frame insets, the title-bar overlay query, the window-menu mouse hook,
// screen-capture exclusion, and the visibility, capture, transparency and
// frame-refresh notifications and queries. The defaults answer as a plain
// desktop window would.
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
  // Whether the frame is painted as active (asked at each WM_NCACTIVATE);
  // the default is whether the widget is active.
  virtual bool ShouldPaintAsActive() const;
  // The frame as last painted: how often, and whether as active.
  int frame_paint_count() const { return frame_paint_count_; }
  bool frame_painted_active() const { return frame_painted_active_; }
  // WM_NCACTIVATE reached the frame: records a paint.
  void PaintFrame();
  // A custom frame's client-area insets in pixels (WM_NCCALCSIZE); false
  // keeps the whole window as client.
  virtual bool GetClientAreaInsets(Insets* insets,
                                   OsMonitorHandle monitor) const;
  // The DWM frame extension in pixels, applied when the show state changes;
  // false leaves the extension as it is.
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
  // Whether screen capture may show the window; the default sets the
  // window's display affinity at once (WDA_NONE or WDA_EXCLUDEFROMCAPTURE).
  virtual void SetAllowScreenCapture(bool allowed);
  // Whether the window itself is see-through (its opacity or translucency);
  // the default is the widget's translucency.
  virtual bool ShouldWindowBeTransparent() const;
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

 private:
  int frame_paint_count_ = 0;
  bool frame_painted_active_ = false;
};

}  // namespace engine

#endif  // ENGINE_VIEWS_DESKTOP_WINDOW_TREE_HOST_H_
