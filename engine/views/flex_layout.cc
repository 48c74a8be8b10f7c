// Working out and applying flex layouts.
#include "engine/views/flex_layout.h"

#include <algorithm>
#include <set>
#include <vector>

#include "engine/views/layout_share.h"
#include "engine/views/view.h"

namespace engine {
namespace {

// Arranges a host's visible children in a row or column. CalculateProposedLayout does the work
// without moving a view: it gathers an Item per child, shrinks or grows the main-axis lengths to
// fit the bound, then places the children and adds up the host size. Layout applies that result,
// while GetPreferredSize runs the same calculation without bounds and GetMinimumSize runs it with
// a main-axis bound of 0. The setters store what the calculation reads and do not start a new
// layout themselves.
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

// Returns a changed copy and leaves this specification as it was, so calls can be chained on a
// temporary.
FlexSpecification FlexSpecification::WithOrder(int order) const {
  FlexSpecification copy = *this;
  copy.order_ = order;
  return copy;
}

FlexSpecification FlexSpecification::WithWeight(int weight) const {
  FlexSpecification copy = *this;
  // A negative weight becomes 0, which takes no part in sharing surplus space by weight.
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
  // Translates to the wider FlexAlignment, which also has kStretch. A value outside the enum
  // leaves the current alignment in place.
  switch (alignment) {
    case LayoutAlignment::kStart:
      return SetMainAxisAlignment(FlexAlignment::kStart);
    case LayoutAlignment::kCenter:
      return SetMainAxisAlignment(FlexAlignment::kCenter);
    case LayoutAlignment::kEnd:
      return SetMainAxisAlignment(FlexAlignment::kEnd);
  }
  return *this;
}

FlexLayout& FlexLayout::SetMainAxisAlignment(FlexAlignment alignment) {
  main_axis_alignment_ = alignment;
  return *this;
}

FlexLayout& FlexLayout::SetCrossAxisAlignment(CrossAxisAlignment alignment) {
  switch (alignment) {
    case CrossAxisAlignment::kStretch:
      return SetCrossAxisAlignment(FlexAlignment::kStretch);
    case CrossAxisAlignment::kStart:
      return SetCrossAxisAlignment(FlexAlignment::kStart);
    case CrossAxisAlignment::kCenter:
      return SetCrossAxisAlignment(FlexAlignment::kCenter);
    case CrossAxisAlignment::kEnd:
      return SetCrossAxisAlignment(FlexAlignment::kEnd);
  }
  return *this;
}

FlexLayout& FlexLayout::SetCrossAxisAlignment(FlexAlignment alignment) {
  cross_axis_alignment_ = alignment;
  return *this;
}

FlexLayout& FlexLayout::SetMinimumCrossAxisSize(int size) {
  minimum_cross_axis_size_ = std::max(0, size);
  return *this;
}

FlexLayout& FlexLayout::SetCollapseMargins(bool collapse) {
  collapse_margins_ = collapse;
  return *this;
}

FlexLayout& FlexLayout::SetIncludeHostInsetsInLayout(bool include) {
  include_host_insets_in_layout_ = include;
  return *this;
}

FlexLayout& FlexLayout::SetIgnoreDefaultMainAxisMargins(bool ignore) {
  ignore_default_main_axis_margins_ = ignore;
  return *this;
}

FlexLayout& FlexLayout::SetFlexAllocationOrder(FlexAllocationOrder order) {
  flex_allocation_order_ = order;
  return *this;
}

// When host insets are not included, Layout works inside the contents bounds, which already leave
// them out, so adding them here would count them twice.
Insets FlexLayout::GetEffectiveMargin(const View* host) const {
  if (!include_host_insets_in_layout_)
    return interior_margin_;
  const Insets& insets = host->GetInsets();
  const Insets& margin = interior_margin_;
  // Collapsing takes the larger value per side instead of the sum: an inset of 8 and a margin of
  // 12 give 12, not 20. It matters only when host insets are included.
  if (collapse_margins_) {
    return Insets(std::max(insets.top(), margin.top()),
                  std::max(insets.left(), margin.left()),
                  std::max(insets.bottom(), margin.bottom()),
                  std::max(insets.right(), margin.right()));
  }
  return Insets(insets.top() + margin.top(), insets.left() + margin.left(),
                insets.bottom() + margin.bottom(),
                insets.right() + margin.right());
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

// Entries are keyed by address, so one left behind could be picked up by a later view allocated at
// the same place.
void FlexLayout::ViewRemoved(View* host, View* view) {
  flex_.erase(view);
}

// The pointer leads into flex_, so it must not be kept across changes to that entry. Null means
// the child has no specification.
const FlexSpecification* FlexLayout::GetFlex(const View* view) const {
  auto it = flex_.find(view);
  return it == flex_.end() ? nullptr : &it->second;
}

ProposedLayout FlexLayout::CalculateProposedLayout(
    const View* host,
    const SizeBounds& bounds) const {
  // From here on sizes are handled as main (along the row or column) and cross, so one calculation
  // serves both orientations.
  const bool horizontal = orientation_ == LayoutOrientation::kHorizontal;
  auto main_of = [horizontal](const Size& size) {
    return horizontal ? size.width() : size.height();
  };
  auto cross_of = [horizontal](const Size& size) {
    return horizontal ? size.height() : size.width();
  };
  const Insets margin = GetEffectiveMargin(host);
  const int margin_main = horizontal ? margin.width() : margin.height();
  const int margin_cross = horizontal ? margin.height() : margin.width();
  const std::optional<int>& main_bound =
      horizontal ? bounds.width() : bounds.height();
  const std::optional<int>& cross_bound =
      horizontal ? bounds.height() : bounds.width();

  // Children's sizes may come from script that changes the children: the
  // walk goes over a copy and skips those that left meanwhile.
  std::vector<Item> items;
  const View::Views children = host->children();
  for (View* child : children) {
    if (!host->GetIndexOf(child) || !child->GetVisible())
      continue;
    Size preferred = child->GetPreferredSize();
    // Without a specification the minimum equals the preferred length and the weight is 0, so the
    // child neither shrinks nor takes surplus by weight.
    Item item{child, main_of(preferred), main_of(preferred), false, 1,
              0,     main_of(preferred), cross_of(preferred)};
    if (const FlexSpecification* flex = GetFlex(child)) {
      // Any other rule keeps the preferred length as the minimum. The cap at the preferred length
      // below keeps the shrinking room from going negative.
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

  // The empty case is split off because size() - 1 is unsigned and would wrap around.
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
      // Shrink, highest order first (lowest first in reverse).
      int missing = total - available;
      std::set<int, std::greater<int>> order_set;
      for (const Item& item : items)
        order_set.insert(item.order);
      std::vector<int> orders(order_set.begin(), order_set.end());
      if (flex_allocation_order_ == FlexAllocationOrder::kReverse)
        std::reverse(orders.begin(), orders.end());
      // Each order is used up before the next one gives anything. With 30 missing, a child of
      // order 2 with room 20 and one of order 1 with room 50, the first gives 20 and the second
      // 10. If every child reaches its minimum and space is still missing, the children run past
      // the bound.
      for (int order : orders) {
        if (missing <= 0)
          break;
        // Children of other orders keep a room of 0, so they are not cut in this round.
        std::vector<int> room(items.size(), 0);
        int group_room = 0;
        for (size_t i = 0; i < items.size(); ++i) {
          if (items[i].order == order) {
            room[i] = items[i].length - items[i].minimum;
            group_room += room[i];
          }
        }
        // The amount is capped at the group's room, so the group is never asked to go below its
        // minimums.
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
      // Only unbounded children take part, by weight: weights 1 and 3 split a surplus of 40 into
      // 10 and 30. The order plays no role in growing.
      for (const Item& item : items)
        weights.push_back(item.unbounded ? item.weight : 0);
      std::vector<int> shares = ShareInProportion(surplus, weights);
      for (size_t i = 0; i < items.size(); ++i) {
        items[i].length += shares[i];
        surplus -= shares[i];
      }
      // What the weights did not take is split evenly, but children of length 0 are left out so
      // they stay hidden.
      if (main_axis_alignment_ == FlexAlignment::kStretch && surplus > 0) {
        std::vector<int> even;
        for (const Item& item : items)
          even.push_back(item.length > 0 ? 1 : 0);
        shares = ShareInProportion(surplus, even);
        for (size_t i = 0; i < items.size(); ++i) {
          items[i].length += shares[i];
          surplus -= shares[i];
        }
      }
      // Space nobody took is what alignment can distribute; it stays 0 when shrinking or when
      // there is no bound.
      leftover = surplus;
    }
  }

  int offset = 0;
  if (main_axis_alignment_ == FlexAlignment::kCenter)
    offset = leftover / 2;
  else if (main_axis_alignment_ == FlexAlignment::kEnd)
    offset = leftover;

  // Without a cross bound, the largest preferred cross size or the set minimum applies, whichever
  // is greater. A given bound replaces both, even when it is smaller.
  int cross_available = minimum_cross_axis_size_;
  for (const Item& item : items)
    cross_available = std::max(cross_available, item.cross_preferred);
  if (cross_bound) {
    cross_available = std::max(0, *cross_bound - margin_cross);
  }

  ProposedLayout layout;
  int position = (horizontal ? margin.left() : margin.top()) + offset;
  bool first = true;
  for (const Item& item : items) {
    ChildLayout child{item.view, item.length > 0, Rect()};
    // A child of length 0 gets no position and no spacing, so the gaps fall only between children
    // that show.
    if (child.visible) {
      if (!first)
        position += between_child_spacing_;
      first = false;
      int cross_length = cross_available;
      int cross_position = horizontal ? margin.top() : margin.left();
      if (cross_axis_alignment_ != FlexAlignment::kStretch) {
        // An unstretched child keeps its preferred cross size, cut to what is available. With 50
        // available and 20 preferred, the room is 30: centring moves it by 15, end alignment by
        // 30.
        cross_length = std::min(cross_available, item.cross_preferred);
        int room = cross_available - cross_length;
        if (cross_axis_alignment_ == FlexAlignment::kCenter)
          cross_position += room / 2;
        else if (cross_axis_alignment_ == FlexAlignment::kEnd)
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
  // The offset is part of leftover, so it is taken out before leftover is added. With a bound of
  // 200, margins of 10 and children totalling 120, leftover is 60 and the centring offset 30;
  // position ends at 160, and 160 - 30 + 10 + 60 gives 200 again.
  int host_main = position - offset +
                  (horizontal ? margin.right() : margin.bottom()) + leftover;
  if (!main_bound)
    host_main = position + (horizontal ? margin.right() : margin.bottom());
  int host_cross = cross_available + margin_cross;
  layout.host_size =
      horizontal ? Size(host_main, host_cross) : Size(host_cross, host_main);
  return layout;
}

void FlexLayout::Layout(View* host) {
  // This choice must match GetEffectiveMargin, which adds the host insets exactly when the local
  // bounds are used.
  Rect contents = include_host_insets_in_layout_ ? host->GetLocalBounds()
                                                 : host->GetContentsBounds();
  ProposedLayout layout =
      CalculateProposedLayout(host, SizeBounds(contents.size()));
  for (const ChildLayout& child : layout.child_layouts) {
    // Moving a child may run its observers, which may take other children
    // out: those are skipped (compared, never dereferenced).
    if (!host->GetIndexOf(child.child_view))
      continue;
    // The child is given empty bounds rather than made invisible: the calculation skips invisible
    // children, so it would not come back when space returns.
    if (!child.visible) {
      child.child_view->SetBoundsRect(Rect());
      continue;
    }
    Rect bounds = child.bounds;
    // Proposed positions count from the corner of the contents rectangle, so its origin is added.
    bounds.Offset(contents.x(), contents.y());
    child.child_view->SetBoundsRect(bounds);
  }
}

Size FlexLayout::GetPreferredSize(const View* host) const {
  // With no bounds nothing shrinks or grows, so this adds up preferred lengths, spacing and
  // margins.
  Size size = CalculateProposedLayout(host, SizeBounds()).host_size;
  if (include_host_insets_in_layout_)
    return size;
  const Insets& insets = host->GetInsets();
  return Size(size.width() + insets.width(), size.height() + insets.height());
}

Size FlexLayout::GetMinimumSize(const View* host) const {
  // A main bound of 0 makes every child give up all its room, while the cross axis stays free. A
  // child of 100 that can shrink to 30, a rigid one of 50 and spacing of 5 give 85.
  SizeBounds zero = orientation_ == LayoutOrientation::kHorizontal
                        ? SizeBounds(0, std::nullopt)
                        : SizeBounds(std::nullopt, 0);
  Size size = CalculateProposedLayout(host, zero).host_size;
  // The insets are already part of the size in this mode; otherwise they are added below.
  if (include_host_insets_in_layout_)
    return size;
  const Insets& insets = host->GetInsets();
  return Size(size.width() + insets.width(), size.height() + insets.height());
}

}  // namespace engine
