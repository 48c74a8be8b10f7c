// FramelessFrameView: the frame view of a native window that draws no
// desktop frame. The whole widget is client area; the view answers the hit
// tests that still let the window be resized at its edges and dragged by its
// draggable regions.
#ifndef BROWSER_UI_FRAMELESS_FRAME_VIEW_H_
#define BROWSER_UI_FRAMELESS_FRAME_VIEW_H_

#include "engine/views/non_client_view.h"

namespace vornelle {

class ShellWindow;

// Owned by its widget's view tree; the window and widget outlive it. UI
// thread.
class FramelessFrameView : public engine::NonClientFrameView {
 public:
  // The width of the invisible resize border along every edge, DIPs.
  static constexpr int kResizeBorder = 4;
  // How far along an edge a corner reaches, DIPs.
  static constexpr int kResizeCornerSize = 16;

  FramelessFrameView();
  ~FramelessFrameView() override;

  virtual void Init(ShellWindow* window, engine::Widget* frame);

  // The edge or corner code at `point` (view coordinates); HTNOWHERE when the
  // point is on no border, the window cannot be resized, or it is maximised
  // or full screen (no border then).
  int ResizingBorderHitTest(const engine::Point& point) const;
  int ResizingBorderHitTestWithInsets(const engine::Point& point,
                                      const engine::Insets& insets) const;

  // engine::NonClientFrameView:
  const char* GetClassName() const override;
  // Full screen: client. Else the window's own answer (borders of frameless
  // windows, draggable regions), then the resize border, else client.
  int NonClientHitTest(const engine::Point& point) override;
  engine::Rect GetBoundsForClientView() const override;
  // The client bounds themselves; an empty rectangle grows to 1 x 1.
  engine::Rect GetWindowBoundsForClientBounds(
      const engine::Rect& client_bounds) const override;
  engine::Size GetMinimumSize() const override;
  // The window's content maximum; unbounded when either side is 0.
  engine::Size GetMaximumSize() const override;

 protected:
  engine::Size CalculatePreferredSize() const override;

  ShellWindow* window_ = nullptr;
  engine::Widget* frame_ = nullptr;
};

}  // namespace vornelle

#endif  // BROWSER_UI_FRAMELESS_FRAME_VIEW_H_
