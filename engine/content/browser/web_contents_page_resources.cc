// What the main document declares about the page: icon candidates and
// theme colour, kept and told to the watchers.
#include <utility>

#include "engine/content/browser/frame_tree_node.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/browser/web_contents_watcher.h"

namespace engine {

void WebContents::NotifyFaviconCandidates(
    RenderFrameHostImpl* frame,
    std::vector<FaviconCandidate> candidates) {
  if (!frame->frame_tree_node()->IsMainFrame())
    return;
  favicon_candidates_ = std::move(candidates);
  for (WebContentsWatcher& watcher : watchers_)
    watcher.DidUpdateFaviconCandidates(favicon_candidates_);
}

void WebContents::NotifyThemeColor(RenderFrameHostImpl* frame,
                                   std::optional<uint32_t> color) {
  if (!frame->frame_tree_node()->IsMainFrame() || color == theme_color_)
    return;
  theme_color_ = color;
  for (WebContentsWatcher& watcher : watchers_)
    watcher.DidChangeThemeColor(theme_color_);
}

}  // namespace engine
