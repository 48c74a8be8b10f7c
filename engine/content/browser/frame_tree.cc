// The tree of a contents' frames: walks, and adding and taking out
// sub-frames' nodes.
#include <algorithm>
#include <utility>

#include "engine/content/browser/frame_tree_node.h"

namespace engine {

FrameTreeNode* FrameTreeNode::root() {
  FrameTreeNode* node = this;
  while (node->parent_)
    node = node->parent_;
  return node;
}

std::vector<FrameTreeNode*> FrameTreeNode::SubtreeNodes() {
  std::vector<FrameTreeNode*> nodes;
  std::vector<FrameTreeNode*> pending{this};
  while (!pending.empty()) {
    FrameTreeNode* node = pending.back();
    pending.pop_back();
    nodes.push_back(node);
    // Pushed last to first, so the first child comes out first.
    for (auto it = node->children_.rbegin(); it != node->children_.rend();
         ++it) {
      pending.push_back(it->get());
    }
  }
  return nodes;
}

FrameTreeNode* FrameTreeNode::AddChild() {
  children_.push_back(std::make_unique<FrameTreeNode>(web_contents_, this));
  return children_.back().get();
}

std::unique_ptr<FrameTreeNode> FrameTreeNode::RemoveChild(
    FrameTreeNode* child) {
  auto it = std::find_if(
      children_.begin(), children_.end(),
      [child](const std::unique_ptr<FrameTreeNode>& c) { return c.get() == child; });
  if (it == children_.end())
    return nullptr;
  std::unique_ptr<FrameTreeNode> taken = std::move(*it);
  children_.erase(it);
  return taken;
}

}  // namespace engine
