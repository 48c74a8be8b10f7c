// Routing a widget's pointer input through its view tree.
#include "engine/views/root_view.h"

#include "engine/views/ui_event.h"

namespace engine {

// Offers presses and gestures to the view under the point and then to its ancestors, each enabled
// one getting a copy of the event with the location in its own coordinates. The view that takes a
// press is remembered in a tracker, and the next release goes there, wherever the pointer is by
// then.
RootView::RootView() = default;
RootView::~RootView() = default;

const char* RootView::GetClassName() const {
  return "RootView";
}

bool RootView::DispatchMouseEvent(const UiMouseEvent& event) {
  if (event.type() == UiEventType::kMousePressed) {
    for (View* view = GetEventHandlerForPoint(event.location()); view;
         view = view->parent()) {
      if (!view->GetEnabled())
        continue;
      UiMouseEvent local = event;
      local.set_location(view->ConvertPointFromRoot(event.location()));
      if (view->OnMousePressed(local)) {
        pressed_view_.SetView(view);
        return true;
      }
    }
    pressed_view_.SetView(nullptr);
    return false;
  }
  if (event.type() == UiEventType::kMouseReleased) {
    View* view = pressed_view_.view();
    // Cleared before the handler runs, so one press yields at most one release.
    pressed_view_.SetView(nullptr);
    if (!view)
      return false;
    UiMouseEvent local = event;
    local.set_location(view->ConvertPointFromRoot(event.location()));
    view->OnMouseReleased(local);
    return true;
  }
  return false;
}

void RootView::DispatchGestureEvent(UiGestureEvent* event) {
  for (View* view = GetEventHandlerForPoint(event->location()); view;
       view = view->parent()) {
    if (!view->GetEnabled())
      continue;
    UiGestureEvent local = *event;
    local.set_location(view->ConvertPointFromRoot(event->location()));
    view->OnGestureEvent(&local);
    // The handler marked the copy, so the flag has to be carried back to the caller's event.
    if (local.handled()) {
      event->SetHandled();
      return;
    }
  }
}

}  // namespace engine
