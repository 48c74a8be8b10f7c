// Filling the host with each child.
#include "engine/views/fill_layout.h"

#include <algorithm>

#include "engine/views/view.h"

namespace engine {

void FillLayout::Layout(View* host) {
  Rect contents = host->GetContentsBounds();
  // Moving a child may run its observers, which may change the children:
  // the walk goes over a copy and skips those that left (compared, never
  // dereferenced, until found again).
  const View::Views children = host->children();
  for (View* child : children) {
    if (host->GetIndexOf(child) && child->GetVisible())
      child->SetBoundsRect(contents);
  }
}

Size FillLayout::GetPreferredSize(const View* host) const {
  int width = 0;
  int height = 0;
  // A child's preferred size may come from script (as in Layout).
  const View::Views children = host->children();
  for (const View* child : children) {
    if (!host->GetIndexOf(child) || !child->GetVisible())
      continue;
    Size preferred = child->GetPreferredSize();
    width = std::max(width, preferred.width());
    height = std::max(height, preferred.height());
  }
  const Insets& insets = host->GetInsets();
  return Size(width + insets.width(), height + insets.height());
}

int FillLayout::GetPreferredHeightForWidth(const View* host, int width) const {
  const Insets& insets = host->GetInsets();
  int inner_width = std::max(0, width - insets.width());
  int height = 0;
  const View::Views children = host->children();
  for (const View* child : children) {
    if (host->GetIndexOf(child) && child->GetVisible())
      height = std::max(height, child->GetHeightForWidth(inner_width));
  }
  return height + insets.height();
}

}  // namespace engine
