// ContentsInputWatcher: hears every input event the main frame's widget of
// a page sends its renderer, following the widget when the main frame's host
// is replaced. JsWebContents reports them as "input-event".
//
// Ownership: a member of its JsWebContents; holds the widget weakly (the
// widget goes with its frame host). Threading: the UI thread.
#ifndef BROWSER_API_CONTENTS_INPUT_WATCHER_H_
#define BROWSER_API_CONTENTS_INPUT_WATCHER_H_

#include "engine/base/callback.h"
#include "engine/base/weak_ptr.h"
#include "engine/content/browser/render_widget_host.h"

namespace vornelle {

class ContentsInputWatcher
    : public engine::RenderWidgetHost::InputEventObserver {
 public:
  using EventCallback =
      engine::RepeatingCallback<void(const engine::InputEvent&)>;

  explicit ContentsInputWatcher(EventCallback on_event);
  ContentsInputWatcher(const ContentsInputWatcher&) = delete;
  ContentsInputWatcher& operator=(const ContentsInputWatcher&) = delete;
  ~ContentsInputWatcher() override;

  // Watches `widget` (null: none) in place of the last one.
  void Watch(engine::RenderWidgetHost* widget);

 private:
  // engine::RenderWidgetHost::InputEventObserver:
  void OnInputEvent(const engine::InputEvent& event) override;

  EventCallback on_event_;
  engine::WeakPtr<engine::RenderWidgetHost> widget_;
};

}  // namespace vornelle

#endif  // BROWSER_API_CONTENTS_INPUT_WATCHER_H_
