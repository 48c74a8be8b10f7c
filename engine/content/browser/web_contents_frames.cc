// A contents' sub-frames: watchers hearing of child frames as they come and
// go, and walks over the frame tree.
#include <memory>
#include <vector>

#include "engine/content/browser/frame_tree_node.h"
#include "engine/content/browser/navigation_request.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/browser/web_contents_watcher.h"

namespace engine {

void WebContents::NotifySubFrameCreated(RenderFrameHostImpl* frame) {
  for (WebContentsWatcher& watcher : watchers_)
    watcher.RenderFrameCreated(frame);
}

void WebContents::RemoveSubFrame(FrameTreeNode* node) {
  FrameTreeNode* parent = node ? node->parent() : nullptr;
  if (!parent || node->web_contents() != this)
    return;
  // Watchers hear of the deepest frames first, while every host still
  // lives; then the subtree goes at once.
  std::vector<FrameTreeNode*> nodes = node->SubtreeNodes();
  DestroyInnerContentsIn(nodes);
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    RenderFrameHostImpl* host = (*it)->current_frame_host();
    if (!host)
      continue;
    for (WebContentsWatcher& watcher : watchers_)
      watcher.RenderFrameDeleted(host);
  }
  std::unique_ptr<FrameTreeNode> removed = parent->RemoveChild(node);
}

void WebContents::NotifySubFrameNavigationEnded(
    NavigationRequest* navigation) {
  if (navigation->HasCommitted())
    return;
  FrameTreeNode* node = FrameTreeNode::FromId(navigation->GetFrameTreeNodeId());
  RenderFrameHostImpl* host = node ? node->current_frame_host() : nullptr;
  // One replaced by a newer navigation of the frame leaves the wait to it.
  if (!node || node->navigation_request() != navigation)
    return;
  if (host && host->IsRenderFrameLive()) {
    host->frame_control().Send<frame_control::SubFrameNavigationEnded>(
        SubFrameNavigationEndedRecord{navigation->GetNetErrorCode()});
  }
}

void WebContents::ForEachRenderFrameHost(
    const RepeatingCallback<void(RenderFrameHost*)>& visit) const {
  if (!root_)
    return;
  for (FrameTreeNode* node : root_->SubtreeNodes()) {
    if (RenderFrameHostImpl* host = node->current_frame_host())
      visit.Run(host);
  }
}

}  // namespace engine
