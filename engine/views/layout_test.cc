// The box, flex and fill layouts, each pinned by a table of cases.
#include <memory>
#include <string>
#include <vector>

#include "engine/views/box_layout.h"
#include "engine/views/fill_layout.h"
#include "engine/views/flex_layout.h"
#include "engine/views/view.h"
#include "engine/views/view_observer.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// A view with a fixed preferred and minimum size.
class SizedView : public View {
 public:
  // The preferred size goes through View's setter, so a test can change it later with
  // SetPreferredSize, while the minimum stays as constructed.
  SizedView(Size preferred, Size minimum) : minimum_(minimum) {
    SetPreferredSize(preferred);
  }
  // Replaces the base class's answer, so a kScaleToMinimum rule stops at the number the test
  // chose.
  Size GetMinimumSize() const override { return minimum_; }

 private:
  Size minimum_;
};

// Joins the children's bounds in child order, hidden children included, so a single string
// comparison pins the whole host.
std::string Bounds(const View& host) {
  std::string out;
  for (const View* child : host.children())
    out += "[" + child->bounds().ToString() + "]";
  return out;
}

// The two children want 20 and 30 with 5 between them, 55 in all. A 100-wide host therefore has 45
// to spare: centring starts at 45 / 2 = 22, and weights 1 and 2 add 15 and 30 to give 35 and 60. A
// 40-wide host lacks 15, which equal weights split as 8 and 7, leaving 12 and 23. A 10-wide host
// lacks 45; the first child can give only its 20, so the second gives 25 and keeps 5.
TEST(BoxLayoutTest, PlacesChildrenByAlignmentAndFlex) {
  struct Case {
    const char* name;
    LayoutOrientation orientation;
    Size host;
    LayoutAlignment main;
    CrossAxisAlignment cross;
    // One weight per child, in child order. The loop reads entries 0 and 1, so each case needs
    // two; a weight of 0 leaves the child at its preferred length.
    std::vector<int> flex;
    const char* expected;
  } cases[] = {
      {"start",
       LayoutOrientation::kHorizontal,
       {100, 20},
       LayoutAlignment::kStart,
       CrossAxisAlignment::kStretch,
       {0, 0},
       "[0,0 20x20][25,0 30x20]"},
      {"center",
       LayoutOrientation::kHorizontal,
       {100, 20},
       LayoutAlignment::kCenter,
       CrossAxisAlignment::kStretch,
       {0, 0},
       "[22,0 20x20][47,0 30x20]"},
      {"end",
       LayoutOrientation::kHorizontal,
       {100, 20},
       LayoutAlignment::kEnd,
       CrossAxisAlignment::kStretch,
       {0, 0},
       "[45,0 20x20][70,0 30x20]"},
      {"one flexible child takes all extra space",
       LayoutOrientation::kHorizontal,
       {100, 20},
       LayoutAlignment::kCenter,
       CrossAxisAlignment::kStretch,
       {0, 1},
       "[0,0 20x20][25,0 75x20]"},
      {"extra space shared by weight",
       LayoutOrientation::kHorizontal,
       {100, 20},
       LayoutAlignment::kStart,
       CrossAxisAlignment::kStretch,
       {1, 2},
       "[0,0 35x20][40,0 60x20]"},
      {"missing space taken from flexible children",
       LayoutOrientation::kHorizontal,
       {40, 20},
       LayoutAlignment::kStart,
       CrossAxisAlignment::kStretch,
       {1, 1},
       "[0,0 12x20][17,0 23x20]"},
      {"a flexible child stops at zero and the other gives the rest",
       LayoutOrientation::kHorizontal,
       {10, 20},
       LayoutAlignment::kStart,
       CrossAxisAlignment::kStretch,
       {1, 1},
       "[0,0 0x20][5,0 5x20]"},
      {"cross center",
       LayoutOrientation::kHorizontal,
       {100, 20},
       LayoutAlignment::kStart,
       CrossAxisAlignment::kCenter,
       {0, 0},
       "[0,5 20x10][25,5 30x10]"},
      {"cross end",
       LayoutOrientation::kHorizontal,
       {100, 20},
       LayoutAlignment::kStart,
       CrossAxisAlignment::kEnd,
       {0, 0},
       "[0,10 20x10][25,10 30x10]"},
      {"vertical",
       LayoutOrientation::kVertical,
       {40, 50},
       LayoutAlignment::kStart,
       CrossAxisAlignment::kStart,
       {0, 0},
       "[0,0 20x10][0,15 30x10]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    View host;
    // The host takes ownership of the manager and the call returns a typed raw pointer, which is
    // used only while the host lives.
    auto* layout = host.SetLayoutManager(
        std::make_unique<BoxLayout>(c.orientation, Insets(), 5));
    layout->set_main_axis_alignment(c.main);
    layout->set_cross_axis_alignment(c.cross);
    View* first =
        host.AddChildView(std::make_unique<SizedView>(Size(20, 10), Size()));
    View* second =
        host.AddChildView(std::make_unique<SizedView>(Size(30, 10), Size()));
    // Weights are attached to a particular view, so the children have to be created first.
    layout->SetFlexForView(first, c.flex[0]);
    layout->SetFlexForView(second, c.flex[1]);
    // Giving the host its size is what runs the layout here, as no Layout() call follows. The
    // alignments and weights must be in place before this.
    host.SetSize(c.host);
    EXPECT_EQ(Bounds(host), c.expected);
  }
}

// Two visible children of 20 and 30 plus spacing 5 make 55, and insets of 2 on each side make 59.
// The height is the taller child's 12 plus 4, giving 16.
TEST(BoxLayoutTest, PreferredSizeCountsSpacingInsetsAndVisibleChildrenOnly) {
  View host;
  auto* layout = host.SetLayoutManager(std::make_unique<BoxLayout>(
      LayoutOrientation::kHorizontal, Insets(2), 5));
  host.AddChildView(std::make_unique<SizedView>(Size(20, 10), Size()));
  host.AddChildView(std::make_unique<SizedView>(Size(30, 12), Size()));
  // Larger than both other children in each dimension, so counting it by mistake would change the
  // width and the height.
  View* hidden =
      host.AddChildView(std::make_unique<SizedView>(Size(99, 99), Size()));
  hidden->SetVisible(false);
  EXPECT_EQ(host.GetPreferredSize(), Size(59, 16));
  // The minimum applies inside the insets: 30 + 4 = 34. The width is on the main axis and stays at
  // 59.
  layout->set_minimum_cross_axis_size(30);
  EXPECT_EQ(host.GetPreferredSize(), Size(59, 34));

  // The hidden child is left where it was and takes no space.
  host.SetSize(Size(100, 20));
  // The host's real height wins over the minimum cross size of 30: 20 less 4 of insets leaves
  // children 16 tall. The second child starts at 2 + 20 + 5 = 27.
  EXPECT_EQ(Bounds(host), "[2,2 20x16][27,2 30x16][0,0 0x0]");
}

// Follows one host through three kinds of change: children added, a preferred size changed and a
// child hidden. The second child's x shows the result each time, because it equals the room taken
// by the first.
TEST(BoxLayoutTest, RelayoutFollowsChildChanges) {
  View host;
  host.SetLayoutManager(
      std::make_unique<BoxLayout>(LayoutOrientation::kHorizontal));
  // Sized while still empty, so the children added next are not placed by this call and the host
  // is left needing a layout.
  host.SetSize(Size(100, 10));
  View* first =
      host.AddChildView(std::make_unique<SizedView>(Size(20, 10), Size()));
  View* second =
      host.AddChildView(std::make_unique<SizedView>(Size(30, 10), Size()));
  EXPECT_TRUE(host.needs_layout());
  host.Layout();
  EXPECT_EQ(second->x(), 20);
  // Only the child is touched. The host must learn of it through its parent link, or the next
  // layout would be skipped as not needed.
  first->SetPreferredSize(Size(40, 10));
  EXPECT_TRUE(host.needs_layout());
  host.Layout();
  EXPECT_EQ(second->x(), 40);
  // A hidden child gives up its room, so the second one moves from 40 to 0.
  first->SetVisible(false);
  host.Layout();
  EXPECT_EQ(second->x(), 0);
}

// One child of a flex case. Both sizes are lengths along the main axis; the loops make each child
// 10 tall in its preferred and minimum size alike. `flex` points at a specification local to the
// test, which must outlive the table of cases.
struct FlexChild {
  int preferred;
  int minimum;
  // No rule when null.
  const FlexSpecification* flex;
};

// Works out layouts without applying them. Most cases use children of 20, 30 and 40, 90 in all, so
// a bound of 120 leaves 30 to hand out and a bound of 60 leaves 30 to take away. A deficit is
// shared by how far each child can shrink: rooms of 20 and 40 give up 10 and 20.
TEST(FlexLayoutTest, ProposedLayouts) {
  const FlexSpecification kZero(MinimumFlexSizeRule::kScaleToZero,
                                MaximumFlexSizeRule::kPreferred);
  // WithOrder returns a changed copy and leaves kZero as it was. With 30 missing, the child of
  // order 2 gives all of it and goes from 40 to 10. With 50 missing it gives its whole 40 and is
  // hidden, and the other gives the remaining 10.
  const FlexSpecification kZeroLate = kZero.WithOrder(2);
  // Stops at the child's own minimum. A child of 20 with minimum 15 gives up only 5, so under a
  // bound of 70 the host still comes out at 15 + 30 + 40 = 85.
  const FlexSpecification kToMinimum(MinimumFlexSizeRule::kScaleToMinimum,
                                     MaximumFlexSizeRule::kPreferred);
  // Takes surplus beyond the preferred size: with 30 to spare, the child of 30 grows to 60.
  const FlexSpecification kGrow(MinimumFlexSizeRule::kPreferred,
                                MaximumFlexSizeRule::kUnbounded);
  // With 60 to spare, weights 1 and 2 receive 20 and 40, so children of 20 and 40 become 40 and
  // 80.
  const FlexSpecification kGrowTwice = kGrow.WithWeight(2);
  // An unbounded maximum alone does not make a child grow. At weight 0 it gets no share, and the
  // 30 spare pixels are left to the alignment, which for kEnd starts the children at 30.
  const FlexSpecification kGrowNever = kGrow.WithWeight(0);
  struct Case {
    const char* name;
    // The width is the main axis in this test. An unset height lets the children's height of 10
    // decide the host's.
    SizeBounds bounds;
    LayoutAlignment main;
    CrossAxisAlignment cross;
    std::vector<FlexChild> children;
    const char* expected;
  } cases[] = {
      {"unbounded: preferred sizes",
       SizeBounds(),
       LayoutAlignment::kStart,
       CrossAxisAlignment::kStretch,
       {{20, 0, nullptr}, {30, 0, nullptr}, {40, 0, nullptr}},
       "host 90x10: [0,0 20x10] [20,0 30x10] [50,0 40x10]"},
      {"surplus to the unbounded child",
       SizeBounds(120, std::nullopt),
       LayoutAlignment::kStart,
       CrossAxisAlignment::kStretch,
       {{20, 0, nullptr}, {30, 0, &kGrow}, {40, 0, nullptr}},
       "host 120x10: [0,0 20x10] [20,0 60x10] [80,0 40x10]"},
      {"surplus by weight",
       SizeBounds(150, std::nullopt),
       LayoutAlignment::kStart,
       CrossAxisAlignment::kStretch,
       {{20, 0, &kGrow}, {30, 0, nullptr}, {40, 0, &kGrowTwice}},
       "host 150x10: [0,0 40x10] [40,0 30x10] [70,0 80x10]"},
      {"weight zero takes no surplus; alignment places the rest",
       SizeBounds(120, std::nullopt),
       LayoutAlignment::kEnd,
       CrossAxisAlignment::kStretch,
       {{20, 0, &kGrowNever}, {30, 0, nullptr}, {40, 0, nullptr}},
       "host 120x10: [30,0 20x10] [50,0 30x10] [80,0 40x10]"},
      {"surplus without flexible children is centred",
       SizeBounds(120, std::nullopt),
       LayoutAlignment::kCenter,
       CrossAxisAlignment::kStretch,
       {{20, 0, nullptr}, {30, 0, nullptr}, {40, 0, nullptr}},
       "host 120x10: [15,0 20x10] [35,0 30x10] [65,0 40x10]"},
      {"deficit shared by room to shrink",
       SizeBounds(60, std::nullopt),
       LayoutAlignment::kStart,
       CrossAxisAlignment::kStretch,
       {{20, 0, &kZero}, {30, 0, nullptr}, {40, 0, &kZero}},
       "host 60x10: [0,0 10x10] [10,0 30x10] [40,0 20x10]"},
      {"the higher order shrinks first",
       SizeBounds(60, std::nullopt),
       LayoutAlignment::kStart,
       CrossAxisAlignment::kStretch,
       {{20, 0, &kZero}, {30, 0, nullptr}, {40, 0, &kZeroLate}},
       "host 60x10: [0,0 20x10] [20,0 30x10] [50,0 10x10]"},
      {"a child shrunk to nothing is hidden",
       SizeBounds(40, std::nullopt),
       LayoutAlignment::kStart,
       CrossAxisAlignment::kStretch,
       {{20, 0, &kZero}, {30, 0, nullptr}, {40, 0, &kZeroLate}},
       "host 40x10: [0,0 10x10] [10,0 30x10] [hidden]"},
      {"minimums that do not fit overflow the bound",
       SizeBounds(70, std::nullopt),
       LayoutAlignment::kStart,
       CrossAxisAlignment::kStretch,
       {{20, 15, &kToMinimum}, {30, 0, nullptr}, {40, 0, nullptr}},
       "host 85x10: [0,0 15x10] [15,0 30x10] [45,0 40x10]"},
      {"cross end within the height bound",
       SizeBounds(90, 30),
       LayoutAlignment::kStart,
       CrossAxisAlignment::kEnd,
       {{20, 0, nullptr}, {30, 0, nullptr}, {40, 0, nullptr}},
       "host 90x30: [0,20 20x10] [20,20 30x10] [50,20 40x10]"},
      {"cross stretch fills the height bound",
       SizeBounds(90, 30),
       LayoutAlignment::kStart,
       CrossAxisAlignment::kStretch,
       {{20, 0, nullptr}, {30, 0, nullptr}, {40, 0, nullptr}},
       "host 90x30: [0,0 20x30] [20,0 30x30] [50,0 40x30]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    View host;
    auto* layout = host.SetLayoutManager(std::make_unique<FlexLayout>());
    layout->SetMainAxisAlignment(c.main).SetCrossAxisAlignment(c.cross);
    for (const FlexChild& child : c.children) {
      View* view = host.AddChildView(std::make_unique<SizedView>(
          Size(child.preferred, 10), Size(child.minimum, 10)));
      // A child without a rule keeps its preferred length in these cases, even when the others
      // have to shrink.
      if (child.flex)
        layout->SetFlexForView(view, *child.flex);
    }
    // The bounds are passed in directly, so the host is never sized. Comparing the text covers the
    // host size, each child's bounds and whether it is hidden.
    EXPECT_EQ(layout->CalculateProposedLayout(&host, c.bounds).ToString(),
              c.expected);
  }
}

// Checks that the host's insets, the layout's interior margin and the spacing add up when the main
// axis is vertical, first in the preferred size and then in the applied bounds.
TEST(FlexLayoutTest, MarginsSpacingAndVerticalLayoutApplied) {
  View host;
  host.SetInsets(Insets(1));
  auto* layout = host.SetLayoutManager(std::make_unique<FlexLayout>());
  // Each setter returns the layout, which allows the chain. kStart on the cross axis leaves the
  // children their own widths of 20 and 30 in a much wider host.
  layout->SetOrientation(LayoutOrientation::kVertical)
      .SetInteriorMargin(Insets(5))
      .SetBetweenChildSpacing(2)
      .SetCrossAxisAlignment(CrossAxisAlignment::kStart);
  View* top =
      host.AddChildView(std::make_unique<SizedView>(Size(20, 10), Size()));
  View* bottom =
      host.AddChildView(std::make_unique<SizedView>(Size(30, 12), Size()));
  // 1 inset + 5 margin on each side; 10 + 2 + 12 tall, 30 wide.
  EXPECT_EQ(host.GetPreferredSize(), Size(42, 36));
  host.SetSize(Size(100, 100));
  EXPECT_EQ(top->bounds(), Rect(6, 6, 20, 10));
  // Below the first child: 6 + 10 + 2 = 18.
  EXPECT_EQ(bottom->bounds(), Rect(6, 18, 30, 12));
}

// The minimum takes each child as far down as its rule allows: 0 for the first, 8 for the second
// and the full 40 for the one without a rule, 48 in all.
TEST(FlexLayoutTest, MinimumSizeShrinksEveryFlexibleChild) {
  View host;
  auto* layout = host.SetLayoutManager(std::make_unique<FlexLayout>());
  View* shrinking =
      host.AddChildView(std::make_unique<SizedView>(Size(20, 10), Size()));
  View* to_minimum =
      host.AddChildView(std::make_unique<SizedView>(Size(30, 10), Size(8, 10)));
  host.AddChildView(std::make_unique<SizedView>(Size(40, 10), Size()));
  layout->SetFlexForView(shrinking,
                         FlexSpecification(MinimumFlexSizeRule::kScaleToZero,
                                           MaximumFlexSizeRule::kPreferred));
  layout->SetFlexForView(to_minimum,
                         FlexSpecification(MinimumFlexSizeRule::kScaleToMinimum,
                                           MaximumFlexSizeRule::kPreferred));
  EXPECT_EQ(host.GetMinimumSize(), Size(48, 10));
  // A removed child's rule goes with it.
  std::unique_ptr<View> removed = host.RemoveChildViewT(shrinking);
  // Unchanged, because the removed child was already counted as 0.
  EXPECT_EQ(host.GetMinimumSize(), Size(48, 10));
  host.AddChildViewAt(std::move(removed), 0);
  // The same view comes back without its rule and counts its full 20, so 20 + 8 + 40 = 68. A rule
  // that had outlived the removal would still give 48.
  EXPECT_EQ(host.GetMinimumSize(), Size(68, 10));
}

// Covers FlexAlignment values, the minimum cross size and the allocation order. Stretching on the
// main axis splits the spare room equally: 30 among three children adds 10 to each. If an
// unbounded child has already taken that room, nothing is left to stretch.
TEST(FlexLayoutTest, AlignmentsCrossSizeAndAllocationOrder) {
  const FlexSpecification kZero(MinimumFlexSizeRule::kScaleToZero,
                                MaximumFlexSizeRule::kPreferred);
  const FlexSpecification kZeroLate = kZero.WithOrder(2);
  const FlexSpecification kGrow(MinimumFlexSizeRule::kPreferred,
                                MaximumFlexSizeRule::kUnbounded);
  struct Case {
    const char* name;
    SizeBounds bounds;
    // The earlier table passes LayoutAlignment and CrossAxisAlignment to the same setters; here a
    // single type serves both axes.
    FlexAlignment main;
    FlexAlignment cross;
    // Counts only while the cross axis is unbounded: 25 makes the host 25 tall with no height
    // bound, but a bound of 15 keeps it at 15.
    int minimum_cross = 0;
    // Decides which order gives way first when 30 of 90 is missing. Normal order takes it all from
    // the child of order 2, leaving 10. Reverse order empties the other child of its 20, which
    // hides it, and takes the last 10 from the child of 40, leaving 30.
    FlexAllocationOrder order = FlexAllocationOrder::kNormal;
    std::vector<FlexChild> children;
    const char* expected;
  } cases[] = {
      {"main stretch shares the room left over equally",
       SizeBounds(120, std::nullopt),
       FlexAlignment::kStretch,
       FlexAlignment::kStretch,
       0,
       FlexAllocationOrder::kNormal,
       {{20, 0, nullptr}, {30, 0, nullptr}, {40, 0, nullptr}},
       "host 120x10: [0,0 30x10] [30,0 40x10] [70,0 50x10]"},
      {"main stretch after the unbounded child took the room",
       SizeBounds(120, std::nullopt),
       FlexAlignment::kStretch,
       FlexAlignment::kStretch,
       0,
       FlexAllocationOrder::kNormal,
       {{20, 0, nullptr}, {30, 0, &kGrow}, {40, 0, nullptr}},
       "host 120x10: [0,0 20x10] [20,0 60x10] [80,0 40x10]"},
      {"main baseline places as start",
       SizeBounds(120, std::nullopt),
       FlexAlignment::kBaseline,
       FlexAlignment::kStretch,
       0,
       FlexAllocationOrder::kNormal,
       {{20, 0, nullptr}, {30, 0, nullptr}, {40, 0, nullptr}},
       "host 120x10: [0,0 20x10] [20,0 30x10] [50,0 40x10]"},
      {"cross baseline places as start",
       SizeBounds(90, 30),
       FlexAlignment::kStart,
       FlexAlignment::kBaseline,
       0,
       FlexAllocationOrder::kNormal,
       {{20, 0, nullptr}, {30, 0, nullptr}},
       "host 90x30: [0,0 20x10] [20,0 30x10]"},
      {"cross centre",
       SizeBounds(90, 30),
       FlexAlignment::kStart,
       FlexAlignment::kCenter,
       0,
       FlexAllocationOrder::kNormal,
       {{20, 0, nullptr}},
       "host 90x30: [0,10 20x10]"},
      {"the minimum cross size widens an unbounded cross axis",
       SizeBounds(),
       FlexAlignment::kStart,
       FlexAlignment::kStretch,
       25,
       FlexAllocationOrder::kNormal,
       {{20, 0, nullptr}, {30, 0, nullptr}},
       "host 50x25: [0,0 20x25] [20,0 30x25]"},
      {"a cross bound wins over the minimum cross size",
       SizeBounds(50, 15),
       FlexAlignment::kStart,
       FlexAlignment::kStretch,
       25,
       FlexAllocationOrder::kNormal,
       {{20, 0, nullptr}, {30, 0, nullptr}},
       "host 50x15: [0,0 20x15] [20,0 30x15]"},
      {"normal order shrinks the highest order first",
       SizeBounds(60, std::nullopt),
       FlexAlignment::kStart,
       FlexAlignment::kStretch,
       0,
       FlexAllocationOrder::kNormal,
       {{20, 0, &kZero}, {30, 0, nullptr}, {40, 0, &kZeroLate}},
       "host 60x10: [0,0 20x10] [20,0 30x10] [50,0 10x10]"},
      {"reverse order shrinks the lowest order first",
       SizeBounds(60, std::nullopt),
       FlexAlignment::kStart,
       FlexAlignment::kStretch,
       0,
       FlexAllocationOrder::kReverse,
       {{20, 0, &kZero}, {30, 0, nullptr}, {40, 0, &kZeroLate}},
       "host 60x10: [hidden] [0,0 30x10] [30,0 30x10]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    View host;
    auto* layout = host.SetLayoutManager(std::make_unique<FlexLayout>());
    layout->SetMainAxisAlignment(c.main)
        .SetCrossAxisAlignment(c.cross)
        .SetMinimumCrossAxisSize(c.minimum_cross)
        .SetFlexAllocationOrder(c.order);
    for (const FlexChild& child : c.children) {
      View* view = host.AddChildView(std::make_unique<SizedView>(
          Size(child.preferred, 10), Size(child.minimum, 10)));
      if (child.flex)
        layout->SetFlexForView(view, *child.flex);
    }
    EXPECT_EQ(layout->CalculateProposedLayout(&host, c.bounds).ToString(),
              c.expected);
  }
}

// With insets 4 and margin 6 added, each side takes 10, so a 20x10 child prefers a 40x30 host.
// Collapsing keeps only the larger, 6, which gives 32x22.
TEST(FlexLayoutTest, HostInsetsJoinTheMarginsWhenIncluded) {
  struct Case {
    const char* name;
    bool include;
    bool collapse;
    // Bounds inside a 100x100 host. The width stays at the preferred 20, while the height fills
    // what the edges leave: 100 - 20 = 80, or 100 - 12 = 88 when collapsed.
    Rect child;
    Size preferred;
  } cases[] = {
      // Insets 4 and margin 6 add up, inside the layout or outside it.
      {"insets outside the layout", false, false, Rect(10, 10, 20, 80),
       Size(40, 30)},
      {"collapsing needs the insets inside", false, true, Rect(10, 10, 20, 80),
       Size(40, 30)},
      {"insets included add to the margin", true, false, Rect(10, 10, 20, 80),
       Size(40, 30)},
      {"insets included collapse with the margin", true, true,
       Rect(6, 6, 20, 88), Size(32, 22)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    View host;
    host.SetInsets(Insets(4));
    auto* layout = host.SetLayoutManager(std::make_unique<FlexLayout>());
    layout->SetInteriorMargin(Insets(6))
        .SetIncludeHostInsetsInLayout(c.include)
        .SetCollapseMargins(c.collapse);
    View* child =
        host.AddChildView(std::make_unique<SizedView>(Size(20, 10), Size()));
    EXPECT_EQ(host.GetPreferredSize(), c.preferred);
    host.SetSize(Size(100, 100));
    EXPECT_EQ(child->bounds(), c.child);
  }
}

// Takes `victim` out of its parent when the watched view moves, as a
// script listener of a view's bounds may do in the middle of a layout.
class RemoveOnBoundsChange : public ViewObserver {
 public:
  explicit RemoveOnBoundsChange(View* victim) : victim_(victim) {}
  void OnViewBoundsChanged(View* view) override {
    // Once the victim is out it has no parent, so further bounds changes do nothing.
    if (victim_->parent())
      victim_->parent()->RemoveChildView(victim_);
  }

 private:
  // Not owned; it must stay alive as long as this observer can be notified.
  View* victim_;
};

// Runs the same removal under both managers. The first child's move takes out the second while the
// host is still being laid out, so a layout that walked the live child list, or placed a view
// without checking its parent, would go wrong.
TEST(LayoutTest, ChildrenTakenOutDuringALayoutAreSkipped) {
  for (bool flex : {true, false}) {
    SCOPED_TRACE(flex ? "flex" : "fill");
    View host;
    if (flex)
      host.SetLayoutManager(std::make_unique<FlexLayout>());
    else
      host.SetLayoutManager(std::make_unique<FillLayout>());
    View* first =
        host.AddChildView(std::make_unique<SizedView>(Size(20, 10), Size()));
    auto victim = std::make_unique<SizedView>(Size(30, 10), Size());
    // Keeps ownership with the test. The host must not delete the view on removal, since its
    // parent and bounds are read afterwards.
    victim->set_owned_by_client();
    // Put between the other two, so it is next in line when it is removed and a later child still
    // has to be placed.
    host.AddChildViewAt(victim.get(), 1);
    host.AddChildView(std::make_unique<SizedView>(Size(40, 10), Size()));
    RemoveOnBoundsChange remover(victim.get());
    first->AddObserver(&remover);
    // Runs the layout. Placing the first child changes its bounds, which triggers the removal
    // before the victim has been placed.
    host.SetSize(Size(200, 10));
    // The remover is destroyed before the host and its children at the end of the iteration, so it
    // has to be unregistered first.
    first->RemoveObserver(&remover);
    EXPECT_EQ(victim->parent(), nullptr);
    // Empty bounds show that the layout did not place the victim after it had left.
    EXPECT_EQ(victim->bounds(), Rect());
    // An ASSERT, because the next line indexes the second child.
    ASSERT_EQ(host.children().size(), 2u);
    // The last child moved up one place when the victim left, and must still have been laid out.
    EXPECT_FALSE(host.children()[1]->bounds().IsEmpty());
  }
}

// The four insets differ, so a swapped side would show. They are top 1, left 2, bottom 3 and right
// 4, 6 across and 4 down.
TEST(FillLayoutTest, ChildrenFillTheContentsBounds) {
  View host;
  host.SetInsets(Insets(1, 2, 3, 4));
  host.SetLayoutManager(std::make_unique<FillLayout>());
  View* small =
      host.AddChildView(std::make_unique<SizedView>(Size(10, 30), Size()));
  View* wide =
      host.AddChildView(std::make_unique<SizedView>(Size(50, 5), Size()));
  // The width comes from one child and the height from the other: 50 + 6 = 56 and 30 + 4 = 34.
  EXPECT_EQ(host.GetPreferredSize(), Size(56, 34));
  host.SetSize(Size(100, 50));
  // Both children get the same rectangle whatever their preferred sizes: 100 - 6 = 94 wide and 50
  // - 4 = 46 tall, starting at the left and top insets.
  EXPECT_EQ(small->bounds(), Rect(2, 1, 94, 46));
  EXPECT_EQ(wide->bounds(), Rect(2, 1, 94, 46));
}

}  // namespace
}  // namespace engine
