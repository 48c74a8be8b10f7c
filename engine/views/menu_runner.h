// MenuRunner: runs a menu. Headless: RunMenuAt records how the menu was asked
// for (parent, button, anchor, position, source, flags), marks it running and
// returns at once, without a nested loop; the menu then stays open until an
// item is chosen (SelectItem, as the user's click or key would) or it is
// cancelled. Running menus are listed in the ToolkitState, where tests find
// them.
//
// Ownership: the runner owns the menu's root item (and, made from a model,
// its adapter). The delegate is not owned; it may delete the runner in
// OnMenuClosed, which is the runner's last call into it. UI thread.
#ifndef ENGINE_VIEWS_MENU_RUNNER_H_
#define ENGINE_VIEWS_MENU_RUNNER_H_

#include <memory>

#include "engine/base/callback.h"
#include "engine/base/weak_ptr.h"
#include "engine/content/common/menu_source_type.h"
#include "engine/geometry/rect.h"

namespace engine {

class MenuButton;
class MenuItemView;
class MenuModel;
class MenuModelAdapter;
class Widget;

// Where the menu opens relative to the anchor. Fixed numbers.
enum class MenuAnchorPosition : int {
  kTopLeft = 0,
  kTopRight = 1,
  kBottomCenter = 2,
};

class MenuRunner {
 public:
  // Run flags (a bit set). Fixed numbers.
  enum RunFlags : int {
    kNoFlags = 0,
    // The items' mnemonics are shown and work.
    kHasMnemonics = 1 << 0,
    // Run from inside another menu.
    kIsNested = 1 << 1,
    // Opened during a drag.
    kForDrop = 1 << 2,
    // Behaves as a context menu (opens at the pointer, closes on release).
    kContextMenu = 1 << 3,
  };

  // How a run ended.
  enum class CloseReason { kNone, kItemChosen, kCancelled };

  // What RunMenuAt was asked.
  struct RunRecord {
    Widget* parent = nullptr;
    MenuButton* button = nullptr;
    Rect anchor;
    MenuAnchorPosition position = MenuAnchorPosition::kTopLeft;
    MenuSourceType source_type = MenuSourceType::kNone;
    int run_flags = kNoFlags;
  };

  MenuRunner(std::unique_ptr<MenuItemView> menu, int run_flags);
  // Shows |model| (not owned) through an adapter of its own;
  // |on_menu_closed| runs each time a run ends, after the model heard it.
  MenuRunner(MenuModel* model,
             int run_flags,
             RepeatingClosure on_menu_closed = {});
  MenuRunner(const MenuRunner&) = delete;
  MenuRunner& operator=(const MenuRunner&) = delete;
  // A running menu closes (cancelled) without calling its delegate.
  ~MenuRunner();

  // Opens the menu; a second call while it runs is ignored (returns false).
  bool RunMenuAt(Widget* parent,
                 MenuButton* button,
                 const Rect& anchor,
                 MenuAnchorPosition position,
                 MenuSourceType source_type);
  bool IsRunning() const { return running_; }
  // Closes a running menu without choosing: OnMenuClosed follows.
  void Cancel();
  // The button the menu runs from is going: a running menu stops holding
  // it and never touches it again.
  void DetachButton();
  // The pointer moved to |screen_point| while the menu runs: the delegate
  // hears OnSiblingMenuQuery. False when the menu is not running.
  bool PointerMovedTo(const Point& screen_point);
  // Chooses the item with |command_id| with |event_flags|: the menu closes,
  // the delegate runs the command, then hears OnMenuClosed. False (and the
  // menu stays open) when the menu is not running or the item does not exist,
  // is a separator or submenu, or is disabled or hidden.
  bool SelectItem(int command_id, int event_flags);

  MenuItemView* menu() const { return menu_.get(); }
  int run_flags() const { return run_flags_; }
  // The last run's record (kept after it closed).
  const RunRecord& last_run() const { return last_run_; }
  int run_count() const { return run_count_; }
  CloseReason last_close_reason() const { return last_close_reason_; }

 private:
  // Ends the run and tells the delegate (the runner may be gone after).
  void Close(CloseReason reason, int command_id, int event_flags);

  std::unique_ptr<MenuModelAdapter> adapter_;
  std::unique_ptr<MenuItemView> menu_;
  const int run_flags_;
  bool running_ = false;
  RunRecord last_run_;
  int run_count_ = 0;
  CloseReason last_close_reason_ = CloseReason::kNone;
  WeakPtrFactory<MenuRunner> weak_factory_{this};
};

}  // namespace engine

#endif  // ENGINE_VIEWS_MENU_RUNNER_H_
