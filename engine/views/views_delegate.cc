// The views delegate's registration and default answers.
#include "engine/views/views_delegate.h"

#include "engine/base/process_wide.h"
#include "engine/views/view.h"

namespace engine {
namespace {

// Holds the current delegate for the process: constructing one registers it and destroying it
// unregisters it. The base class answers with no icons and no autohide edges, and records
// accessibility events.
RegisteredInstance<ViewsDelegate> g_views_delegate;

}  // namespace

ViewsDelegate::ViewsDelegate() {
  g_views_delegate.Register(this, "ViewsDelegate");
}

ViewsDelegate::~ViewsDelegate() {
  g_views_delegate.Unregister(this);
}

// static
ViewsDelegate* ViewsDelegate::GetInstance() {
  return g_views_delegate.GetIfExists();
}

std::optional<OsIcon> ViewsDelegate::GetDefaultWindowIcon() const {
  return std::nullopt;
}

std::optional<OsIcon> ViewsDelegate::GetSmallWindowIcon() const {
  return std::nullopt;
}

int ViewsDelegate::GetAppbarAutohideEdges(OsMonitorHandle monitor,
                                          OnceClosure callback) {
  return 0;
}

void ViewsDelegate::NotifyAccessibilityEvent(View* view, AxEvent event) {
  // The view is asked at the moment of the event, so the record keeps the name and role it had
  // then.
  AxNodeData data;
  view->GetAccessibleNodeData(&data);
  accessibility_events_.push_back(
      {view->GetClassName(), data.name, data.role, event});
}

}  // namespace engine
