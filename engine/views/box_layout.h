// BoxLayout: children in one row or column, each at its preferred length
// along the main axis, with fixed spacing; extra or missing space is shared by
// the children given a flex weight, in proportion to it (a flexible child
// shrinks to 0 at most). Without flexible children, extra space goes where the
// main-axis alignment says.
#ifndef ENGINE_VIEWS_BOX_LAYOUT_H_
#define ENGINE_VIEWS_BOX_LAYOUT_H_

#include <map>

#include "engine/geometry/insets.h"
#include "engine/views/layout_manager.h"
#include "engine/views/layout_types.h"

namespace engine {

class BoxLayout : public LayoutManager {
 public:
  explicit BoxLayout(LayoutOrientation orientation,
                     const Insets& inside_border_insets = Insets(),
                     int between_child_spacing = 0);
  ~BoxLayout() override;

  void set_main_axis_alignment(LayoutAlignment alignment) {
    main_axis_alignment_ = alignment;
  }
  void set_cross_axis_alignment(CrossAxisAlignment alignment) {
    cross_axis_alignment_ = alignment;
  }
  void set_minimum_cross_axis_size(int size) {
    minimum_cross_axis_size_ = size;
  }
  // A weight of 0 makes the child fixed again.
  void SetFlexForView(const View* view, int flex);
  void ClearFlexForView(const View* view);
  void SetDefaultFlex(int flex) { default_flex_ = flex; }
  int GetFlexForView(const View* view) const;

  void Layout(View* host) override;
  Size GetPreferredSize(const View* host) const override;
  void ViewRemoved(View* host, View* view) override;

 private:
  LayoutOrientation orientation_;
  Insets inside_border_insets_;
  int between_child_spacing_;
  LayoutAlignment main_axis_alignment_ = LayoutAlignment::kStart;
  CrossAxisAlignment cross_axis_alignment_ = CrossAxisAlignment::kStretch;
  int minimum_cross_axis_size_ = 0;
  int default_flex_ = 0;
  std::map<const View*, int> flex_;
};

}  // namespace engine

#endif  // ENGINE_VIEWS_BOX_LAYOUT_H_
