// WindowPopupMenus: a menu shown as context menus inside windows, one popup
// per window at a time. Each popup runs its closing callback once when it
// closes, whether the user chose an item, cancelled it, or a newer popup in
// the same window replaced it.
#ifndef BROWSER_UI_WINDOW_POPUP_MENUS_H_
#define BROWSER_UI_WINDOW_POPUP_MENUS_H_

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/base/callback.h"
#include "engine/base/weak_ptr.h"
#include "engine/content/common/menu_source_type.h"
#include "engine/geometry/point.h"
#include "engine/views/menu_model.h"
#include "engine/views/menu_runner.h"

namespace vornelle {

class ShellWindow;

// Owned by the menu's script object; the model is not owned and outlives
// it. Destroying it closes every open popup without running the closing
// callbacks (their menu is gone). UI thread.
class WindowPopupMenus {
 public:
  explicit WindowPopupMenus(engine::MenuModel* model);
  WindowPopupMenus(const WindowPopupMenus&) = delete;
  WindowPopupMenus& operator=(const WindowPopupMenus&) = delete;
  ~WindowPopupMenus();

  // Opens the menu in `window` (listed under `window_id`) at `point`, in DIPs
  // relative to the window's content area; a coordinate of -1 opens it at
  // the pointer. A popup still open in that window is replaced (it closes
  // and runs its callback first). False when the window has no OS window.
  bool PopupAt(ShellWindow* window,
               int32_t window_id,
               const engine::Point& point,
               engine::MenuSourceType source_type,
               engine::OnceClosure closed);

  // Closes the popup of `window_id` (nothing when it has none); its callback
  // runs.
  void Cancel(int32_t window_id);
  // Closes every popup, running their callbacks, and destroys the runners.
  void CancelAll();

  // The open popup of a window, or null.
  engine::MenuRunner* GetRunner(int32_t window_id) const;
  size_t open_count() const { return runners_.size(); }

 private:
  struct Popup {
    int32_t window_id = 0;
    // Tells a popup from the one that replaced it in the same window.
    uint64_t serial = 0;
    std::unique_ptr<engine::MenuRunner> runner;
    engine::OnceClosure closed;
  };

  // A popup ended. Only the popup that is stored under `window_id` with
  // `serial` is erased: a replaced popup's late close leaves its
  // successor alone.
  void OnPopupClosed(int32_t window_id, uint64_t serial);
  std::vector<Popup>::iterator Find(int32_t window_id);

  engine::MenuModel* const model_;
  // Sorted by window id, one entry per window.
  std::vector<Popup> runners_;
  uint64_t next_serial_ = 0;
  // Popups that ended, destroyed on a later task (not inside their own
  // close callback).
  std::vector<std::unique_ptr<engine::MenuRunner>> finished_;
  engine::WeakPtrFactory<WindowPopupMenus> weak_factory_{this};
};

}  // namespace vornelle

#endif  // BROWSER_UI_WINDOW_POPUP_MENUS_H_
