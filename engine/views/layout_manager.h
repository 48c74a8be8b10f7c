// LayoutManager: places a host view's children and answers the host's
// preferred size. Owned by its host (View::SetLayoutManager); UI thread.
#ifndef ENGINE_VIEWS_LAYOUT_MANAGER_H_
#define ENGINE_VIEWS_LAYOUT_MANAGER_H_

#include <optional>
#include <string>
#include <vector>

#include "engine/geometry/rect.h"
#include "engine/geometry/size.h"

namespace engine {

class View;

// Sizes a layout may take: an unset dimension is unbounded.
class SizeBounds {
 public:
  SizeBounds() = default;
  SizeBounds(std::optional<int> width, std::optional<int> height)
      : width_(width), height_(height) {}
  explicit SizeBounds(const Size& size)
      : width_(size.width()), height_(size.height()) {}

  const std::optional<int>& width() const { return width_; }
  const std::optional<int>& height() const { return height_; }

  friend bool operator==(const SizeBounds&, const SizeBounds&) = default;

 private:
  std::optional<int> width_;
  std::optional<int> height_;
};

// A layout worked out without being applied: the host's size and where each
// child goes.
struct ChildLayout {
  View* child_view = nullptr;
  // False for a child the layout hides (shrunk to nothing).
  bool visible = false;
  Rect bounds;

  friend bool operator==(const ChildLayout&, const ChildLayout&) = default;
};

struct ProposedLayout {
  Size host_size;
  std::vector<ChildLayout> child_layouts;

  // The child's entry, or null.
  const ChildLayout* GetLayoutFor(const View* child) const;
  std::string ToString() const;

  friend bool operator==(const ProposedLayout&,
                         const ProposedLayout&) = default;
};

class LayoutManager {
 public:
  LayoutManager() = default;
  LayoutManager(const LayoutManager&) = delete;
  LayoutManager& operator=(const LayoutManager&) = delete;
  virtual ~LayoutManager() = default;

  // The host took this manager.
  virtual void Installed(View* host) {}
  virtual void Layout(View* host) = 0;
  virtual Size GetPreferredSize(const View* host) const = 0;
  virtual Size GetMinimumSize(const View* host) const;
  virtual int GetPreferredHeightForWidth(const View* host, int width) const;
  // Cached answers are stale (a child's preferred size changed).
  virtual void InvalidateLayout() {}
  virtual void ViewAdded(View* host, View* view) {}
  virtual void ViewRemoved(View* host, View* view) {}
  // A child's visibility changed.
  virtual void ViewVisibilitySet(View* host, View* view, bool visible) {}
};

}  // namespace engine

#endif  // ENGINE_VIEWS_LAYOUT_MANAGER_H_
