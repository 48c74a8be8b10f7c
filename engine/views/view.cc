// The view tree: ownership of children, geometry, visibility, focus and
// accelerator registration as views join and leave trees.
#include "engine/views/view.h"

#include <algorithm>
#include <utility>

#include "engine/base/check.h"
#include "engine/views/focus_manager.h"
#include "engine/views/layout_manager.h"
#include "engine/views/ui_event.h"
#include "engine/views/view_observer.h"
#include "engine/views/view_tracker.h"
#include "engine/views/views_delegate.h"

namespace engine {

// Implements a tree in which parents hold raw child pointers, owning those children that are not
// marked as client-owned. Bounds are relative to the parent, while the widget and focus manager
// are looked up at the root, so a view's answers change when its subtree moves. Adding and
// removing therefore update accelerators and tell layout managers, observers, the moved subtree
// and its ancestors. Most changes only mark the path to the root as needing layout; Layout() does
// the work later, often reached through SetBoundsRect().
View::View() = default;

// Observers are told first, while parent and children are still in place. The pointer the parent
// hands back is released, because letting it delete a view already under destruction would run the
// destructor twice.
View::~View() {
  for (ViewObserver& observer : observers_)
    observer.OnViewIsDeleting(this);
  if (parent_) {
    // Deleted directly while in a tree: leave it the proper way first.
    std::unique_ptr<View> self = parent_->RemoveChildViewT(this);
    (void)self.release();
  }
  // Once detached, the view is its own root, so a manager is found here only if the view itself
  // holds one.
  FocusManager* manager = GetFocusManager();
  if (manager)
    manager->UnregisterAccelerators(this);
  // Deletes the children this view owns and merely detaches the client-owned ones.
  while (!children_.empty())
    RemoveChildView(children_.back());
}

const char* View::GetClassName() const {
  return "View";
}

void View::AddChildViewAtImpl(std::unique_ptr<View> view, size_t index) {
  CHECK(view) << "adding a null child view";
  // Contains() also answers true for the view itself. A cycle would make each walk up the parent
  // links endless.
  CHECK(!view->Contains(this)) << "a view cannot be added below itself";
  View* raw = view.release();
  // A view that already has a parent is moved. The returned pointer is released because the raw
  // pointer is about to go into the new list.
  if (raw->parent_) {
    std::unique_ptr<View> moved = raw->parent_->RemoveChildViewT(raw);
    (void)moved.release();
  }
  // Clamped only after the removal above, which may have shortened this same list. Moving the
  // first of three children to index 3 leaves two, so the index becomes 2 and the view lands at
  // the end.
  index = std::min(index, children_.size());
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), raw);
  raw->parent_ = this;
  if (FocusManager* manager = GetFocusManager())
    raw->RegisterAcceleratorsIn(manager);
  if (layout_manager_)
    layout_manager_->ViewAdded(this, raw);
  for (ViewObserver& observer : observers_)
    observer.OnChildViewAdded(this, raw);
  PropagateHierarchyChanged(this, raw, /*is_add=*/true);
  InvalidateLayout();
}

// Passes ownership to the caller, who must release a client-owned view instead of letting the
// pointer delete it. Null means that the view was not a child, or that it left while the
// notifications ran.
std::unique_ptr<View> View::RemoveChildViewT(View* view) {
  auto it = std::find(children_.begin(), children_.end(), view);
  if (it == children_.end())
    return nullptr;
  // This walk and the focus manager's cleanup run while the parent link is intact, so handlers can
  // still reach the root, its widget and its focus manager.
  PropagateHierarchyChanged(this, view, /*is_add=*/false);
  if (FocusManager* manager = GetFocusManager()) {
    manager->ViewRemoved(view);
    view->UnregisterAcceleratorsIn(manager);
  }
  // The walk above may have reordered children, or removed the view itself
  // (a listener's reaction to the focus leaving it): find it again.
  it = std::find(children_.begin(), children_.end(), view);
  if (it == children_.end())
    return nullptr;
  children_.erase(it);
  view->parent_ = nullptr;
  if (layout_manager_)
    layout_manager_->ViewRemoved(this, view);
  for (ViewObserver& observer : observers_)
    observer.OnChildViewRemoved(this, view);
  InvalidateLayout();
  return std::unique_ptr<View>(view);
}

// The unique_ptr is just a carrier into the shared path, which releases it once its checks pass;
// the client remains the owner.
void View::AddChildViewAt(View* view, size_t index) {
  CHECK(view && view->owned_by_client())
      << "a raw child view must be owned by its client";
  AddChildViewAtImpl(std::unique_ptr<View>(view), index);
}

// A view that is not client-owned is deleted when the local pointer goes out of scope, so callers
// must not use it afterwards.
void View::RemoveChildView(View* view) {
  std::unique_ptr<View> removed = RemoveChildViewT(view);
  if (removed && removed->owned_by_client())
    (void)removed.release();
}

void View::RemoveAllChildViews() {
  while (!children_.empty())
    RemoveChildView(children_.back());
}

// The index counts positions after the view has been taken out: in A, B, C, moving A to 1 gives B,
// A, C. The parent link stays, so no hierarchy notice is sent and focus and accelerators are
// untouched.
void View::ReorderChildView(View* view, size_t index) {
  auto it = std::find(children_.begin(), children_.end(), view);
  if (it == children_.end())
    return;
  children_.erase(it);
  index = std::min(index, children_.size());
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index),
                   view);
  InvalidateLayout();
}

bool View::Contains(const View* view) const {
  for (const View* v = view; v; v = v->parent_) {
    if (v == this)
      return true;
  }
  return false;
}

std::optional<size_t> View::GetIndexOf(const View* view) const {
  auto it = std::find(children_.begin(), children_.end(), view);
  if (it == children_.end())
    return std::nullopt;
  return static_cast<size_t>(it - children_.begin());
}

void View::SetBounds(int x, int y, int width, int height) {
  SetBoundsRect(Rect(x, y, width, height));
}

// Setting the same bounds again still runs a pending layout, but calls neither OnBoundsChanged()
// nor the observers.
void View::SetBoundsRect(const Rect& bounds) {
  if (bounds == bounds_) {
    if (needs_layout_)
      Layout();
    return;
  }
  Rect previous = bounds_;
  bounds_ = bounds;
  // Children are placed relative to this view, so a move from (0,0) to (10,0) at the same size
  // asks for no new layout.
  if (previous.size() != bounds_.size())
    needs_layout_ = true;
  OnBoundsChanged(previous);
  if (needs_layout_)
    Layout();
  for (ViewObserver& observer : observers_)
    observer.OnViewBoundsChanged(this);
}

void View::SetSize(const Size& size) {
  SetBounds(x(), y(), size.width(), size.height());
}

void View::SetPosition(const Point& position) {
  SetBounds(position.x(), position.y(), width(), height());
}

Rect View::GetLocalBounds() const {
  return Rect(size());
}

Rect View::GetContentsBounds() const {
  Rect contents = GetLocalBounds();
  contents.Inset(insets_);
  return contents;
}

void View::SetInsets(const Insets& insets) {
  insets_ = insets;
  InvalidateLayout();
}

// An explicitly set size wins over the layout manager, which in turn wins over the view's own
// calculation.
Size View::GetPreferredSize() const {
  if (preferred_size_)
    return *preferred_size_;
  if (layout_manager_)
    return layout_manager_->GetPreferredSize(this);
  return CalculatePreferredSize();
}

// Invalidation starts at the parent, since the preference affects how this view is placed and not
// how its children are arranged.
void View::SetPreferredSize(std::optional<Size> size) {
  preferred_size_ = size;
  if (parent_)
    parent_->InvalidateLayout();
}

Size View::GetMinimumSize() const {
  if (layout_manager_)
    return layout_manager_->GetMinimumSize(this);
  return GetPreferredSize();
}

Size View::GetMaximumSize() const {
  return Size();
}

int View::GetHeightForWidth(int width) const {
  if (layout_manager_)
    return layout_manager_->GetPreferredHeightForWidth(this, width);
  return GetPreferredSize().height();
}

// Measures from the view's origin to the far edges of its visible children. One child at (10,5)
// sized 20x10, with insets whose width() is 4 and height() is 6, gives 34x21.
Size View::CalculatePreferredSize() const {
  Rect extent;
  for (const View* child : children_) {
    if (child->GetVisible())
      extent.Union(child->bounds());
  }
  return Size(extent.right() + insets_.width(),
              extent.bottom() + insets_.height());
}

// Destroys the previous manager. The returned pointer is borrowed and is null when null was passed
// in, which leaves the view without a manager.
LayoutManager* View::SetLayoutManagerImpl(
    std::unique_ptr<LayoutManager> manager) {
  layout_manager_ = std::move(manager);
  if (layout_manager_)
    layout_manager_->Installed(this);
  InvalidateLayout();
  return layout_manager_.get();
}

void View::Layout() {
  // Cleared first, so that an invalidation raised while the layout runs is kept for another pass.
  needs_layout_ = false;
  if (layout_manager_) {
    // A layout manager may run script, which may let this view go.
    ViewTracker self(this);
    layout_manager_->Layout(this);
    if (!self.view())
      return;
  }
  // Children whose bounds did not change but who wait for layout get it now.
  // A layout may run script that changes the children: the walk goes over a
  // copy and skips those that left meanwhile (compared, never dereferenced,
  // until found again).
  const Views children = children_;
  for (View* child : children) {
    if (!GetIndexOf(child))
      continue;
    // A hidden child keeps its flag, and a later pass picks it up once it is visible.
    if (child->needs_layout_ && child->GetVisible())
      child->Layout();
  }
}

// Only marks; nothing is laid out here. The walk goes on past ancestors already marked, so each
// layout manager on the path is told every time.
void View::InvalidateLayout() {
  for (View* v = this; v; v = v->parent_) {
    v->needs_layout_ = true;
    if (v->layout_manager_)
      v->layout_manager_->InvalidateLayout();
  }
}

// Changes this view's flag only. Descendants keep theirs and are hidden through IsDrawn(), so
// showing the view again brings back just those that were visible before.
void View::SetVisible(bool visible) {
  if (visible == visible_)
    return;
  if (!visible) {
    // Hidden views keep no focus.
    FocusManager* manager = GetFocusManager();
    // Contains() covers this view and all its descendants, so focus held deep inside the hidden
    // subtree is dropped too.
    if (manager && manager->GetFocusedView() &&
        Contains(manager->GetFocusedView()))
      manager->ClearFocus();
  }
  visible_ = visible;
  if (parent_ && parent_->layout_manager_)
    parent_->layout_manager_->ViewVisibilitySet(parent_, this, visible);
  PropagateVisibilityChanged(this, visible);
  if (parent_)
    parent_->InvalidateLayout();
}

bool View::IsDrawn() const {
  for (const View* v = this; v; v = v->parent_) {
    if (!v->visible_)
      return false;
  }
  return true;
}

// The flag is not inherited: the focus checks read only the view's own flag, so a focused
// descendant keeps its focus when this view is disabled.
void View::SetEnabled(bool enabled) {
  if (enabled == enabled_)
    return;
  enabled_ = enabled;
  if (!enabled) {
    FocusManager* manager = GetFocusManager();
    if (manager && manager->GetFocusedView() == this)
      manager->ClearFocus();
  }
  OnEnabledChanged();
  for (ViewObserver& observer : observers_)
    observer.OnViewEnabledChanged(this);
}

// Searches depth first, a view before its children, and the first match wins if an ID occurs
// twice.
View* View::GetViewByID(int id) {
  if (id_ == id)
    return this;
  for (View* child : children_) {
    if (View* found = child->GetViewByID(id))
      return found;
  }
  return nullptr;
}

// HasFocus() is true only when a focus manager exists, so the call below needs no null check.
void View::SetFocusBehavior(FocusBehavior behavior) {
  focus_behavior_ = behavior;
  if (behavior == FocusBehavior::kNever && HasFocus())
    GetFocusManager()->ClearFocus();
}

bool View::IsFocusable() const {
  return focus_behavior_ == FocusBehavior::kAlways && enabled_ && IsDrawn();
}

// Wider than IsFocusable(): it accepts every behavior except kNever, where the other demands
// kAlways.
bool View::IsAccessibilityFocusable() const {
  return focus_behavior_ != FocusBehavior::kNever && enabled_ && IsDrawn();
}

// Uses the wider accessibility test, and silently does nothing without a focus manager or when the
// view is disabled or not drawn.
void View::RequestFocus() {
  FocusManager* manager = GetFocusManager();
  if (manager && IsAccessibilityFocusable())
    manager->SetFocusedView(this);
}

bool View::HasFocus() const {
  FocusManager* manager = GetFocusManager();
  return manager && manager->GetFocusedView() == this;
}

// Only the root's pointer counts, so a detached subtree no longer sees the manager of the tree it
// left.
FocusManager* View::GetFocusManager() const {
  return GetRoot()->focus_manager_;
}

Widget* View::GetWidget() const {
  return GetRoot()->widget_;
}

const View* View::GetRoot() const {
  const View* v = this;
  while (v->parent_)
    v = v->parent_;
  return v;
}

View* View::GetRoot() {
  View* v = this;
  while (v->parent_)
    v = v->parent_;
  return v;
}

bool View::OnKeyPressed(const UiKeyEvent& event) {
  return false;
}

bool View::OnKeyReleased(const UiKeyEvent& event) {
  return false;
}

bool View::OnMousePressed(const UiMouseEvent& event) {
  return false;
}

void View::OnMouseReleased(const UiMouseEvent& event) {}

void View::OnGestureEvent(UiGestureEvent* event) {}

bool View::SkipDefaultKeyEventProcessing(const UiKeyEvent& event) {
  return false;
}

// Later children are asked first, so of two overlapping siblings the last one gets the point. With
// a child at (10,5), the point (30,20) is tested as (20,15). Once a child is hit, its siblings are
// not tried. Disabled views are returned as well, so callers have to check for them.
View* View::GetEventHandlerForPoint(const Point& point) {
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    View* child = *it;
    if (!child->GetVisible())
      continue;
    Point in_child(point.x() - child->x(), point.y() - child->y());
    if (child->HitTestPoint(in_child))
      return child->GetEventHandlerForPoint(in_child);
  }
  return this;
}

bool View::HitTestPoint(const Point& point) const {
  return GetLocalBounds().Contains(point);
}

// The accelerator is stored even when there is no focus manager; RegisterAcceleratorsIn()
// registers it when the view joins a tree that has one.
void View::AddAccelerator(const Accelerator& accelerator) {
  if (std::find(accelerators_.begin(), accelerators_.end(), accelerator) ==
      accelerators_.end()) {
    accelerators_.push_back(accelerator);
  }
  if (FocusManager* manager = GetFocusManager()) {
    manager->RegisterAccelerator(
        accelerator, FocusManager::AcceleratorPriority::kNormal, this);
  }
}

void View::RemoveAccelerator(const Accelerator& accelerator) {
  auto it = std::find(accelerators_.begin(), accelerators_.end(), accelerator);
  if (it == accelerators_.end())
    return;
  accelerators_.erase(it);
  if (FocusManager* manager = GetFocusManager())
    manager->UnregisterAccelerator(accelerator, this);
}

void View::ResetAccelerators() {
  if (FocusManager* manager = GetFocusManager())
    manager->UnregisterAccelerators(this);
  accelerators_.clear();
}

bool View::AcceleratorPressed(const Accelerator& accelerator) {
  return false;
}

bool View::CanHandleAccelerators() const {
  return enabled_ && IsDrawn();
}

// The focusable state reflects the configured behavior alone, so a disabled or hidden view can
// still report it beside its disabled or invisible state.
void View::GetAccessibleNodeData(AxNodeData* node_data) const {
  node_data->role = accessible_role_;
  node_data->name = accessible_name_;
  if (focus_behavior_ != FocusBehavior::kNever)
    node_data->AddState(kAxStateFocusable);
  if (HasFocus())
    node_data->AddState(kAxStateFocused);
  if (!IsDrawn())
    node_data->AddState(kAxStateInvisible);
  if (!enabled_)
    node_data->AddState(kAxStateDisabled);
}

void View::SetAccessibleName(std::u16string name) {
  if (name == accessible_name_)
    return;
  accessible_name_ = std::move(name);
  NotifyAccessibilityEvent(AxEvent::kNameChanged);
}

void View::NotifyAccessibilityEvent(AxEvent event) {
  if (ViewsDelegate* delegate = ViewsDelegate::GetInstance())
    delegate->NotifyAccessibilityEvent(this, event);
}

// static
void View::ConvertPointToTarget(const View* source,
                                const View* target,
                                Point* point) {
  *point = target->ConvertPointFromRoot(source->ConvertPointToRoot(*point));
}

// Adds the offsets of this view and its ancestors but not the root's own position. For a view at
// (5,5) in a panel at (10,20) directly below the root, (1,1) becomes (16,26).
Point View::ConvertPointToRoot(const Point& point) const {
  Point result = point;
  for (const View* v = this; v->parent_; v = v->parent_)
    result.Offset(v->x(), v->y());
  return result;
}

// Subtracts the same offsets, so (16,26) in that example becomes (1,1) again.
Point View::ConvertPointFromRoot(const Point& point) const {
  Point result = point;
  for (const View* v = this; v->parent_; v = v->parent_)
    result.Offset(-v->x(), -v->y());
  return result;
}

Rect View::GetBoundsInRoot() const {
  return Rect(ConvertPointToRoot(Point()), size());
}

void View::AddObserver(ViewObserver* observer) {
  observers_.AddObserver(observer);
}

void View::RemoveObserver(ViewObserver* observer) {
  observers_.RemoveObserver(observer);
}

bool View::HasObserver(const ViewObserver* observer) const {
  return observers_.HasObserver(observer);
}

void View::OnBoundsChanged(const Rect& previous_bounds) {}

// An override must call this version, or neither the accessibility event nor the observers' notice
// goes out.
void View::OnFocus() {
  NotifyAccessibilityEvent(AxEvent::kFocus);
  for (ViewObserver& observer : observers_)
    observer.OnViewFocused(this);
}

void View::OnBlur() {
  for (ViewObserver& observer : observers_)
    observer.OnViewBlurred(this);
}

void View::OnEnabledChanged() {}

void View::VisibilityChanged(View* starting_from, bool is_visible) {}

void View::ViewHierarchyChanged(View* parent, View* child, bool is_add) {}

void View::AddedToFocusManager() {}

void View::RemovedFromFocusManager() {}

// Runs while the parent and child are linked, after the link is made on adding and before it is
// cut on removal. Every view receives the same pair, the two ends of the changed link.
void View::PropagateHierarchyChanged(View* parent, View* child, bool is_add) {
  // Tell the subtree that moved, then the ancestors above it.
  std::vector<View*> stack = {child};
  while (!stack.empty()) {
    View* v = stack.back();
    stack.pop_back();
    v->ViewHierarchyChanged(parent, child, is_add);
    for (View* c : v->children_)
      stack.push_back(c);
  }
  for (View* v = parent; v; v = v->parent_)
    v->ViewHierarchyChanged(parent, child, is_add);
}

// Each descendant gets the view whose flag changed and that flag's new value, which does not say
// whether the descendant itself is drawn; IsDrawn() tells that.
void View::PropagateVisibilityChanged(View* starting_from, bool is_visible) {
  VisibilityChanged(starting_from, is_visible);
  for (ViewObserver& observer : observers_)
    observer.OnViewVisibilityChanged(this, starting_from);
  for (View* child : children_)
    child->PropagateVisibilityChanged(starting_from, is_visible);
}

// Covers the whole subtree, and AddedToFocusManager() is called even on views without
// accelerators.
void View::RegisterAcceleratorsIn(FocusManager* manager) {
  for (const Accelerator& accelerator : accelerators_) {
    manager->RegisterAccelerator(
        accelerator, FocusManager::AcceleratorPriority::kNormal, this);
  }
  AddedToFocusManager();
  for (View* child : children_)
    child->RegisterAcceleratorsIn(manager);
}

// Undoes the registration for the whole subtree but leaves each view's own accelerator list alone,
// so the views can register again in another tree.
void View::UnregisterAcceleratorsIn(FocusManager* manager) {
  manager->UnregisterAccelerators(this);
  RemovedFromFocusManager();
  for (View* child : children_)
    child->UnregisterAcceleratorsIn(manager);
}

}  // namespace engine
