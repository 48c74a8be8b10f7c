// WidgetObserver: what a widget tells those watching it, each call made from
// the OS window's message that reports the change, so observers hear changes
// in the order the desktop makes them.
#ifndef ENGINE_VIEWS_WIDGET_OBSERVER_H_
#define ENGINE_VIEWS_WIDGET_OBSERVER_H_

#include "engine/geometry/rect.h"

namespace engine {

class Widget;

// The show states a widget reports. Fixed numbers.
enum class WidgetShowState : int {
  kNormal = 0,
  kMinimized = 1,
  kMaximized = 2,
  kFullscreen = 3,
};

// Not owned; an observer removes itself before it goes (at
// OnWidgetDestroyed at the latest). UI thread.
class WidgetObserver {
 public:
  // Close() was called (the window goes on a later task).
  virtual void OnWidgetClosing(Widget* widget) {}
  virtual void OnWidgetVisibilityChanged(Widget* widget, bool visible) {}
  virtual void OnWidgetActivationChanged(Widget* widget, bool active) {}
  // |new_bounds| in screen DIPs.
  virtual void OnWidgetBoundsChanged(Widget* widget, const Rect& new_bounds) {}
  virtual void OnWidgetShowStateChanged(Widget* widget, WidgetShowState state) {
  }
  // The OS window is being destroyed (WM_DESTROY), then is gone
  // (WM_NCDESTROY).
  virtual void OnWidgetDestroying(Widget* widget) {}
  virtual void OnWidgetDestroyed(Widget* widget) {}

 protected:
  virtual ~WidgetObserver() = default;
};

}  // namespace engine

#endif  // ENGINE_VIEWS_WIDGET_OBSERVER_H_
