// Hit testing and sizing of frameless native windows.
#include "browser/ui/frameless_frame_view.h"

#include <limits>

#include "browser/ui/shell_window.h"
#include "engine/views/widget.h"

namespace vornelle {

FramelessFrameView::FramelessFrameView() = default;

// The pointers are only cleared, not deleted, since the view owns neither the window nor the
// widget.
FramelessFrameView::~FramelessFrameView() {
  window_ = nullptr;
  frame_ = nullptr;
}

// Until this runs both pointers are null, and the methods that use them answer with client,
// nowhere or a default size.
void FramelessFrameView::Init(ShellWindow* window, engine::Widget* frame) {
  window_ = window;
  frame_ = frame;
}

const char* FramelessFrameView::GetClassName() const {
  return "FramelessFrameView";
}

int FramelessFrameView::ResizingBorderHitTest(
    const engine::Point& point) const {
  return ResizingBorderHitTestWithInsets(point, engine::Insets(kResizeBorder));
}

int FramelessFrameView::ResizingBorderHitTestWithInsets(
    const engine::Point& point,
    const engine::Insets& insets) const {
  // A view without a widget or delegate is treated like a window that cannot be resized.
  if (!frame_ || !frame_->widget_delegate() ||
      !frame_->widget_delegate()->CanResize()) {
    return engine::HTNOWHERE;
  }
  const bool no_border = frame_->IsMaximized() || frame_->IsFullscreen();
  if (!GetLocalBounds().Contains(point))
    return engine::HTNOWHERE;
  // Without a border the insets are zero, so no edge is left to grab. Otherwise a point 2 DIPs
  // from the left edge is on the 4 DIP border, and it counts as a corner when it is also within 16
  // of the top or bottom.
  const int code =
      GetHTComponentForFrame(point, no_border ? engine::Insets() : insets,
                             kResizeCornerSize, /*can_resize=*/true);
  // HTBORDER marks a border that does not resize, so it is reported as no hit and the caller goes
  // on to its next choice.
  return code == engine::HTBORDER ? engine::HTNOWHERE : code;
}

int FramelessFrameView::NonClientHitTest(const engine::Point& point) {
  if (!window_ || !frame_)
    return engine::HTCLIENT;
  if (frame_->IsFullscreen())
    return engine::HTCLIENT;
  // HTNOWHERE is 0, so any other code ends the search here. The window is asked before the resize
  // border, so its answer wins where the two overlap.
  if (int code = window_->NonClientHitTest(point))
    return code;
  if (int code = ResizingBorderHitTest(point))
    return code;
  return engine::HTCLIENT;
}

engine::Rect FramelessFrameView::GetBoundsForClientView() const {
  return GetLocalBounds();
}

engine::Rect FramelessFrameView::GetWindowBoundsForClientBounds(
    const engine::Rect& client_bounds) const {
  // The origin is kept and only the size changes, so a client area of 0 x 0 at (10, 20) becomes 1
  // x 1 at (10, 20).
  if (client_bounds.IsEmpty())
    return engine::Rect(client_bounds.origin(), engine::Size(1, 1));
  return client_bounds;
}

engine::Size FramelessFrameView::CalculatePreferredSize() const {
  if (!frame_ || !frame_->non_client_view() ||
      !frame_->non_client_view()->client_view()) {
    return engine::Size();
  }
  const engine::NonClientView* non_client = frame_->non_client_view();
  // The client view's preferred size goes through the same conversion as real bounds, and only the
  // resulting size is used.
  return non_client
      ->GetWindowBoundsForClientBounds(
          engine::Rect(non_client->client_view()->GetPreferredSize()))
      .size();
}

engine::Size FramelessFrameView::GetMinimumSize() const {
  return window_ ? window_->GetContentMinimumSize() : engine::Size();
}

engine::Size FramelessFrameView::GetMaximumSize() const {
  engine::Size maximum =
      window_ ? window_->GetContentMaximumSize() : engine::Size();
  // One missing side lifts both limits: a maximum of 800 x 0 becomes unbounded in width too.
  if (maximum.IsEmpty()) {
    return engine::Size(std::numeric_limits<int>::max(),
                        std::numeric_limits<int>::max());
  }
  return maximum;
}

}  // namespace vornelle
