// Default answers of widget delegates.
#include "engine/views/widget_delegate.h"

#include "engine/views/non_client_view.h"

namespace engine {

// Gives the fallback answers of a delegate: no frame view of its own, so the widget uses its
// default, and, for the view variant, itself as contents.
std::unique_ptr<NonClientFrameView> WidgetDelegate::CreateNonClientFrameView(
    Widget* widget) {
  return nullptr;
}

WidgetDelegateView::WidgetDelegateView() = default;
WidgetDelegateView::~WidgetDelegateView() = default;

const char* WidgetDelegateView::GetClassName() const {
  return "WidgetDelegateView";
}

View* WidgetDelegateView::GetContentsView() {
  return this;
}

}  // namespace engine
