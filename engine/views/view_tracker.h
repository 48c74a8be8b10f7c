// ViewTracker: a pointer to a view that becomes null when the view is
// destroyed. UI thread.
#ifndef ENGINE_VIEWS_VIEW_TRACKER_H_
#define ENGINE_VIEWS_VIEW_TRACKER_H_

#include "engine/views/view_observer.h"

namespace engine {

class ViewTracker : public ViewObserver {
 public:
  explicit ViewTracker(View* view = nullptr);
  ViewTracker(const ViewTracker&) = delete;
  ViewTracker& operator=(const ViewTracker&) = delete;
  ~ViewTracker() override;

  void SetView(View* view);
  View* view() const { return view_; }

  void OnViewIsDeleting(View* observed_view) override;

 private:
  View* view_ = nullptr;
};

}  // namespace engine

#endif  // ENGINE_VIEWS_VIEW_TRACKER_H_
