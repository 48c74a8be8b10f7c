// Frame hit tests, client bounds and the non-client view's layout.
#include "engine/views/non_client_view.h"

#include "engine/os/os_window_messages.h"
#include "engine/views/fill_layout.h"

namespace engine {

// Arranges a window as a frame with a client area inside it, and answers hit tests and size
// conversions for the pair. NonClientView gives the frame its whole area and the client the
// rectangle the frame leaves; without a frame, the client takes everything. GetClientInsets is the
// one source of the frame's thickness: client bounds shrink by it and window bounds grow by it, so
// the two conversions stay inverse.
NonClientFrameView::NonClientFrameView() = default;
NonClientFrameView::~NonClientFrameView() = default;

const char* NonClientFrameView::GetClassName() const {
  return "NonClientFrameView";
}

Insets NonClientFrameView::GetClientInsets() const {
  // With zero insets the client area fills the frame, so NonClientHitTest then answers HTCLIENT
  // inside the resize border and does not reach HTCAPTION.
  return Insets();
}

Rect NonClientFrameView::GetBoundsForClientView() const {
  Rect bounds = GetLocalBounds();
  bounds.Inset(GetClientInsets());
  return bounds;
}

Rect NonClientFrameView::GetWindowBoundsForClientBounds(
    const Rect& client_bounds) const {
  // Insets of left 4, top 30, right 4 and bottom 4 turn client bounds (100, 100, 200x150) into
  // window bounds (96, 70, 208x184).
  Insets insets = GetClientInsets();
  return Rect(client_bounds.x() - insets.left(),
              client_bounds.y() - insets.top(),
              client_bounds.width() + insets.width(),
              client_bounds.height() + insets.height());
}

int NonClientFrameView::NonClientHitTest(const Point& point) {
  if (!GetLocalBounds().Contains(point))
    return HTNOWHERE;
  // Tested before the client area, so the resize border wins where the client reaches the window's
  // edge.
  int edge = GetHTComponentForFrame(point, Insets(kDefaultResizeBorder),
                                    kResizeAreaCornerSize, can_resize_);
  if (edge != HTNOWHERE)
    return edge;
  if (GetBoundsForClientView().Contains(point))
    return HTCLIENT;
  return HTCAPTION;
}

// Expects a point already known to be inside the view. Corners are longer than the border is
// thick: in a 200x100 frame with a border of 4 and a corner size of 16, (2, 10) and (10, 2) are
// both HTTOPLEFT, while (2, 50) is HTLEFT. The right border starts at x = 196.
int NonClientFrameView::GetHTComponentForFrame(const Point& point,
                                               const Insets& resize_border,
                                               int corner_size,
                                               bool can_resize) const {
  const int w = width();
  const int h = height();
  int code = HTNOWHERE;
  if (point.x() < resize_border.left()) {
    if (point.y() < corner_size)
      code = HTTOPLEFT;
    else if (point.y() >= h - corner_size)
      code = HTBOTTOMLEFT;
    else
      code = HTLEFT;
  } else if (point.x() >= w - resize_border.right()) {
    if (point.y() < corner_size)
      code = HTTOPRIGHT;
    else if (point.y() >= h - corner_size)
      code = HTBOTTOMRIGHT;
    else
      code = HTRIGHT;
  } else if (point.y() < resize_border.top()) {
    if (point.x() < corner_size)
      code = HTTOPLEFT;
    else if (point.x() >= w - corner_size)
      code = HTTOPRIGHT;
    else
      code = HTTOP;
  } else if (point.y() >= h - resize_border.bottom()) {
    if (point.x() < corner_size)
      code = HTBOTTOMLEFT;
    else if (point.x() >= w - corner_size)
      code = HTBOTTOMRIGHT;
    else
      code = HTBOTTOM;
  } else {
    return HTNOWHERE;
  }
  // A frame that cannot be resized still claims its border pixels, as HTBORDER, instead of letting
  // them count as client or caption.
  return can_resize ? code : HTBORDER;
}

ClientView::ClientView() {
  SetLayoutManager(std::make_unique<FillLayout>());
}

ClientView::~ClientView() = default;

// Takes ownership through the child list; the returned pointer is not owning. Null just removes
// the old contents and returns null.
View* ClientView::SetContentsView(std::unique_ptr<View> contents_view) {
  if (contents_view_)
    RemoveChildViewT(contents_view_);
  contents_view_ =
      contents_view ? AddChildView(std::move(contents_view)) : nullptr;
  return contents_view_;
}

const char* ClientView::GetClassName() const {
  return "ClientView";
}

bool ClientView::CanClose() {
  return true;
}

int ClientView::NonClientHitTest(const Point& point) {
  return GetLocalBounds().Contains(point) ? HTCLIENT : HTNOWHERE;
}

Size ClientView::CalculatePreferredSize() const {
  return contents_view_ ? contents_view_->GetPreferredSize() : Size();
}

NonClientView::NonClientView() = default;
NonClientView::~NonClientView() = default;

const char* NonClientView::GetClassName() const {
  return "NonClientView";
}

void NonClientView::SetFrameView(
    std::unique_ptr<NonClientFrameView> frame_view) {
  if (frame_view_)
    RemoveChildViewT(frame_view_);
  // Index 0 keeps the frame ahead of the client in child order, whichever of the two is set first.
  frame_view_ = AddChildViewAt(std::move(frame_view), 0);
  InvalidateLayout();
}

void NonClientView::SetClientView(std::unique_ptr<ClientView> client_view) {
  if (client_view_)
    RemoveChildViewT(client_view_);
  client_view_ = AddChildView(std::move(client_view));
  InvalidateLayout();
}

int NonClientView::NonClientHitTest(const Point& point) {
  // Without a frame no bounds are checked, so a point outside the view also answers HTCLIENT.
  return frame_view_ ? frame_view_->NonClientHitTest(point) : HTCLIENT;
}

Rect NonClientView::GetWindowBoundsForClientBounds(
    const Rect& client_bounds) const {
  return frame_view_
             ? frame_view_->GetWindowBoundsForClientBounds(client_bounds)
             : client_bounds;
}

Size NonClientView::GetMinimumSize() const {
  if (!client_view_)
    return Size();
  Size client = client_view_->GetMinimumSize();
  // Only the size is used, so the origin, which the insets push below zero, does not matter.
  return GetWindowBoundsForClientBounds(Rect(client)).size();
}

Size NonClientView::GetMaximumSize() const {
  if (!client_view_)
    return Size();
  Size client = client_view_->GetMaximumSize();
  // An empty maximum has to stay empty: grown by insets of 4, 30, 4 and 4 it would become 8x34 and
  // read as a real limit.
  if (client.IsEmpty())
    return Size();
  return GetWindowBoundsForClientBounds(Rect(client)).size();
}

void NonClientView::Layout() {
  if (frame_view_) {
    // The frame is sized first because GetBoundsForClientView works from the frame's own current
    // bounds.
    frame_view_->SetBoundsRect(GetLocalBounds());
    if (client_view_)
      client_view_->SetBoundsRect(frame_view_->GetBoundsForClientView());
  } else if (client_view_) {
    client_view_->SetBoundsRect(GetLocalBounds());
  }
  View::Layout();
}

Size NonClientView::CalculatePreferredSize() const {
  if (!client_view_)
    return Size();
  return GetWindowBoundsForClientBounds(Rect(client_view_->GetPreferredSize()))
      .size();
}

}  // namespace engine
