// EmbedderViewsDelegate: the runtime's views delegate, on the engine's: which
// native widget each widget gets, the executable's icon for windows, and the
// screen edges where an auto-hiding app bar waits (so that a maximized
// frameless window leaves it reachable).
#ifndef BROWSER_UI_EMBEDDER_VIEWS_DELEGATE_H_
#define BROWSER_UI_EMBEDDER_VIEWS_DELEGATE_H_

#include <utility>
#include <vector>

#include "engine/base/weak_ptr.h"
#include "engine/views/views_delegate.h"

namespace vornelle {

// The executable's icon resource windows show.
inline constexpr int kExecutableIconResource = 1;

// Whether an auto-hiding app bar at `edge` (ABE_*) belongs to `monitor`:
// the shell's auto-hide bar of that edge, else the taskbar when it
// auto-hides at that edge; the bar's nearest monitor, else the monitor
// under the cursor, must be `monitor`. UI thread (the window table).
bool MonitorHasAutohideTaskbar(uint32_t edge, engine::OsMonitorHandle monitor);
// The engine::kAutohideEdge* bits of `monitor`.
int ComputeAutohideEdges(engine::OsMonitorHandle monitor);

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
  // Both: the executable's icon (kExecutableIconResource), if it has one.
  std::optional<engine::OsIcon> GetDefaultWindowIcon() const override;
  std::optional<engine::OsIcon> GetSmallWindowIcon() const override;
  // Answers from a cache (bottom for a monitor not asked before) and looks
  // again on a later task for a real monitor, unless asked from inside the
  // callback; the callback runs when the look finds another answer.
  int GetAppbarAutohideEdges(engine::OsMonitorHandle monitor,
                             engine::OnceClosure callback) override;

 private:
  // Looks at the shell's bars, stores the answer and runs `callback` when
  // it differs from `answered`.
  void RefreshAutohideEdges(engine::OsMonitorHandle monitor,
                            int answered,
                            engine::OnceClosure callback);
  // The cache entry of `monitor`, inserted with `edges` when missing.
  int& CachedEdges(engine::OsMonitorHandle monitor, int edges);

  // Sorted by monitor; never shrinks.
  std::vector<std::pair<engine::OsMonitorHandle, int>> edge_cache_;
  bool in_callback_ = false;
  engine::WeakPtrFactory<EmbedderViewsDelegate> weak_factory_{this};
};

}  // namespace vornelle

#endif  // BROWSER_UI_EMBEDDER_VIEWS_DELEGATE_H_
