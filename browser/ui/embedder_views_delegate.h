// EmbedderViewsDelegate: the runtime's views delegate (default window icons,
// frame style and per-window preferences once native windows exist).
#ifndef BROWSER_UI_EMBEDDER_VIEWS_DELEGATE_H_
#define BROWSER_UI_EMBEDDER_VIEWS_DELEGATE_H_

namespace vornelle {

// Created at toolkit initialisation and owned by the browser main parts,
// which destroy it last; UI thread.
class EmbedderViewsDelegate {
 public:
  EmbedderViewsDelegate();
  EmbedderViewsDelegate(const EmbedderViewsDelegate&) = delete;
  EmbedderViewsDelegate& operator=(const EmbedderViewsDelegate&) = delete;
  ~EmbedderViewsDelegate();
};

}  // namespace vornelle

#endif  // BROWSER_UI_EMBEDDER_VIEWS_DELEGATE_H_
