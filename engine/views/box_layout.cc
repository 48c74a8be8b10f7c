// Placing children in a row or column with flex weights.
#include "engine/views/box_layout.h"

#include <algorithm>
#include <vector>

#include "engine/views/layout_share.h"
#include "engine/views/view.h"

namespace engine {
namespace {

// Lays visible children out one after another along the main axis and sizes them across it. Layout
// starts from preferred lengths, compares their sum plus spacing with the room, and then either
// spreads the difference over children with flex weight or, if none has any, shifts the whole run
// by the alignment. GetPreferredSize adds up the same lengths and spacing without flex. Weights
// live in flex_, keyed by view pointer.
int Main(LayoutOrientation orientation, const Size& size) {
  return orientation == LayoutOrientation::kHorizontal ? size.width()
                                                       : size.height();
}

int Cross(LayoutOrientation orientation, const Size& size) {
  return orientation == LayoutOrientation::kHorizontal ? size.height()
                                                       : size.width();
}

}  // namespace

BoxLayout::BoxLayout(LayoutOrientation orientation,
                     const Insets& inside_border_insets,
                     int between_child_spacing)
    : orientation_(orientation),
      inside_border_insets_(inside_border_insets),
      between_child_spacing_(between_child_spacing) {}

BoxLayout::~BoxLayout() = default;

// A negative weight is stored as 0. A stored 0 is not the same as no entry, which falls back to
// default_flex_.
void BoxLayout::SetFlexForView(const View* view, int flex) {
  flex_[view] = std::max(0, flex);
}

void BoxLayout::ClearFlexForView(const View* view) {
  flex_.erase(view);
}

int BoxLayout::GetFlexForView(const View* view) const {
  auto it = flex_.find(view);
  return it == flex_.end() ? default_flex_ : it->second;
}

// The key is a bare pointer, so a kept entry could give its weight to a later view at the same
// address.
void BoxLayout::ViewRemoved(View* host, View* view) {
  flex_.erase(view);
}

void BoxLayout::Layout(View* host) {
  Rect contents = host->GetContentsBounds();
  contents.Inset(inside_border_insets_);
  std::vector<View*> children;
  for (View* child : host->children()) {
    if (child->GetVisible())
      children.push_back(child);
  }
  // Also keeps children.size() - 1 below from wrapping round on an empty list.
  if (children.empty())
    return;

  const bool horizontal = orientation_ == LayoutOrientation::kHorizontal;
  const int main_available = horizontal ? contents.width() : contents.height();
  const int cross_available = horizontal ? contents.height() : contents.width();

  std::vector<int> lengths;
  std::vector<int> weights;
  int total = between_child_spacing_ * static_cast<int>(children.size() - 1);
  for (View* child : children) {
    lengths.push_back(Main(orientation_, child->GetPreferredSize()));
    weights.push_back(GetFlexForView(child));
    total += lengths.back();
  }
  // Three children of 50 with spacing 10 total 170; in 200 that leaves 30 free, in 150 it leaves
  // -20.
  int free = main_available - total;
  bool any_flex = std::any_of(weights.begin(), weights.end(),
                              [](int weight) { return weight > 0; });
  int offset = 0;
  if (any_flex && free > 0) {
    std::vector<int> shares = ShareInProportion(free, weights);
    for (size_t i = 0; i < lengths.size(); ++i)
      lengths[i] += shares[i];
  } else if (any_flex && free < 0) {
    // Shrink the flexible children; one that reaches 0 passes the rest of its
    // share on to the others.
    int missing = -free;
    // Lengths 10 and 50 with equal weights and 40 missing: the shares are 20 and 20, but the first
    // child can give only 10, so 10 stays missing. The next pass takes it from the second, leaving
    // 0 and 20.
    while (missing > 0) {
      std::vector<int> live = weights;
      for (size_t i = 0; i < live.size(); ++i) {
        if (lengths[i] == 0)
          live[i] = 0;
      }
      if (std::none_of(live.begin(), live.end(),
                       [](int weight) { return weight > 0; })) {
        // The flexible children are all at 0; the others keep their preferred lengths and the run
        // goes past the end.
        break;
      }
      std::vector<int> shares = ShareInProportion(missing, live);
      for (size_t i = 0; i < lengths.size(); ++i) {
        int cut = std::min(shares[i], lengths[i]);
        lengths[i] -= cut;
        missing -= cut;
      }
    }
  } else if (free > 0) {
    // Reached only without flex. An overflowing run keeps offset 0, so it spills at the far edge
    // alone.
    if (main_axis_alignment_ == LayoutAlignment::kCenter)
      offset = free / 2;
    else if (main_axis_alignment_ == LayoutAlignment::kEnd)
      offset = free;
  }

  int position = (horizontal ? contents.x() : contents.y()) + offset;
  for (size_t i = 0; i < children.size(); ++i) {
    View* child = children[i];
    int cross_length = cross_available;
    int cross_position = horizontal ? contents.y() : contents.x();
    if (cross_axis_alignment_ != CrossAxisAlignment::kStretch) {
      cross_length = std::min(cross_available,
                              Cross(orientation_, child->GetPreferredSize()));
      // With 40 available and 25 preferred, room is 15 and centring adds 15 / 2 = 7.
      int room = cross_available - cross_length;
      if (cross_axis_alignment_ == CrossAxisAlignment::kCenter)
        cross_position += room / 2;
      else if (cross_axis_alignment_ == CrossAxisAlignment::kEnd)
        cross_position += room;
    }
    if (horizontal) {
      child->SetBounds(position, cross_position, lengths[i], cross_length);
    } else {
      child->SetBounds(cross_position, position, cross_length, lengths[i]);
    }
    position += lengths[i] + between_child_spacing_;
  }
}

Size BoxLayout::GetPreferredSize(const View* host) const {
  int main = 0;
  // A floor for the children's cross size; the insets are added on top of it.
  int cross = minimum_cross_axis_size_;
  int count = 0;
  for (const View* child : host->children()) {
    if (!child->GetVisible())
      continue;
    Size preferred = child->GetPreferredSize();
    main += Main(orientation_, preferred);
    cross = std::max(cross, Cross(orientation_, preferred));
    ++count;
  }
  // With no visible child, count - 1 would subtract a spacing.
  if (count > 1)
    main += between_child_spacing_ * (count - 1);
  int width = orientation_ == LayoutOrientation::kHorizontal ? main : cross;
  int height = orientation_ == LayoutOrientation::kHorizontal ? cross : main;
  const Insets& insets = host->GetInsets();
  return Size(width + insets.width() + inside_border_insets_.width(),
              height + insets.height() + inside_border_insets_.height());
}

}  // namespace engine
