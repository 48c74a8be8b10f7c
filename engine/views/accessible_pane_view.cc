// Pane focus: taking it, moving inside it with the arrow keys, leaving it.
#include "engine/views/accessible_pane_view.h"

#include <algorithm>

namespace engine {
namespace {

// Keeps pane focus as a state that starts in SetPaneFocus and ends in EndPaneFocus, whether
// through Escape, focus moving outside, removal from the focus manager or destruction. While it
// lasts, these keys and a focus listener are registered with the manager remembered in
// focus_manager_listened_, and AcceleratorPressed turns the keys into focus moves over a freshly
// collected list of focusable descendants. Start and end must walk this same key list, or a key
// would stay registered after the pane lets go.
const Accelerator kPaneKeys[] = {
    Accelerator(KeyboardCode::kEscape, 0), Accelerator(KeyboardCode::kLeft, 0),
    Accelerator(KeyboardCode::kRight, 0), Accelerator(KeyboardCode::kHome, 0),
    Accelerator(KeyboardCode::kEnd, 0)};

// Depth first, parents before their descendants. An invisible child hides its whole subtree, while
// one that is merely not focusable is still searched.
void CollectFocusable(View* view, std::vector<View*>* out) {
  for (View* child : view->children()) {
    if (!child->GetVisible())
      continue;
    if (child->IsFocusable())
      out->push_back(child);
    CollectFocusable(child, out);
  }
}

}  // namespace

AccessiblePaneView::AccessiblePaneView() = default;

AccessiblePaneView::~AccessiblePaneView() {
  RemovePaneFocus();
}

const char* AccessiblePaneView::GetClassName() const {
  return "AccessiblePaneView";
}

std::vector<View*> AccessiblePaneView::GetFocusableChildren() {
  std::vector<View*> views;
  CollectFocusable(this, &views);
  return views;
}

View* AccessiblePaneView::GetDefaultFocusableChild() {
  return nullptr;
}

bool AccessiblePaneView::SetPaneFocusAndFocusDefault() {
  return SetPaneFocus(GetDefaultFocusableChild());
}

bool AccessiblePaneView::SetPaneFocus(View* initial_focus) {
  FocusManager* manager = GetFocusManager();
  if (!manager || !IsDrawn())
    return false;
  std::vector<View*> focusable = GetFocusableChildren();
  // An unsuitable request is not an error; it falls back to the first focusable child.
  if (initial_focus &&
      (!Contains(initial_focus) || !initial_focus->IsFocusable())) {
    initial_focus = nullptr;
  }
  if (!initial_focus) {
    if (focusable.empty())
      return false;
    initial_focus = focusable.front();
  }
  // Read before focus moves, and only on first entry: a repeated call would find focus inside the
  // pane and wipe the view Escape returns to.
  if (!pane_has_focus_) {
    View* before = manager->GetFocusedView();
    last_focused_view_tracker_.SetView(before && !Contains(before) ? before
                                                                   : nullptr);
  }
  // On first entry this comes before the listener is added, so the pane does not hear of its own
  // move.
  manager->SetFocusedView(initial_focus);
  if (!pane_has_focus_) {
    for (const Accelerator& key : kPaneKeys) {
      manager->RegisterAccelerator(
          key, FocusManager::AcceleratorPriority::kHigh, this);
    }
    manager->AddFocusChangeListener(this);
    focus_manager_listened_ = manager;
    pane_has_focus_ = true;
  }
  return true;
}

void AccessiblePaneView::RemovePaneFocus() {
  EndPaneFocus(/*keep_own_accelerators=*/true);
}

void AccessiblePaneView::EndPaneFocus(bool keep_own_accelerators) {
  if (!pane_has_focus_)
    return;
  // Cleared first so that a nested call returns at once.
  pane_has_focus_ = false;
  if (focus_manager_listened_) {
    for (const Accelerator& key : kPaneKeys)
      focus_manager_listened_->UnregisterAccelerator(key, this);
    // The pane keys may be the view's own accelerators too; those stay.
    for (const Accelerator& accelerator : accelerators()) {
      // False when the view is leaving the manager, which must not get new registrations for it.
      if (!keep_own_accelerators)
        break;
      focus_manager_listened_->RegisterAccelerator(
          accelerator, FocusManager::AcceleratorPriority::kNormal, this);
    }
    focus_manager_listened_->RemoveFocusChangeListener(this);
    focus_manager_listened_ = nullptr;
  }
}

bool AccessiblePaneView::AcceleratorPressed(const Accelerator& accelerator) {
  if (!pane_has_focus_)
    return View::AcceleratorPressed(accelerator);
  // Copied because RemovePaneFocus nulls the member, and Escape still needs the manager
  // afterwards.
  FocusManager* manager = focus_manager_listened_;
  std::vector<View*> focusable = GetFocusableChildren();
  switch (accelerator.key_code()) {
    case KeyboardCode::kEscape: {
      View* previous = last_focused_view_tracker_.view();
      RemovePaneFocus();
      if (previous && previous->IsAccessibilityFocusable())
        manager->SetFocusedView(previous);
      else
        manager->ClearFocus();
      return true;
    }
    case KeyboardCode::kLeft:
    case KeyboardCode::kRight: {
      if (focusable.empty())
        return false;
      auto it = std::find(focusable.begin(), focusable.end(),
                          manager->GetFocusedView());
      size_t count = focusable.size();
      size_t index = it == focusable.end()
                         ? 0
                         : static_cast<size_t>(it - focusable.begin());
      // With three children, Right from 2 gives 3 % 3 = 0 and Left from 0 gives (0 + 3 - 1) % 3 =
      // 2; adding count first keeps the unsigned index from going below zero. Focus not found in
      // the list counts as index 0.
      index = accelerator.key_code() == KeyboardCode::kRight
                  ? (index + 1) % count
                  : (index + count - 1) % count;
      manager->SetFocusedViewWithReason(
          focusable[index], FocusManager::FocusChangeReason::kTraversal);
      return true;
    }
    case KeyboardCode::kHome:
    case KeyboardCode::kEnd:
      if (focusable.empty())
        return false;
      manager->SetFocusedViewWithReason(
          accelerator.key_code() == KeyboardCode::kHome ? focusable.front()
                                                        : focusable.back(),
          FocusManager::FocusChangeReason::kTraversal);
      return true;
    default:
      return View::AcceleratorPressed(accelerator);
  }
}

void AccessiblePaneView::OnDidChangeFocus(View* focused_before,
                                          View* focused_now) {
  // A null focused_now counts as leaving. Focus is not moved again, so the new view keeps it.
  if (pane_has_focus_ && (!focused_now || !Contains(focused_now)))
    RemovePaneFocus();
}

void AccessiblePaneView::GetAccessibleNodeData(AxNodeData* node_data) const {
  View::GetAccessibleNodeData(node_data);
  // Only a default: a role already filled in by View stays.
  if (node_data->role == AxRole::kNone)
    node_data->role = AxRole::kPane;
}

void AccessiblePaneView::RemovedFromFocusManager() {
  EndPaneFocus(/*keep_own_accelerators=*/false);
}

}  // namespace engine
