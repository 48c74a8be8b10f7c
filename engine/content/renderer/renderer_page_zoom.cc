// The page's zoom: its level, what the documents see of it, and the pinch
// range.
#include "engine/content/renderer/renderer_page_view.h"

#include <cmath>

#include "engine/content/common/page_zoom.h"

namespace engine {

// Derives the zoomed view from the unzoomed `state_` on each call, so rounding never builds up,
// while a new level is published to the document with a `resize` event. At factor 2, 800 by 600 at
// scale 1 becomes 400 by 300 at scale 2.
DomPageView RendererPageView::ZoomedState() const {
  DomPageView zoomed = state_;
  const double factor = ZoomLevelToFactor(zoom_level_);
  // A factor that cannot divide the size leaves the view unzoomed.
  if (!std::isfinite(factor) || factor <= 0)
    return zoomed;
  zoomed.width = static_cast<int>(std::lround(state_.width / factor));
  zoomed.height = static_cast<int>(std::lround(state_.height / factor));
  zoomed.device_scale_factor = state_.device_scale_factor * factor;
  return zoomed;
}

void RendererPageView::SetZoomLevel(double level) {
  // An equal level fires no event.
  if (!std::isfinite(level) || level == zoom_level_)
    return;
  zoom_level_ = level;
  Publish("resize", DomEventInterface::kEvent, /*at_document=*/false,
          /*bubbles=*/false);
}

void RendererPageView::OnSetPageZoomLevel(PageZoomRecord record) {
  SetZoomLevel(record.zoom_level);
}

void RendererPageView::SetPageScaleLimits(float minimum, float maximum) {
  minimum_page_scale_ = minimum;
  maximum_page_scale_ = maximum;
}

}  // namespace engine
