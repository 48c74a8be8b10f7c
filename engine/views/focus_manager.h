// FocusManager: the focused view of one view tree, keyboard traversal (Tab,
// Shift+Tab) and the accelerator table of that tree.
//
// A key event reaches the tree through DispatchKeyEvent, in this order:
//   1. traversal: Tab and Shift+Tab (without Control or Alt) move focus;
//   2. the accelerator table (pressed keys, and released keys registered as
//      released accelerators);
//   3. the focused view and then its ancestors (OnKeyPressed/OnKeyReleased);
//   4. the unhandled-key handler, when one is set.
// A focused view that asks for the key itself (SkipDefaultKeyEventProcessing,
// a text field's Tab) skips steps 1 and 2.
// The first step that takes the key ends the walk.
//
// Ownership: made for a root view (the widget owns both; the root outlives the
// manager's use of it). Accelerator targets and listeners are not owned and
// unregister themselves before they go. UI thread.
#ifndef ENGINE_VIEWS_FOCUS_MANAGER_H_
#define ENGINE_VIEWS_FOCUS_MANAGER_H_

#include <list>
#include <map>
#include <vector>

#include "engine/base/observer_list.h"
#include "engine/views/accelerator.h"

namespace engine {

class UiKeyEvent;
class View;

// Told before and after focus moves. Not owned.
class FocusChangeListener {
 public:
  virtual void OnWillChangeFocus(View* focused_before, View* focused_now) {}
  virtual void OnDidChangeFocus(View* focused_before, View* focused_now) {}

 protected:
  virtual ~FocusChangeListener() = default;
};

// Gets the keys nothing in the tree took (the runtime's unhandled keyboard
// handling). Not owned.
class UnhandledKeyHandler {
 public:
  // Whether the handler took the key.
  virtual bool HandleUnhandledKey(const UiKeyEvent& event) = 0;

 protected:
  virtual ~UnhandledKeyHandler() = default;
};

class FocusManager {
 public:
  // High-priority targets are asked before normal ones (a menu bar's Alt
  // before a page's shortcut); inside one priority, in registration order.
  enum class AcceleratorPriority { kNormal, kHigh };

  // Why focus moved, as listeners and tests read it.
  enum class FocusChangeReason { kDirectChange, kTraversal, kFocusRestore };

  explicit FocusManager(View* root);
  FocusManager(const FocusManager&) = delete;
  FocusManager& operator=(const FocusManager&) = delete;
  ~FocusManager();

  View* root() const { return root_; }

  // Routes a key event (see the order above); returns whether any step took
  // it.
  bool DispatchKeyEvent(const UiKeyEvent& event);

  // Focus. A view that cannot take focus, or is not in this tree, leaves focus
  // where it is and returns false; null clears focus.
  bool SetFocusedView(View* view);
  bool SetFocusedViewWithReason(View* view, FocusChangeReason reason);
  View* GetFocusedView() const { return focused_view_; }
  void ClearFocus();
  FocusChangeReason focus_change_reason() const { return focus_change_reason_; }

  // Moves focus to the next (or previous) focusable view in tree order,
  // wrapping at the ends; focuses the first (last) when nothing is focused.
  // Returns false when the tree has no focusable view.
  bool AdvanceFocus(bool reverse);
  // The focusable view after (before) |starting_view| in tree order, or null;
  // wraps unless |dont_loop|. A null start begins at the tree's edge.
  View* GetNextFocusableView(View* starting_view,
                             bool reverse,
                             bool dont_loop) const;

  // Keeps the focused view while the widget is inactive, and gives it back.
  void StoreFocusedView();
  bool RestoreFocusedView();
  View* GetStoredFocusView() const { return stored_focused_view_; }

  // From View when |view|'s subtree leaves the tree: focus and the stored
  // focus inside it are dropped.
  void ViewRemoved(View* view);

  // Accelerators. Registering the same target twice for one accelerator
  // keeps one entry.
  void RegisterAccelerator(const Accelerator& accelerator,
                           AcceleratorPriority priority,
                           AcceleratorTarget* target);
  void UnregisterAccelerator(const Accelerator& accelerator,
                             AcceleratorTarget* target);
  void UnregisterAccelerators(AcceleratorTarget* target);
  // Asks the targets of |accelerator| in order until one takes it; targets
  // that cannot handle accelerators now are skipped. A target may unregister
  // itself or others while it runs.
  bool ProcessAccelerator(const Accelerator& accelerator);
  bool IsAcceleratorRegistered(const Accelerator& accelerator) const;
  bool HasPriorityHandler(const Accelerator& accelerator) const;
  // The first target that would be asked, or null.
  AcceleratorTarget* GetCurrentTargetForAccelerator(
      const Accelerator& accelerator) const;
  // Every registered accelerator, in order.
  std::vector<Accelerator> GetRegisteredAccelerators() const;

  void set_unhandled_key_handler(UnhandledKeyHandler* handler) {
    unhandled_key_handler_ = handler;
  }

  void AddFocusChangeListener(FocusChangeListener* listener);
  void RemoveFocusChangeListener(FocusChangeListener* listener);

 private:
  struct Registration {
    AcceleratorTarget* target;
    AcceleratorPriority priority;
  };

  bool IsTabTraversalKey(const UiKeyEvent& event) const;
  bool DeliverToViews(const UiKeyEvent& event);

  View* const root_;
  View* focused_view_ = nullptr;
  View* stored_focused_view_ = nullptr;
  FocusChangeReason focus_change_reason_ = FocusChangeReason::kDirectChange;
  std::map<Accelerator, std::list<Registration>> accelerators_;
  UnhandledKeyHandler* unhandled_key_handler_ = nullptr;
  ObserverList<FocusChangeListener> listeners_;
};

}  // namespace engine

#endif  // ENGINE_VIEWS_FOCUS_MANAGER_H_
