// The parts of a window's view tree: NonClientView holds the frame view (the
// title bar and borders a custom frame draws) and the ClientView (holding the
// contents); NonClientFrameView answers hit tests and converts between client
// and window bounds.
//
// All in the widget's DIPs. Owned by the widget's root view tree. UI thread.
#ifndef ENGINE_VIEWS_NON_CLIENT_VIEW_H_
#define ENGINE_VIEWS_NON_CLIENT_VIEW_H_

#include <memory>

#include "engine/geometry/insets.h"
#include "engine/views/view.h"

namespace engine {

class Widget;

class NonClientFrameView : public View {
 public:
  // The size of the corner areas of the frame's edges: a point this close to
  // a corner along an edge resizes diagonally.
  static constexpr int kResizeAreaCornerSize = 16;
  // The resize border a frame view without its own answer uses.
  static constexpr int kDefaultResizeBorder = 4;

  NonClientFrameView();
  ~NonClientFrameView() override;

  const char* GetClassName() const override;

  // Where the client view goes in the frame (0,0 is the window's corner).
  virtual Rect GetBoundsForClientView() const;
  // The window bounds that give |client_bounds| (the inverse).
  virtual Rect GetWindowBoundsForClientBounds(const Rect& client_bounds) const;
  // A hit-test code (HTCLIENT, HTCAPTION, HTLEFT...) for |point| in the
  // frame's coordinates.
  virtual int NonClientHitTest(const Point& point);
  // The frame's own thickness around the client view; none by default.
  virtual Insets GetClientInsets() const;
  // The frame refreshed (frame type or theme changed).
  virtual void ResetWindowControls() {}

  // The edge or corner code of |point| in a frame with these resize borders,
  // or HTNOWHERE when the point is not on an edge. Corners reach
  // |corner_size| along each edge. Without |can_resize| edges answer
  // HTBORDER.
  int GetHTComponentForFrame(const Point& point,
                             const Insets& resize_border,
                             int corner_size,
                             bool can_resize) const;

  void set_can_resize(bool can_resize) { can_resize_ = can_resize; }

 private:
  bool can_resize_ = true;
};

// Holds (and owns) the contents view, filling itself with it, and lets the
// window close (or not).
class ClientView : public View {
 public:
  ClientView();
  ~ClientView() override;

  const char* GetClassName() const override;
  // Replaces the contents; returns the new contents view.
  View* SetContentsView(std::unique_ptr<View> contents_view);
  View* contents_view() const { return contents_view_; }
  // Whether the window may close now.
  virtual bool CanClose();
  int NonClientHitTest(const Point& point);

 protected:
  Size CalculatePreferredSize() const override;

 private:
  View* contents_view_ = nullptr;
};

class NonClientView : public View {
 public:
  NonClientView();
  ~NonClientView() override;

  const char* GetClassName() const override;

  void SetFrameView(std::unique_ptr<NonClientFrameView> frame_view);
  void SetClientView(std::unique_ptr<ClientView> client_view);
  NonClientFrameView* frame_view() const { return frame_view_; }
  ClientView* client_view() const { return client_view_; }

  int NonClientHitTest(const Point& point);
  Rect GetWindowBoundsForClientBounds(const Rect& client_bounds) const;
  Size GetMinimumSize() const override;
  Size GetMaximumSize() const override;
  void Layout() override;

 protected:
  Size CalculatePreferredSize() const override;

 private:
  NonClientFrameView* frame_view_ = nullptr;
  ClientView* client_view_ = nullptr;
};

}  // namespace engine

#endif  // ENGINE_VIEWS_NON_CLIENT_VIEW_H_
