// Popups of a menu inside windows, keyed by window id.
#include "browser/ui/window_popup_menus.h"

#include <algorithm>

#include "browser/ui/shell_window.h"
#include "engine/base/bind.h"
#include "engine/base/location.h"
#include "engine/base/sequenced_task_runner.h"
#include "engine/views/engine_screen.h"
#include "engine/views/widget.h"

namespace vornelle {

// Shows one menu model as context menus in several windows and keeps the open popups in a vector
// sorted by window id. PopupAt cancels the window's old popup, stores a new runner under a fresh
// serial and then runs it. The runner reports its end through a weakly bound callback to
// OnPopupClosed, which matches id and serial, removes the entry and runs the caller's closure
// last. Ended runners wait in finished_ for a posted task, because they are still on the call
// stack when they report.
WindowPopupMenus::WindowPopupMenus(engine::MenuModel* model) : model_(model) {}

WindowPopupMenus::~WindowPopupMenus() {
  // With the weak pointers gone, a close report or the posted cleanup does nothing, so neither can
  // touch the vectors while they are cleared.
  weak_factory_.InvalidateWeakPtrs();
  // Runners close their running menus without telling anybody.
  runners_.clear();
  finished_.clear();
}

std::vector<WindowPopupMenus::Popup>::iterator WindowPopupMenus::Find(
    int32_t window_id) {
  // The search lands on the first id that is not smaller, so equality must still be checked: with
  // ids 3 and 7 stored, looking for 5 lands on 7 and gives end().
  auto it = std::lower_bound(
      runners_.begin(), runners_.end(), window_id,
      [](const Popup& popup, int32_t id) { return popup.window_id < id; });
  return it != runners_.end() && it->window_id == window_id ? it
                                                            : runners_.end();
}

engine::MenuRunner* WindowPopupMenus::GetRunner(int32_t window_id) const {
  auto it = const_cast<WindowPopupMenus*>(this)->Find(window_id);
  return it == runners_.end() ? nullptr : it->runner.get();
}

bool WindowPopupMenus::PopupAt(ShellWindow* window,
                               int32_t window_id,
                               const engine::Point& point,
                               engine::MenuSourceType source_type,
                               engine::OnceClosure closed) {
  if (!window || !window->widget() || !window->widget()->GetNativeWindow() ||
      window->widget()->IsClosed()) {
    return false;
  }
  engine::Point anchor;
  // One coordinate of -1 is enough to drop both: (-1, 5) opens at the pointer and the 5 is
  // ignored.
  if (point.x() == -1 || point.y() == -1) {
    if (engine::EngineScreen* screen = engine::GetScreenInstance())
      anchor = screen->GetCursorScreenPoint();
  } else {
    const engine::Point origin =
        window->widget()->GetClientAreaBoundsInScreen().origin();
    anchor = engine::Point(origin.x() + point.x(), origin.y() + point.y());
  }

  // A popup still open here closes first, so its callback runs before the
  // new popup exists.
  if (auto old = Find(window_id); old != runners_.end())
    old->runner->Cancel();

  const uint64_t serial = ++next_serial_;
  Popup popup;
  popup.window_id = window_id;
  popup.serial = serial;
  popup.closed = std::move(closed);
  popup.runner = std::make_unique<engine::MenuRunner>(
      model_,
      engine::MenuRunner::kHasMnemonics | engine::MenuRunner::kContextMenu,
      engine::BindRepeating(&WindowPopupMenus::OnPopupClosed,
                            weak_factory_.GetWeakPtr(), window_id, serial));
  engine::MenuRunner* runner = popup.runner.get();
  // The place is searched afresh, since Cancel may have erased the old entry and its callback may
  // have opened or closed other popups, which invalidates earlier iterators.
  auto at = std::lower_bound(
      runners_.begin(), runners_.end(), window_id,
      [](const Popup& entry, int32_t id) { return entry.window_id < id; });
  if (at != runners_.end() && at->window_id == window_id) {
    // Its runner did not close on Cancel (it was not running): replace it.
    finished_.push_back(std::move(at->runner));
    *at = std::move(popup);
  } else {
    runners_.insert(at, std::move(popup));
  }
  // The entry is stored before the menu runs, so a close reported during this call finds it.
  runner->RunMenuAt(window->widget(), nullptr, engine::Rect(anchor, {}),
                    engine::MenuAnchorPosition::kTopLeft, source_type);
  return true;
}

void WindowPopupMenus::Cancel(int32_t window_id) {
  auto it = Find(window_id);
  if (it != runners_.end())
    it->runner->Cancel();
}

void WindowPopupMenus::CancelAll() {
  // A callback may open new popups; only those open now are closed.
  std::vector<int32_t> ids;
  // The ids are copied because each close erases from runners_, which would break a loop over it.
  for (const Popup& popup : runners_)
    ids.push_back(popup.window_id);
  // A closing callback may destroy this object; the weak pointer stops the loop before it touches
  // a member again.
  engine::WeakPtr<WindowPopupMenus> alive = weak_factory_.GetWeakPtr();
  for (int32_t id : ids) {
    if (!alive)
      return;
    Cancel(id);
  }
}

void WindowPopupMenus::OnPopupClosed(int32_t window_id, uint64_t serial) {
  auto it = Find(window_id);
  if (it == runners_.end() || it->serial != serial)
    return;
  // Taken out before the erase and run at the very end, as the closure may open another popup here
  // or destroy this object.
  engine::OnceClosure closed = std::move(it->closed);
  // The runner is inside its own close: it goes on a later task.
  finished_.push_back(std::move(it->runner));
  runners_.erase(it);
  if (engine::SequencedTaskRunner::HasCurrentDefault()) {
    engine::SequencedTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, engine::BindOnce(
                       [](engine::WeakPtr<WindowPopupMenus> menus) {
                         if (menus)
                           menus->finished_.clear();
                       },
                       weak_factory_.GetWeakPtr()));
  }
  if (closed)
    std::move(closed).Run();
}

}  // namespace vornelle
