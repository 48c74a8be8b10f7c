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
#ifndef ENGINE_VIEWS_FLEX_LAYOUT_H_
#define ENGINE_VIEWS_FLEX_LAYOUT_H_

#include <map>
#include <optional>

#include "engine/geometry/insets.h"
#include "engine/views/layout_manager.h"
#include "engine/views/layout_types.h"

namespace engine {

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
  FlexLayout& SetCrossAxisAlignment(CrossAxisAlignment alignment);
  FlexLayout& SetInteriorMargin(const Insets& margin);
  FlexLayout& SetBetweenChildSpacing(int spacing);
  void SetFlexForView(const View* view, const FlexSpecification& flex);
  void ClearFlexForView(const View* view);

  // Works the layout out for |host| within |bounds| (the host's size less its
  // insets) without moving anything. The host's size can exceed a bound when
  // the children's minimums do not fit in it.
  ProposedLayout CalculateProposedLayout(const View* host,
                                         const SizeBounds& bounds) const;

  void Layout(View* host) override;
  Size GetPreferredSize(const View* host) const override;
  Size GetMinimumSize(const View* host) const override;
  void ViewRemoved(View* host, View* view) override;

 private:
  const FlexSpecification* GetFlex(const View* view) const;

  LayoutOrientation orientation_ = LayoutOrientation::kHorizontal;
  LayoutAlignment main_axis_alignment_ = LayoutAlignment::kStart;
  CrossAxisAlignment cross_axis_alignment_ = CrossAxisAlignment::kStretch;
  Insets interior_margin_;
  int between_child_spacing_ = 0;
  std::map<const View*, FlexSpecification> flex_;
};

}  // namespace engine

#endif  // ENGINE_VIEWS_FLEX_LAYOUT_H_
