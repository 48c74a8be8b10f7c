// The zoom level of a web contents' page and its road to the renderer.
#include <cmath>

#include "engine/base/bind.h"
#include "engine/content/browser/frame_tree_node.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/storage_partition.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/browser/zoom_level_map.h"
#include "engine/content/interfaces/page_zoom_messages.h"

namespace engine {

double WebContents::GetPageZoomLevel() const {
  ZoomLevelMap* map =
      storage_partition_ ? storage_partition_->GetZoomLevelMap() : nullptr;
  return map ? map->GetZoomLevelForWebContents(this) : 0.0;
}

void WebContents::SendPageZoomLevel() {
  ZoomLevelMap* map =
      storage_partition_ ? storage_partition_->GetZoomLevelMap() : nullptr;
  if (map && !zoom_subscription_) {
    // Any change may be this page's: it is told its level again.
    zoom_subscription_ = map->AddZoomLevelChangedCallback(BindRepeating(
        [](WebContents* contents, const ZoomLevelMap::Change&) {
          contents->SendPageZoomLevel();
        },
        Unretained(this)));
  }
  if (!root_)
    return;
  const PageZoomRecord record{GetPageZoomLevel()};
  for (RenderFrameHostImpl* host :
       {root_->current_frame_host(), root_->speculative_frame_host()}) {
    if (host && host->IsRenderFrameLive())
      host->frame_control().Send<frame_control::SetPageZoomLevel>(record);
  }
}

}  // namespace engine
