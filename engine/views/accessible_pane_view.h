// AccessiblePaneView: a view that can hold pane focus (a menu bar, a
// toolbar). While it does, Left and Right move focus among its focusable
// children (wrapping), Home and End go to the first and last, and Escape gives
// focus back to the view that had it before. Focus leaving the pane ends pane
// focus. The pane's keys are high-priority accelerators, registered only while
// it holds pane focus.
#ifndef ENGINE_VIEWS_ACCESSIBLE_PANE_VIEW_H_
#define ENGINE_VIEWS_ACCESSIBLE_PANE_VIEW_H_

#include "engine/views/focus_manager.h"
#include "engine/views/view.h"
#include "engine/views/view_tracker.h"

namespace engine {

class AccessiblePaneView : public View, public FocusChangeListener {
 public:
  AccessiblePaneView();
  ~AccessiblePaneView() override;

  const char* GetClassName() const override;

  // Takes pane focus and focuses |initial_focus| (a focusable descendant) or
  // else the first focusable child. False when the pane is not in a tree
  // with a focus manager or holds nothing focusable.
  virtual bool SetPaneFocus(View* initial_focus);
  // SetPaneFocus with GetDefaultFocusableChild.
  bool SetPaneFocusAndFocusDefault();
  // The child pane focus starts on; null means the first focusable one.
  virtual View* GetDefaultFocusableChild();
  // Ends pane focus without moving focus.
  void RemovePaneFocus();
  bool pane_has_focus() const { return pane_has_focus_; }

  // AcceleratorTarget.
  bool AcceleratorPressed(const Accelerator& accelerator) override;

  // FocusChangeListener: ends pane focus when focus leaves the pane.
  void OnDidChangeFocus(View* focused_before, View* focused_now) override;

  void GetAccessibleNodeData(AxNodeData* node_data) const override;

 protected:
  void RemovedFromFocusManager() override;

 private:
  void EndPaneFocus(bool keep_own_accelerators);
  // The focusable descendants, in tree order.
  std::vector<View*> GetFocusableChildren();

  bool pane_has_focus_ = false;
  FocusManager* focus_manager_listened_ = nullptr;
  ViewTracker last_focused_view_tracker_;
};

}  // namespace engine

#endif  // ENGINE_VIEWS_ACCESSIBLE_PANE_VIEW_H_
