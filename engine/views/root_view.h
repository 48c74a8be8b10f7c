// RootView: the top of a widget's view tree. It routes the widget's mouse
// and gesture input to the view under the point (and then its ancestors),
// keeps the view a press went to until the release, and lays the tree out at
// the widget's client size.
//
// Owned by its widget. UI thread.
#ifndef ENGINE_VIEWS_ROOT_VIEW_H_
#define ENGINE_VIEWS_ROOT_VIEW_H_

#include "engine/views/view.h"
#include "engine/views/view_tracker.h"

namespace engine {

class UiGestureEvent;
class UiMouseEvent;

class RootView : public View {
 public:
  RootView();
  ~RootView() override;

  const char* GetClassName() const override;

  // |event|'s location is in the root's coordinates. Returns whether a view
  // took it.
  bool DispatchMouseEvent(const UiMouseEvent& event);
  void DispatchGestureEvent(UiGestureEvent* event);

 private:
  ViewTracker pressed_view_;
};

}  // namespace engine

#endif  // ENGINE_VIEWS_ROOT_VIEW_H_
