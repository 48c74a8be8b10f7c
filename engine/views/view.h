// View: a rectangle in a tree of views, the toolkit's unit of layout, focus,
// input and accessibility. Headless: a view keeps state (bounds, visibility,
// enabled, focus behaviour, accelerators) and paints nothing.
//
// Ownership: a parent owns its children (AddChildView takes a unique_ptr);
// the root is owned by whoever made it (the widget for a widget's root view).
// A view marked owned by its client (set_owned_by_client) belongs to whoever
// made it wherever it hangs: a parent never deletes it, it only lets it go
// (when the parent is deleted or clears its children).
// Threading: the UI thread only.
#ifndef ENGINE_VIEWS_VIEW_H_
#define ENGINE_VIEWS_VIEW_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/observer_list.h"
#include "engine/geometry/insets.h"
#include "engine/geometry/point.h"
#include "engine/geometry/rect.h"
#include "engine/geometry/size.h"
#include "engine/views/accelerator.h"
#include "engine/views/accessibility.h"

namespace engine {

class FocusManager;
class LayoutManager;
class UiGestureEvent;
class UiKeyEvent;
class UiMouseEvent;
class ViewObserver;
class Widget;

class View : public AcceleratorTarget {
 public:
  using Views = std::vector<View*>;

  enum class FocusBehavior {
    kNever,
    // Focusable by keyboard traversal and by request.
    kAlways,
    // Focusable only when assistive technology asks (never by Tab).
    kAccessibleOnly,
  };

  View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;
  // Destroys the children first; observers hear OnViewIsDeleting.
  ~View() override;

  // The class name, for trees that tests and logs print.
  virtual const char* GetClassName() const;

  // Tree. Adding a view that already has a parent moves it.
  template <typename T>
  T* AddChildView(std::unique_ptr<T> view) {
    T* raw = view.get();
    AddChildViewAtImpl(std::unique_ptr<View>(std::move(view)),
                       children_.size());
    return raw;
  }
  template <typename T>
  T* AddChildViewAt(std::unique_ptr<T> view, size_t index) {
    T* raw = view.get();
    AddChildViewAtImpl(std::unique_ptr<View>(std::move(view)), index);
    return raw;
  }
  // Adds a view owned by its client; the tree never deletes it.
  void AddChildViewAt(View* view, size_t index);
  // Gives the child back to the caller; null when |view| is not a child (or
  // stopped being one while its removal was being announced). A view owned
  // by its client is released from the result, never deleted through it
  // (RemoveChildView does that).
  std::unique_ptr<View> RemoveChildViewT(View* view);
  // Takes |view| out of the children: a view owned by its client is let go,
  // any other is deleted. Nothing happens when it is not a child.
  void RemoveChildView(View* view);
  // Removes every child as RemoveChildView does.
  void RemoveAllChildViews();
  // Moves a child to |index| (clamped to the last place).
  void ReorderChildView(View* view, size_t index);
  const Views& children() const { return children_; }
  View* parent() const { return parent_; }
  // Whether |view| is this view or a descendant of it.
  bool Contains(const View* view) const;
  std::optional<size_t> GetIndexOf(const View* view) const;

  // Geometry, in the parent's coordinates.
  void SetBounds(int x, int y, int width, int height);
  void SetBoundsRect(const Rect& bounds);
  void SetSize(const Size& size);
  void SetPosition(const Point& position);
  const Rect& bounds() const { return bounds_; }
  int x() const { return bounds_.x(); }
  int y() const { return bounds_.y(); }
  int width() const { return bounds_.width(); }
  int height() const { return bounds_.height(); }
  const Size& size() const { return bounds_.size(); }
  // 0,0 and the view's size.
  Rect GetLocalBounds() const;
  // The local bounds less the insets (a border's or a layout's padding).
  Rect GetContentsBounds() const;
  void SetInsets(const Insets& insets);
  const Insets& GetInsets() const { return insets_; }

  // Sizes. The preferred size is the fixed one when set, else the layout
  // manager's answer, else CalculatePreferredSize.
  Size GetPreferredSize() const;
  void SetPreferredSize(std::optional<Size> size);
  virtual Size GetMinimumSize() const;
  // 0 by 0 means unbounded.
  virtual Size GetMaximumSize() const;
  virtual int GetHeightForWidth(int width) const;

  // Layout. Layout() runs the layout manager (if any); a view without one
  // leaves its children where they are.
  LayoutManager* SetLayoutManagerImpl(std::unique_ptr<LayoutManager> manager);
  template <typename T>
  T* SetLayoutManager(std::unique_ptr<T> manager) {
    T* raw = manager.get();
    SetLayoutManagerImpl(std::move(manager));
    return raw;
  }
  LayoutManager* GetLayoutManager() const { return layout_manager_.get(); }
  virtual void Layout();
  // Marks this view and its ancestors as needing layout; the widget lays out
  // on its next size change or when asked (tests call Layout directly).
  void InvalidateLayout();
  bool needs_layout() const { return needs_layout_; }

  // Visibility and enabled state.
  void SetVisible(bool visible);
  bool GetVisible() const { return visible_; }
  // Visible, and so is every ancestor.
  bool IsDrawn() const;
  void SetEnabled(bool enabled);
  bool GetEnabled() const { return enabled_; }

  // Whether the view's maker keeps it: parents then never delete it.
  void set_owned_by_client() { owned_by_client_ = true; }
  bool owned_by_client() const { return owned_by_client_; }

  // A solid background (ARGB); none by default.
  void SetBackgroundColor(std::optional<uint32_t> color) {
    background_color_ = color;
  }
  const std::optional<uint32_t>& background_color() const {
    return background_color_;
  }

  // The clip path: a rectangle at the origin with rounded corners; none
  // (nothing clipped) by default.
  struct RoundedClip {
    Size size;
    int corner_radius = 0;
    friend bool operator==(const RoundedClip&, const RoundedClip&) = default;
  };
  void SetClipPath(std::optional<RoundedClip> clip) { clip_path_ = clip; }
  const std::optional<RoundedClip>& clip_path() const { return clip_path_; }

  // Ids and groups (0 and -1 mean none).
  void SetID(int id) { id_ = id; }
  int GetID() const { return id_; }
  void SetGroup(int group) { group_ = group; }
  int GetGroup() const { return group_; }
  // This view or the first descendant in tree order with |id|.
  View* GetViewByID(int id);

  // Focus.
  void SetFocusBehavior(FocusBehavior behavior);
  FocusBehavior GetFocusBehavior() const { return focus_behavior_; }
  // Can take focus by keyboard traversal now: focus behaviour kAlways, drawn
  // and enabled.
  bool IsFocusable() const;
  // Can take focus for assistive technology: kAlways or kAccessibleOnly,
  // drawn and enabled.
  bool IsAccessibilityFocusable() const;
  // Asks the focus manager of this tree to focus the view; does nothing when
  // the view cannot take focus or the tree has no focus manager.
  void RequestFocus();
  bool HasFocus() const;
  // The focus manager of the tree the view is in, or null.
  FocusManager* GetFocusManager() const;
  // The widget whose root view this tree hangs from, or null.
  Widget* GetWidget() const;
  // The top of the tree.
  const View* GetRoot() const;
  View* GetRoot();

  // Input. Each returns whether the view handled the event.
  virtual bool OnKeyPressed(const UiKeyEvent& event);
  virtual bool OnKeyReleased(const UiKeyEvent& event);
  virtual bool OnMousePressed(const UiMouseEvent& event);
  virtual void OnMouseReleased(const UiMouseEvent& event);
  virtual void OnGestureEvent(UiGestureEvent* event);
  // Whether the focused view wants the key itself before the focus manager
  // treats it as traversal or an accelerator (a text field's Tab).
  virtual bool SkipDefaultKeyEventProcessing(const UiKeyEvent& event);
  // The deepest drawn descendant under |point| (this view's coordinates), or
  // this view.
  View* GetEventHandlerForPoint(const Point& point);
  // Whether the point (this view's coordinates) is inside the view.
  bool HitTestPoint(const Point& point) const;

  // Accelerators, registered with the focus manager while the view is in a
  // tree that has one.
  void AddAccelerator(const Accelerator& accelerator);
  void RemoveAccelerator(const Accelerator& accelerator);
  void ResetAccelerators();
  const std::vector<Accelerator>& accelerators() const { return accelerators_; }
  // AcceleratorTarget: a plain view takes none.
  bool AcceleratorPressed(const Accelerator& accelerator) override;
  // Enabled and drawn.
  bool CanHandleAccelerators() const override;

  // Accessibility.
  virtual void GetAccessibleNodeData(AxNodeData* node_data) const;
  void SetAccessibleName(std::u16string name);
  const std::u16string& GetAccessibleName() const { return accessible_name_; }
  void SetAccessibleRole(AxRole role) { accessible_role_ = role; }
  // Tells the views delegate (which records it) that |event| happened here.
  void NotifyAccessibilityEvent(AxEvent event);

  // Coordinates. Points go through the common ancestor; both views must be
  // in one tree.
  static void ConvertPointToTarget(const View* source,
                                   const View* target,
                                   Point* point);
  // Between this view and its root's coordinates.
  Point ConvertPointToRoot(const Point& point) const;
  Point ConvertPointFromRoot(const Point& point) const;
  // The view's bounds in its root's coordinates.
  Rect GetBoundsInRoot() const;

  void AddObserver(ViewObserver* observer);
  void RemoveObserver(ViewObserver* observer);
  bool HasObserver(const ViewObserver* observer) const;

 protected:
  // The size a view of this kind prefers without a layout manager: the union
  // of its children's bounds plus the insets, by default.
  virtual Size CalculatePreferredSize() const;
  // After the bounds changed.
  virtual void OnBoundsChanged(const Rect& previous_bounds);
  virtual void OnFocus();
  virtual void OnBlur();
  virtual void OnEnabledChanged();
  virtual void VisibilityChanged(View* starting_from, bool is_visible);
  // |child| joined (is_add) or is leaving this view's subtree.
  virtual void ViewHierarchyChanged(View* parent, View* child, bool is_add);
  // The view joined or left a tree with a focus manager.
  virtual void AddedToFocusManager();
  virtual void RemovedFromFocusManager();

 private:
  friend class FocusManager;
  friend class Widget;

  void AddChildViewAtImpl(std::unique_ptr<View> view, size_t index);
  void PropagateHierarchyChanged(View* parent, View* child, bool is_add);
  void PropagateVisibilityChanged(View* starting_from, bool is_visible);
  // Registers this subtree's accelerators with |manager| (or unregisters).
  void RegisterAcceleratorsIn(FocusManager* manager);
  void UnregisterAcceleratorsIn(FocusManager* manager);
  void set_focus_manager(FocusManager* manager) { focus_manager_ = manager; }
  void set_widget(Widget* widget) { widget_ = widget; }

  View* parent_ = nullptr;
  Views children_;
  Rect bounds_;
  Insets insets_;
  std::optional<Size> preferred_size_;
  std::unique_ptr<LayoutManager> layout_manager_;
  bool needs_layout_ = true;
  bool visible_ = true;
  bool enabled_ = true;
  bool owned_by_client_ = false;
  std::optional<uint32_t> background_color_;
  std::optional<RoundedClip> clip_path_;
  int id_ = 0;
  int group_ = -1;
  FocusBehavior focus_behavior_ = FocusBehavior::kNever;
  std::vector<Accelerator> accelerators_;
  std::u16string accessible_name_;
  AxRole accessible_role_ = AxRole::kNone;
  // Set on the root only: the focus manager and widget of the tree.
  FocusManager* focus_manager_ = nullptr;
  Widget* widget_ = nullptr;
  ObserverList<ViewObserver> observers_;
};

}  // namespace engine

#endif  // ENGINE_VIEWS_VIEW_H_
