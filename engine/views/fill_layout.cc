// Filling the host with each child.
#include "engine/views/fill_layout.h"

#include <algorithm>

#include "engine/views/view.h"

namespace engine {

void FillLayout::Layout(View* host) {
  Rect contents = host->GetContentsBounds();
  for (View* child : host->children()) {
    if (child->GetVisible())
      child->SetBoundsRect(contents);
  }
}

Size FillLayout::GetPreferredSize(const View* host) const {
  int width = 0;
  int height = 0;
  for (const View* child : host->children()) {
    if (!child->GetVisible())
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
  for (const View* child : host->children()) {
    if (child->GetVisible())
      height = std::max(height, child->GetHeightForWidth(inner_width));
  }
  return height + insets.height();
}

}  // namespace engine
