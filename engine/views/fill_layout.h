// FillLayout: every visible child gets the host's contents bounds; the host
// prefers the largest child's preferred size plus its insets.
#ifndef ENGINE_VIEWS_FILL_LAYOUT_H_
#define ENGINE_VIEWS_FILL_LAYOUT_H_

#include "engine/views/layout_manager.h"

namespace engine {

class FillLayout : public LayoutManager {
 public:
  FillLayout() = default;
  ~FillLayout() override = default;

  void Layout(View* host) override;
  Size GetPreferredSize(const View* host) const override;
  int GetPreferredHeightForWidth(const View* host, int width) const override;
};

}  // namespace engine

#endif  // ENGINE_VIEWS_FILL_LAYOUT_H_
