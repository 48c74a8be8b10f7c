// The runtime's views delegate: which native widget each widget gets, the
// window icon and the auto-hiding app bars' edges.
#include "browser/ui/embedder_views_delegate.h"

#include <algorithm>

#include "engine/base/bind.h"
#include "engine/base/sequenced_task_runner.h"
#include "engine/os/os_window_table.h"

namespace vornelle {

bool MonitorHasAutohideTaskbar(uint32_t edge, engine::OsMonitorHandle monitor) {
  engine::OsWindowTable* table = engine::OsWindowTable::Get();
  if (!table)
    return false;
  const engine::OsAppBars& app_bars = table->app_bars();
  engine::OsAppBarData data;
  data.edge = edge;
  auto bar = static_cast<engine::OsWindowHandle>(
      app_bars.Message(engine::ABM_GETAUTOHIDEBAR, &data));
  // The reply is a plain number cast to a handle, so it may be 0 or name a window that is gone. In
  // either case the search falls back to the taskbar.
  if (!table->IsWindow(bar)) {
    engine::OsAppBarData state;
    // The auto-hide bit is tested before the window is looked up: a taskbar that stays on screen
    // never counts, whichever edge it is on.
    if (!(app_bars.Message(engine::ABM_GETSTATE, &state) &
          engine::ABS_AUTOHIDE)) {
      return false;
    }
    const engine::OsWindowHandle taskbar =
        table->FindWindow(engine::kOsTaskbarWindowClass, std::nullopt);
    if (!taskbar)
      return false;
    engine::OsAppBarData position;
    position.window = taskbar;
    // The edge is compared only when the position request succeeded. With a taskbar hiding at the
    // top, ABE_TOP takes it as the bar, while ABE_LEFT leaves `bar` as it was and the check below
    // answers false.
    if (app_bars.Message(engine::ABM_GETTASKBARPOS, &position) &&
        position.edge == edge) {
      bar = taskbar;
    }
  }
  if (!table->IsWindow(bar))
    return false;
  if (table->MonitorFromWindow(bar, engine::MONITOR_DEFAULTTONEAREST) ==
      monitor) {
    return true;
  }
  // The cursor's monitor counts as well, so one bar can belong to two monitors: with a taskbar on
  // the first and the cursor on the second, both get true.
  return table->displays().MonitorFromPoint(table->GetCursorPosition(),
                                            engine::MONITOR_DEFAULTTONEAREST) ==
         monitor;
}

// Each edge is asked about separately and adds its own bit, so a monitor with bars at the bottom
// and the left gets both bits, and one with none gets 0.
int ComputeAutohideEdges(engine::OsMonitorHandle monitor) {
  int edges = 0;
  if (MonitorHasAutohideTaskbar(engine::ABE_TOP, monitor))
    edges |= engine::kAutohideEdgeTop;
  if (MonitorHasAutohideTaskbar(engine::ABE_LEFT, monitor))
    edges |= engine::kAutohideEdgeLeft;
  if (MonitorHasAutohideTaskbar(engine::ABE_BOTTOM, monitor))
    edges |= engine::kAutohideEdgeBottom;
  if (MonitorHasAutohideTaskbar(engine::ABE_RIGHT, monitor))
    edges |= engine::kAutohideEdgeRight;
  return edges;
}

EmbedderViewsDelegate::EmbedderViewsDelegate() = default;
EmbedderViewsDelegate::~EmbedderViewsDelegate() = default;

void EmbedderViewsDelegate::OnBeforeWidgetInit(
    engine::Widget::InitParams* params) {
  using Type = engine::Widget::Type;
  // A host supplied by the caller or a child kind already chosen is left as it is.
  if (params->desktop_window_tree_host ||
      params->native_widget == engine::Widget::NativeWidgetKind::kChild) {
    return;
  }
  // Top-level windows keep their own window even when owned (a dialog
  // over its parent); menus and tooltips must float above everything.
  const bool top_level =
      params->type == Type::kWindow || params->type == Type::kWindowFrameless ||
      params->type == Type::kMenu || params->type == Type::kTooltip;
  if (params->parent && !top_level)
    params->native_widget = engine::Widget::NativeWidgetKind::kChild;
}

std::optional<engine::OsIcon> EmbedderViewsDelegate::GetDefaultWindowIcon()
    const {
  const engine::OsWindowTable* table = engine::OsWindowTable::Get();
  if (!table)
    return std::nullopt;
  // The icon is loaded on each call and not kept, so a change to the module's icon shows at the
  // next request.
  return table->LoadIcon(table->GetModuleHandle(), kExecutableIconResource);
}

std::optional<engine::OsIcon> EmbedderViewsDelegate::GetSmallWindowIcon()
    const {
  return GetDefaultWindowIcon();
}

int& EmbedderViewsDelegate::CachedEdges(engine::OsMonitorHandle monitor,
                                        int edges) {
  // The search gives the first entry not below `monitor`, which is also where a new one belongs.
  // With entries for 2 and 5, asking for 3 inserts before 5 and keeps the order the next search
  // relies on.
  auto it =
      std::lower_bound(edge_cache_.begin(), edge_cache_.end(), monitor,
                       [](const auto& entry, engine::OsMonitorHandle key) {
                         return entry.first < key;
                       });
  if (it == edge_cache_.end() || it->first != monitor)
    it = edge_cache_.insert(it, {monitor, edges});
  // The reference points into the vector and a later insertion may invalidate it, so callers read
  // or assign through it at once and do not keep it.
  return it->second;
}

int EmbedderViewsDelegate::GetAppbarAutohideEdges(
    engine::OsMonitorHandle monitor,
    engine::OnceClosure callback) {
  // Until the shell was asked, assume the usual place of an auto-hiding
  // taskbar.
  const int answer = CachedEdges(monitor, engine::kAutohideEdgeBottom);
  if (monitor && !in_callback_ &&
      engine::SequencedTaskRunner::HasCurrentDefault()) {
    // The window table lives on this thread, so the look runs here too, on
    // a later task: the caller has its answer at once either way.
    engine::SequencedTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE,
        engine::BindOnce(&EmbedderViewsDelegate::RefreshAutohideEdges,
                         weak_factory_.GetWeakPtr(), monitor, answer,
                         std::move(callback)));
  }
  return answer;
}

void EmbedderViewsDelegate::RefreshAutohideEdges(
    engine::OsMonitorHandle monitor,
    int answered,
    engine::OnceClosure callback) {
  const int edges = ComputeAutohideEdges(monitor);
  // An existing entry ignores the second argument, so the assignment is what replaces an old
  // answer. It comes before the callback, which can then read the new value.
  CachedEdges(monitor, edges) = edges;
  // The comparison is with what this caller was told, not with the cache. If two callers were told
  // bottom before the first look stored 0, the second look still differs from its caller's answer
  // and runs that callback too.
  if (edges == answered || !callback)
    return;
  const bool was_in_callback = in_callback_;
  // While this is set, a question from inside the callback is answered from the cache and posts no
  // further look, so one look cannot keep leading to the next.
  in_callback_ = true;
  std::move(callback).Run();
  in_callback_ = was_in_callback;
}

}  // namespace vornelle
