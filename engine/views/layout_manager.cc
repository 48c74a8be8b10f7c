// Default answers of layout managers and the text of a proposed layout.
#include "engine/views/layout_manager.h"

#include "engine/views/view.h"

namespace engine {

// Gives lookup and text for a proposed layout, and fallbacks for managers that override only the
// pure virtual methods. Both fallbacks go through the virtual GetPreferredSize, so the default
// minimum equals the preferred size and the default height ignores the width passed in.
const ChildLayout* ProposedLayout::GetLayoutFor(const View* child) const {
  for (const ChildLayout& layout : child_layouts) {
    // The result points into child_layouts, so changing that vector can invalidate it.
    if (layout.child_view == child)
      return &layout;
  }
  return nullptr;
}

std::string ProposedLayout::ToString() const {
  std::string text = "host " + host_size.ToString() + ":";
  for (const ChildLayout& layout : child_layouts) {
    text += " [";
    text += layout.visible ? layout.bounds.ToString() : "hidden";
    text += "]";
  }
  return text;
}

Size LayoutManager::GetMinimumSize(const View* host) const {
  return GetPreferredSize(host);
}

int LayoutManager::GetPreferredHeightForWidth(const View* host,
                                              int width) const {
  return GetPreferredSize(host).height();
}

}  // namespace engine
