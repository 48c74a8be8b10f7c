// Focus, keyboard traversal and accelerator dispatch for one view tree.
#include "engine/views/focus_manager.h"

#include <algorithm>

#include "engine/base/check.h"
#include "engine/content/common/event_flags.h"
#include "engine/views/ui_event.h"
#include "engine/views/view.h"

namespace engine {
namespace {

// Every view of the tree under |root| in pre-order (a parent before its
// children, children in order), skipping hidden subtrees.
void CollectDrawn(View* root, std::vector<View*>* out) {
  // Returning before the push drops the whole subtree, so a visible child of a hidden parent is
  // not collected either.
  if (!root->GetVisible())
    return;
  out->push_back(root);
  for (View* child : root->children())
    CollectDrawn(child, out);
}

}  // namespace

FocusManager::FocusManager(View* root) : root_(root) {
  CHECK(root_) << "a focus manager needs a root view";
  CHECK(!root_->parent()) << "a focus manager's root has no parent";
  // The root points back at this manager until the destructor clears the pointer, so the root must
  // be alive for both.
  root_->set_focus_manager(this);
  root_->RegisterAcceleratorsIn(this);
}

FocusManager::~FocusManager() {
  root_->set_focus_manager(nullptr);
}

bool FocusManager::DispatchKeyEvent(const UiKeyEvent& event) {
  // A focused view that wants the key skips traversal and accelerators.
  bool view_first =
      focused_view_ && focused_view_->SkipDefaultKeyEventProcessing(event);
  if (!view_first) {
    if (event.type() == UiEventType::kKeyPressed && IsTabTraversalKey(event)) {
      // The result is ignored: Tab counts as taken even when there is nowhere to move, so it does
      // not fall through to accelerators or views.
      AdvanceFocus((event.flags() & kEventFlagShiftDown) != 0);
      return true;
    }
    if (ProcessAccelerator(Accelerator(event)))
      return true;
  }
  if (DeliverToViews(event))
    return true;
  return unhandled_key_handler_ &&
         unhandled_key_handler_->HandleUnhandledKey(event);
}

bool FocusManager::DeliverToViews(const UiKeyEvent& event) {
  // With nothing focused the loop does not run and the key stays untaken. The parent is read after
  // the handler returns, so a handler that returns false must leave its view alive.
  for (View* v = focused_view_; v; v = v->parent()) {
    bool handled = event.type() == UiEventType::kKeyPressed
                       ? v->OnKeyPressed(event)
                       : v->OnKeyReleased(event);
    if (handled)
      return true;
  }
  return false;
}

bool FocusManager::IsTabTraversalKey(const UiKeyEvent& event) const {
  // Shift is not in the mask because it only picks the direction. Control, Alt or Command makes
  // Tab an ordinary key that may match an accelerator.
  return event.key_code() == KeyboardCode::kTab &&
         (event.flags() & (kEventFlagControlDown | kEventFlagAltDown |
                           kEventFlagCommandDown)) == 0;
}

bool FocusManager::SetFocusedView(View* view) {
  return SetFocusedViewWithReason(view, FocusChangeReason::kDirectChange);
}

bool FocusManager::SetFocusedViewWithReason(View* view,
                                            FocusChangeReason reason) {
  // Wider than the IsFocusable() test used by traversal: an accessibility-only view can get focus
  // here although Tab does not stop on it. Null skips the check, which is how focus is cleared.
  if (view && (!root_->Contains(view) || !view->IsAccessibilityFocusable()))
    return false;
  // Focusing the same view again succeeds quietly: no listener runs and the recorded reason stays
  // as it was.
  if (view == focused_view_)
    return true;
  View* before = focused_view_;
  for (FocusChangeListener& listener : listeners_)
    listener.OnWillChangeFocus(before, view);
  // Set between the two rounds of listeners: OnWillChangeFocus still reads the old reason and
  // view, while OnBlur, OnFocus and OnDidChangeFocus read the new ones.
  focus_change_reason_ = reason;
  focused_view_ = view;
  if (before)
    before->OnBlur();
  if (focused_view_)
    focused_view_->OnFocus();
  for (FocusChangeListener& listener : listeners_)
    listener.OnDidChangeFocus(before, focused_view_);
  return true;
}

void FocusManager::ClearFocus() {
  SetFocusedView(nullptr);
}

bool FocusManager::AdvanceFocus(bool reverse) {
  View* next = GetNextFocusableView(focused_view_, reverse, false);
  if (!next)
    return false;
  return SetFocusedViewWithReason(next, FocusChangeReason::kTraversal);
}

View* FocusManager::GetNextFocusableView(View* starting_view,
                                         bool reverse,
                                         bool dont_loop) const {
  std::vector<View*> order;
  CollectDrawn(root_, &order);
  if (reverse)
    std::reverse(order.begin(), order.end());
  // Also the start for a view that is not in the list, such as one inside a hidden subtree.
  size_t start = 0;
  if (starting_view) {
    auto it = std::find(order.begin(), order.end(), starting_view);
    if (it != order.end())
      start = static_cast<size_t>(it - order.begin()) + 1;
  }
  const size_t count = order.size();
  // The start is at most count and step is below it, so one subtraction wraps the index. With 7
  // views and the starting view at index 5, the walk tries 6, then 0, 1 and so on until it is back
  // at 5.
  for (size_t step = 0; step < count; ++step) {
    size_t index = start + step;
    if (index >= count) {
      if (dont_loop)
        return nullptr;
      index -= count;
    }
    View* candidate = order[index];
    if (candidate == starting_view)
      return nullptr;
    if (candidate->IsFocusable())
      return candidate;
  }
  return nullptr;
}

void FocusManager::StoreFocusedView() {
  // Overwrites an earlier stored view, even with null when nothing is focused now.
  stored_focused_view_ = focused_view_;
  ClearFocus();
}

bool FocusManager::RestoreFocusedView() {
  View* view = stored_focused_view_;
  // Forgotten before the attempt, so a stored view gets one try: if it can no longer take focus, a
  // second call returns false as well.
  stored_focused_view_ = nullptr;
  if (!view)
    return false;
  return SetFocusedViewWithReason(view, FocusChangeReason::kFocusRestore);
}

void FocusManager::ViewRemoved(View* view) {
  // Dropped before ClearFocus() runs callbacks, so none of them can restore a view that is
  // leaving.
  if (stored_focused_view_ && view->Contains(stored_focused_view_))
    stored_focused_view_ = nullptr;
  if (focused_view_ && view->Contains(focused_view_))
    ClearFocus();
}

void FocusManager::RegisterAccelerator(const Accelerator& accelerator,
                                       AcceleratorPriority priority,
                                       AcceleratorTarget* target) {
  CHECK(target) << "registering an accelerator without a target";
  std::list<Registration>& targets = accelerators_[accelerator];
  // The first registration wins: asking again with another priority neither moves the entry nor
  // changes its priority.
  for (const Registration& registration : targets) {
    if (registration.target == target)
      return;
  }
  // High entries stay ahead of normal ones. Adding H2 to H1, N1 finds N1 and inserts before it,
  // giving H1, H2, N1; with no normal entry the insert is at the end.
  if (priority == AcceleratorPriority::kHigh) {
    auto it = std::find_if(
        targets.begin(), targets.end(), [](const Registration& registration) {
          return registration.priority == AcceleratorPriority::kNormal;
        });
    targets.insert(it, {target, priority});
  } else {
    targets.push_back({target, priority});
  }
}

void FocusManager::UnregisterAccelerator(const Accelerator& accelerator,
                                         AcceleratorTarget* target) {
  auto it = accelerators_.find(accelerator);
  if (it == accelerators_.end())
    return;
  it->second.remove_if([target](const Registration& registration) {
    return registration.target == target;
  });
  // A list in the map is never left empty. IsAcceleratorRegistered() and HasPriorityHandler() rely
  // on this.
  if (it->second.empty())
    accelerators_.erase(it);
}

void FocusManager::UnregisterAccelerators(AcceleratorTarget* target) {
  for (auto it = accelerators_.begin(); it != accelerators_.end();) {
    it->second.remove_if([target](const Registration& registration) {
      return registration.target == target;
    });
    it = it->second.empty() ? accelerators_.erase(it) : std::next(it);
  }
}

bool FocusManager::ProcessAccelerator(const Accelerator& accelerator) {
  auto it = accelerators_.find(accelerator);
  if (it == accelerators_.end())
    return false;
  // A copy: targets may unregister (themselves or others) while they run.
  std::vector<AcceleratorTarget*> targets;
  for (const Registration& registration : it->second)
    targets.push_back(registration.target);
  // The table is searched again for each target, since a callback may have erased the entry. A
  // copied pointer is only compared until it is found registered, so a target destroyed after
  // unregistering is not called. Targets added during the walk are not asked.
  for (AcceleratorTarget* target : targets) {
    // Skip a target that an earlier one unregistered.
    auto current = accelerators_.find(accelerator);
    if (current == accelerators_.end())
      return false;
    bool still_registered =
        std::any_of(current->second.begin(), current->second.end(),
                    [target](const Registration& registration) {
                      return registration.target == target;
                    });
    if (!still_registered || !target->CanHandleAccelerators())
      continue;
    if (target->AcceleratorPressed(accelerator))
      return true;
  }
  return false;
}

bool FocusManager::IsAcceleratorRegistered(
    const Accelerator& accelerator) const {
  return accelerators_.count(accelerator) != 0;
}

bool FocusManager::HasPriorityHandler(const Accelerator& accelerator) const {
  auto it = accelerators_.find(accelerator);
  // Looking at the front is enough because high entries come first, and front() is valid because
  // empty lists are erased.
  return it != accelerators_.end() &&
         it->second.front().priority == AcceleratorPriority::kHigh;
}

AcceleratorTarget* FocusManager::GetCurrentTargetForAccelerator(
    const Accelerator& accelerator) const {
  auto it = accelerators_.find(accelerator);
  if (it == accelerators_.end())
    return nullptr;
  for (const Registration& registration : it->second) {
    if (registration.target->CanHandleAccelerators())
      return registration.target;
  }
  return nullptr;
}

std::vector<Accelerator> FocusManager::GetRegisteredAccelerators() const {
  std::vector<Accelerator> result;
  for (const auto& [accelerator, targets] : accelerators_)
    result.push_back(accelerator);
  return result;
}

void FocusManager::AddFocusChangeListener(FocusChangeListener* listener) {
  listeners_.AddObserver(listener);
}

void FocusManager::RemoveFocusChangeListener(FocusChangeListener* listener) {
  listeners_.RemoveObserver(listener);
}

}  // namespace engine
