// EmbedderViewsDelegate: the runtime's views delegate, on the engine's
// (default window icons, frame style and per-window preferences come here
// with the runtime's windows).
#ifndef BROWSER_UI_EMBEDDER_VIEWS_DELEGATE_H_
#define BROWSER_UI_EMBEDDER_VIEWS_DELEGATE_H_

#include "engine/views/views_delegate.h"

namespace vornelle {

// Created at toolkit initialisation and owned by the browser main parts,
// which destroy it last; UI thread.
class EmbedderViewsDelegate : public engine::ViewsDelegate {
 public:
  EmbedderViewsDelegate();
  EmbedderViewsDelegate(const EmbedderViewsDelegate&) = delete;
  EmbedderViewsDelegate& operator=(const EmbedderViewsDelegate&) = delete;
  ~EmbedderViewsDelegate() override;

  // engine::ViewsDelegate: a popup-like widget (not a window, menu or
  // tooltip) with a parent and no host of its own lives inside its parent's
  // window; every other widget gets its own desktop window.
  void OnBeforeWidgetInit(engine::Widget::InitParams* params) override;
};

}  // namespace vornelle

#endif  // BROWSER_UI_EMBEDDER_VIEWS_DELEGATE_H_
