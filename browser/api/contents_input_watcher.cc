// Following a page's main widget for its input events.
#include "browser/api/contents_input_watcher.h"

#include <utility>

namespace vornelle {

// Keeps its observer registration on at most one widget at a time and passes that widget's input
// events to a callback.
ContentsInputWatcher::ContentsInputWatcher(EventCallback on_event)
    : on_event_(std::move(on_event)) {}

ContentsInputWatcher::~ContentsInputWatcher() {
  Watch(nullptr);
}

void ContentsInputWatcher::Watch(engine::RenderWidgetHost* widget) {
  if (widget_.get() == widget)
    return;
  // The weak pointer is null once the widget is gone; there is then nothing to unregister from.
  if (widget_)
    widget_->RemoveInputEventObserver(this);
  widget_ = widget ? widget->GetWeakPtr() : nullptr;
  if (widget)
    widget->AddInputEventObserver(this);
}

void ContentsInputWatcher::OnInputEvent(const engine::InputEvent& event) {
  if (on_event_)
    on_event_.Run(event);
}

}  // namespace vornelle
