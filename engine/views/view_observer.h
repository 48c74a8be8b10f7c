// ViewObserver: what a view tells those watching it.
#ifndef ENGINE_VIEWS_VIEW_OBSERVER_H_
#define ENGINE_VIEWS_VIEW_OBSERVER_H_

namespace engine {

class View;

// Observers are not owned; one removes itself before it goes, or at
// OnViewIsDeleting at the latest. UI thread.
class ViewObserver {
 public:
  virtual void OnViewBoundsChanged(View* observed_view) {}
  // |starting_view| is the view whose own visibility changed (the observed
  // view or an ancestor).
  virtual void OnViewVisibilityChanged(View* observed_view,
                                       View* starting_view) {}
  virtual void OnViewEnabledChanged(View* observed_view) {}
  virtual void OnChildViewAdded(View* observed_view, View* child) {}
  virtual void OnChildViewRemoved(View* observed_view, View* child) {}
  virtual void OnViewFocused(View* observed_view) {}
  virtual void OnViewBlurred(View* observed_view) {}
  // From the view's destructor, before its children go.
  virtual void OnViewIsDeleting(View* observed_view) {}

 protected:
  virtual ~ViewObserver() = default;
};

}  // namespace engine

#endif  // ENGINE_VIEWS_VIEW_OBSERVER_H_
