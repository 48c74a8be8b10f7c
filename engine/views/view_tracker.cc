// The view tracker's observation of one view.
#include "engine/views/view_tracker.h"

#include "engine/views/view.h"

namespace engine {

// Keeps the stored pointer and the observer registration in step, so the view's deletion clears
// both.
ViewTracker::ViewTracker(View* view) {
  SetView(view);
}

ViewTracker::~ViewTracker() {
  SetView(nullptr);
}

void ViewTracker::SetView(View* view) {
  if (view == view_)
    return;
  // Unregisters from the old view first, so one view at most is observed.
  if (view_)
    view_->RemoveObserver(this);
  view_ = view;
  if (view_)
    view_->AddObserver(this);
}

void ViewTracker::OnViewIsDeleting(View* observed_view) {
  SetView(nullptr);
}

}  // namespace engine
