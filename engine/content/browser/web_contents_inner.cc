// Inner contents: a page shown in a sub-frame of another page (a guest in
// its embedder), in a renderer of its own. The outer contents owns it by the
// node of the frame it is shown in.
#include <algorithm>
#include <utility>

#include "engine/content/browser/frame_tree_node.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/render_widget_host_view.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/interfaces/page_view_messages.h"

namespace engine {

namespace {

// The node of `frame` in `contents`' tree, or null.
FrameTreeNode* NodeOfFrame(const WebContents* contents,
                           const RenderFrameHost* frame) {
  FrameTreeNode* root = contents->GetPrimaryFrameTree();
  if (!root || !frame)
    return nullptr;
  for (FrameTreeNode* node : root->SubtreeNodes()) {
    if (node->current_frame_host() == frame)
      return node;
  }
  return nullptr;
}

}  // namespace

bool WebContents::AttachInnerWebContents(std::unique_ptr<WebContents>* inner,
                                         RenderFrameHost* outer_frame) {
  WebContents* raw = inner ? inner->get() : nullptr;
  if (!raw || raw == this || raw->outer_contents_)
    return false;
  // Only a sub-frame shows another page, and never one of the pages this
  // contents is shown in.
  FrameTreeNode* node = NodeOfFrame(this, outer_frame);
  if (!node || node->IsMainFrame())
    return false;
  for (WebContents* outer = this; outer; outer = outer->GetOuterWebContents()) {
    if (outer == raw)
      return false;
  }
  // One page per frame: a page shown in that frame before goes.
  DestroyInnerContentsIn({node});
  raw->outer_contents_ = GetWeakPtr();
  raw->outer_frame_tree_node_id_ = node->GetId();
  inner_contents_.push_back({node->GetId(), std::move(*inner)});
  raw->SendGeometryToOuterFrame();
  return true;
}

RenderFrameHost* WebContents::GetOuterFrame() const {
  if (!outer_contents_)
    return nullptr;
  FrameTreeNode* node = FrameTreeNode::FromId(outer_frame_tree_node_id_);
  if (!node || node->web_contents() != outer_contents_.get())
    return nullptr;
  return node->current_frame_host();
}

std::vector<WebContents*> WebContents::GetInnerWebContents() const {
  std::vector<WebContents*> inner;
  for (const InnerContents& entry : inner_contents_)
    inner.push_back(entry.contents.get());
  return inner;
}

void WebContents::SendGeometryToOuterFrame() {
  auto* frame = static_cast<RenderFrameHostImpl*>(GetOuterFrame());
  if (!frame || !frame->IsRenderFrameLive() || !view_)
    return;
  const Rect bounds = view_->GetViewBounds();
  frame->frame_control().Send<frame_control::UpdateViewGeometry>(
      ViewGeometryRecord{bounds.width(), bounds.height(),
                         double(view_->GetDeviceScaleFactor())});
}

void WebContents::DestroyInnerContentsIn(
    const std::vector<FrameTreeNode*>& nodes) {
  std::vector<std::unique_ptr<WebContents>> going;
  for (auto it = inner_contents_.begin(); it != inner_contents_.end();) {
    const bool shown_there =
        std::any_of(nodes.begin(), nodes.end(), [&](FrameTreeNode* node) {
          return node->GetId() == it->outer_frame_tree_node_id;
        });
    if (shown_there) {
      going.push_back(std::move(it->contents));
      it = inner_contents_.erase(it);
    } else {
      ++it;
    }
  }
  // Destroyed once out of the list: their watchers may look at it.
  going.clear();
}

std::unique_ptr<WebContents> WebContents::DetachFromOuterContents() {
  // The frame it leaves shows nothing any more.
  auto* frame = static_cast<RenderFrameHostImpl*>(GetOuterFrame());
  if (frame && frame->IsRenderFrameLive()) {
    frame->frame_control().Send<frame_control::UpdateViewGeometry>(
        ViewGeometryRecord{0, 0,
                           view_ ? double(view_->GetDeviceScaleFactor()) : 1.0});
  }
  WebContents* outer = outer_contents_.get();
  outer_contents_ = nullptr;
  outer_frame_tree_node_id_ = 0;
  if (!outer)
    return nullptr;
  for (auto it = outer->inner_contents_.begin();
       it != outer->inner_contents_.end(); ++it) {
    if (it->contents.get() == this) {
      std::unique_ptr<WebContents> self = std::move(it->contents);
      outer->inner_contents_.erase(it);
      return self;
    }
  }
  return nullptr;
}

}  // namespace engine
