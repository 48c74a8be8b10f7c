// FlexLayout: children in one row or column, sized by their flex rules.
//
// Each child has a minimum (its preferred size, its minimum size, or 0), a
// preferred size, and a maximum (preferred, or unbounded). When the preferred
// sizes do not fit, children shrink toward their minimum: the highest order
// group first, and inside a group each child in proportion to the room it has
// to shrink. When space is over, it goes to the children with an unbounded
// maximum, in proportion to their weight; else the main-axis alignment places
// the row. A child shrunk to nothing is hidden. Children without a rule keep
// their preferred size.
//
// Views here carry no margins or baselines of their own: baseline alignment
// places children as start alignment does, and ignoring the children's
// default main-axis margins is kept as a setting that changes nothing. The
// host's insets are left out of the layout unless it is asked to include
// them; then each side's margin is the inset plus the interior margin, or
// the larger of the two when margins collapse.
#ifndef ENGINE_VIEWS_FLEX_LAYOUT_H_
#define ENGINE_VIEWS_FLEX_LAYOUT_H_

#include <map>
#include <optional>

#include "engine/geometry/insets.h"
#include "engine/views/layout_manager.h"
#include "engine/views/layout_types.h"

namespace engine {

// Alignment along either axis. Along the main axis, stretch shares the room
// left over equally among the visible children.
enum class FlexAlignment { kStart, kCenter, kEnd, kStretch, kBaseline };

// Which children shrink first when the preferred sizes do not fit: normal
// takes from the highest order first, reverse from the lowest.
enum class FlexAllocationOrder { kNormal, kReverse };

enum class MinimumFlexSizeRule { kPreferred, kScaleToMinimum, kScaleToZero };
enum class MaximumFlexSizeRule { kPreferred, kUnbounded };

class FlexSpecification {
 public:
  FlexSpecification(MinimumFlexSizeRule minimum, MaximumFlexSizeRule maximum)
      : minimum_(minimum), maximum_(maximum) {}

  // Lower orders keep their space longer. Default 1.
  FlexSpecification WithOrder(int order) const;
  // Share of space beyond the preferred sizes; 0 takes none. Default 1.
  FlexSpecification WithWeight(int weight) const;

  MinimumFlexSizeRule minimum() const { return minimum_; }
  MaximumFlexSizeRule maximum() const { return maximum_; }
  int order() const { return order_; }
  int weight() const { return weight_; }

 private:
  MinimumFlexSizeRule minimum_;
  MaximumFlexSizeRule maximum_;
  int order_ = 1;
  int weight_ = 1;
};

class FlexLayout : public LayoutManager {
 public:
  FlexLayout();
  ~FlexLayout() override;

  FlexLayout& SetOrientation(LayoutOrientation orientation);
  FlexLayout& SetMainAxisAlignment(LayoutAlignment alignment);
  FlexLayout& SetMainAxisAlignment(FlexAlignment alignment);
  FlexLayout& SetCrossAxisAlignment(CrossAxisAlignment alignment);
  FlexLayout& SetCrossAxisAlignment(FlexAlignment alignment);
  FlexLayout& SetInteriorMargin(const Insets& margin);
  FlexLayout& SetBetweenChildSpacing(int spacing);
  // The least cross-axis size of the laid-out children (a negative one
  // counts as 0).
  FlexLayout& SetMinimumCrossAxisSize(int size);
  FlexLayout& SetCollapseMargins(bool collapse);
  FlexLayout& SetIncludeHostInsetsInLayout(bool include);
  FlexLayout& SetIgnoreDefaultMainAxisMargins(bool ignore);
  FlexLayout& SetFlexAllocationOrder(FlexAllocationOrder order);

  LayoutOrientation orientation() const { return orientation_; }
  FlexAlignment main_axis_alignment() const { return main_axis_alignment_; }
  FlexAlignment cross_axis_alignment() const { return cross_axis_alignment_; }
  const Insets& interior_margin() const { return interior_margin_; }
  int minimum_cross_axis_size() const { return minimum_cross_axis_size_; }
  bool collapse_margins() const { return collapse_margins_; }
  bool include_host_insets_in_layout() const {
    return include_host_insets_in_layout_;
  }
  bool ignore_default_main_axis_margins() const {
    return ignore_default_main_axis_margins_;
  }
  FlexAllocationOrder flex_allocation_order() const {
    return flex_allocation_order_;
  }
  void SetFlexForView(const View* view, const FlexSpecification& flex);
  void ClearFlexForView(const View* view);

  // Works the layout out for |host| within |bounds| (the host's size less its
  // insets, or its whole size when they are included) without moving
  // anything. The host's size can exceed a bound when
  // the children's minimums do not fit in it.
  ProposedLayout CalculateProposedLayout(const View* host,
                                         const SizeBounds& bounds) const;

  void Layout(View* host) override;
  Size GetPreferredSize(const View* host) const override;
  Size GetMinimumSize(const View* host) const override;
  void ViewRemoved(View* host, View* view) override;

 private:
  const FlexSpecification* GetFlex(const View* view) const;
  // The margins the children keep from the edges of the laid-out area.
  Insets GetEffectiveMargin(const View* host) const;

  LayoutOrientation orientation_ = LayoutOrientation::kHorizontal;
  FlexAlignment main_axis_alignment_ = FlexAlignment::kStart;
  FlexAlignment cross_axis_alignment_ = FlexAlignment::kStretch;
  Insets interior_margin_;
  int between_child_spacing_ = 0;
  int minimum_cross_axis_size_ = 0;
  bool collapse_margins_ = false;
  bool include_host_insets_in_layout_ = false;
  bool ignore_default_main_axis_margins_ = false;
  FlexAllocationOrder flex_allocation_order_ = FlexAllocationOrder::kNormal;
  std::map<const View*, FlexSpecification> flex_;
};

}  // namespace engine

#endif  // ENGINE_VIEWS_FLEX_LAYOUT_H_
