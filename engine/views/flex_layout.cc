// Working out and applying flex layouts.
#include "engine/views/flex_layout.h"

#include <algorithm>
#include <set>
#include <vector>

#include "engine/views/layout_share.h"
#include "engine/views/view.h"

namespace engine {
namespace {

struct Item {
  View* view;
  int minimum;
  int preferred;
  bool unbounded;
  int order;
  int weight;
  int length;
  int cross_preferred;
};

}  // namespace

FlexSpecification FlexSpecification::WithOrder(int order) const {
  FlexSpecification copy = *this;
  copy.order_ = order;
  return copy;
}

FlexSpecification FlexSpecification::WithWeight(int weight) const {
  FlexSpecification copy = *this;
  copy.weight_ = std::max(0, weight);
  return copy;
}

FlexLayout::FlexLayout() = default;
FlexLayout::~FlexLayout() = default;

FlexLayout& FlexLayout::SetOrientation(LayoutOrientation orientation) {
  orientation_ = orientation;
  return *this;
}

FlexLayout& FlexLayout::SetMainAxisAlignment(LayoutAlignment alignment) {
  main_axis_alignment_ = alignment;
  return *this;
}

FlexLayout& FlexLayout::SetCrossAxisAlignment(CrossAxisAlignment alignment) {
  cross_axis_alignment_ = alignment;
  return *this;
}

FlexLayout& FlexLayout::SetInteriorMargin(const Insets& margin) {
  interior_margin_ = margin;
  return *this;
}

FlexLayout& FlexLayout::SetBetweenChildSpacing(int spacing) {
  between_child_spacing_ = std::max(0, spacing);
  return *this;
}

void FlexLayout::SetFlexForView(const View* view,
                                const FlexSpecification& flex) {
  flex_.insert_or_assign(view, flex);
}

void FlexLayout::ClearFlexForView(const View* view) {
  flex_.erase(view);
}

void FlexLayout::ViewRemoved(View* host, View* view) {
  flex_.erase(view);
}

const FlexSpecification* FlexLayout::GetFlex(const View* view) const {
  auto it = flex_.find(view);
  return it == flex_.end() ? nullptr : &it->second;
}

ProposedLayout FlexLayout::CalculateProposedLayout(
    const View* host,
    const SizeBounds& bounds) const {
  const bool horizontal = orientation_ == LayoutOrientation::kHorizontal;
  auto main_of = [horizontal](const Size& size) {
    return horizontal ? size.width() : size.height();
  };
  auto cross_of = [horizontal](const Size& size) {
    return horizontal ? size.height() : size.width();
  };
  const int margin_main =
      horizontal ? interior_margin_.width() : interior_margin_.height();
  const int margin_cross =
      horizontal ? interior_margin_.height() : interior_margin_.width();
  const std::optional<int>& main_bound =
      horizontal ? bounds.width() : bounds.height();
  const std::optional<int>& cross_bound =
      horizontal ? bounds.height() : bounds.width();

  std::vector<Item> items;
  for (View* child : host->children()) {
    if (!child->GetVisible())
      continue;
    Size preferred = child->GetPreferredSize();
    Item item{child, main_of(preferred), main_of(preferred), false, 1,
              0,     main_of(preferred), cross_of(preferred)};
    if (const FlexSpecification* flex = GetFlex(child)) {
      if (flex->minimum() == MinimumFlexSizeRule::kScaleToZero)
        item.minimum = 0;
      else if (flex->minimum() == MinimumFlexSizeRule::kScaleToMinimum)
        item.minimum =
            std::min(item.preferred, main_of(child->GetMinimumSize()));
      item.unbounded = flex->maximum() == MaximumFlexSizeRule::kUnbounded;
      item.order = flex->order();
      item.weight = flex->weight();
    }
    items.push_back(item);
  }

  int spacing = items.empty() ? 0
                              : between_child_spacing_ *
                                    static_cast<int>(items.size() - 1);
  int total = spacing;
  for (const Item& item : items)
    total += item.preferred;

  int leftover = 0;
  if (main_bound) {
    int available = std::max(0, *main_bound - margin_main);
    if (total > available) {
      // Shrink, highest order first.
      int missing = total - available;
      std::set<int, std::greater<int>> orders;
      for (const Item& item : items)
        orders.insert(item.order);
      for (int order : orders) {
        if (missing <= 0)
          break;
        std::vector<int> room(items.size(), 0);
        int group_room = 0;
        for (size_t i = 0; i < items.size(); ++i) {
          if (items[i].order == order) {
            room[i] = items[i].length - items[i].minimum;
            group_room += room[i];
          }
        }
        std::vector<int> cuts =
            ShareInProportion(std::min(missing, group_room), room);
        for (size_t i = 0; i < items.size(); ++i) {
          items[i].length -= cuts[i];
          missing -= cuts[i];
        }
      }
    } else {
      int surplus = available - total;
      std::vector<int> weights;
      for (const Item& item : items)
        weights.push_back(item.unbounded ? item.weight : 0);
      std::vector<int> shares = ShareInProportion(surplus, weights);
      for (size_t i = 0; i < items.size(); ++i) {
        items[i].length += shares[i];
        surplus -= shares[i];
      }
      leftover = surplus;
    }
  }

  int offset = 0;
  if (main_axis_alignment_ == LayoutAlignment::kCenter)
    offset = leftover / 2;
  else if (main_axis_alignment_ == LayoutAlignment::kEnd)
    offset = leftover;

  int cross_available = 0;
  for (const Item& item : items)
    cross_available = std::max(cross_available, item.cross_preferred);
  if (cross_bound)
    cross_available = std::max(0, *cross_bound - margin_cross);

  ProposedLayout layout;
  int position =
      (horizontal ? interior_margin_.left() : interior_margin_.top()) + offset;
  bool first = true;
  for (const Item& item : items) {
    ChildLayout child{item.view, item.length > 0, Rect()};
    if (child.visible) {
      if (!first)
        position += between_child_spacing_;
      first = false;
      int cross_length = cross_available;
      int cross_position =
          horizontal ? interior_margin_.top() : interior_margin_.left();
      if (cross_axis_alignment_ != CrossAxisAlignment::kStretch) {
        cross_length = std::min(cross_available, item.cross_preferred);
        int room = cross_available - cross_length;
        if (cross_axis_alignment_ == CrossAxisAlignment::kCenter)
          cross_position += room / 2;
        else if (cross_axis_alignment_ == CrossAxisAlignment::kEnd)
          cross_position += room;
      }
      child.bounds =
          horizontal
              ? Rect(position, cross_position, item.length, cross_length)
              : Rect(cross_position, position, cross_length, item.length);
      position += item.length;
    }
    layout.child_layouts.push_back(child);
  }
  int host_main =
      position - offset +
      (horizontal ? interior_margin_.right() : interior_margin_.bottom()) +
      leftover;
  if (!main_bound)
    host_main = position + (horizontal ? interior_margin_.right()
                                       : interior_margin_.bottom());
  int host_cross = cross_available + margin_cross;
  layout.host_size =
      horizontal ? Size(host_main, host_cross) : Size(host_cross, host_main);
  return layout;
}

void FlexLayout::Layout(View* host) {
  Rect contents = host->GetContentsBounds();
  ProposedLayout layout =
      CalculateProposedLayout(host, SizeBounds(contents.size()));
  for (const ChildLayout& child : layout.child_layouts) {
    if (!child.visible) {
      child.child_view->SetBoundsRect(Rect());
      continue;
    }
    Rect bounds = child.bounds;
    bounds.Offset(contents.x(), contents.y());
    child.child_view->SetBoundsRect(bounds);
  }
}

Size FlexLayout::GetPreferredSize(const View* host) const {
  Size size = CalculateProposedLayout(host, SizeBounds()).host_size;
  const Insets& insets = host->GetInsets();
  return Size(size.width() + insets.width(), size.height() + insets.height());
}

Size FlexLayout::GetMinimumSize(const View* host) const {
  SizeBounds zero = orientation_ == LayoutOrientation::kHorizontal
                        ? SizeBounds(0, std::nullopt)
                        : SizeBounds(std::nullopt, 0);
  Size size = CalculateProposedLayout(host, zero).host_size;
  const Insets& insets = host->GetInsets();
  return Size(size.width() + insets.width(), size.height() + insets.height());
}

}  // namespace engine
