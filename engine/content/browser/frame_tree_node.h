// FrameTreeNode: one frame of a web contents as a place, across the
// documents and frame hosts it has over time: its browser-wide id, its
// current RenderFrameHostImpl, the speculative one a cross-site navigation
// commits into (in another process) and the navigation running in it. A
// contents' nodes form a tree: its main frame at the root, each <iframe> of a
// document a child of the document's node (frame_tree.cc). A tree is at most
// kMaxFrameTreeDepth levels below the root and holds at most
// kMaxFramesPerContents nodes, so a page cannot exhaust the main process.
//
// Ownership: owned by its WebContents; owns its frame host and navigation.
// Threading: the UI thread.
#ifndef ENGINE_CONTENT_BROWSER_FRAME_TREE_NODE_H_
#define ENGINE_CONTENT_BROWSER_FRAME_TREE_NODE_H_

#include <memory>
#include <string>
#include <vector>

#include "engine/content/browser/navigation_request.h"
#include "engine/content/browser/render_frame_host_impl.h"

namespace engine {

class WebContents;

class FrameTreeNode {
 public:
  // Sub-frames below the main frame, at most.
  static constexpr int kMaxFrameTreeDepth = 16;
  // Nodes of one contents (its main frame included), at most.
  static constexpr int kMaxFramesPerContents = 256;

  explicit FrameTreeNode(WebContents* web_contents,
                         FrameTreeNode* parent = nullptr);
  FrameTreeNode(const FrameTreeNode&) = delete;
  FrameTreeNode& operator=(const FrameTreeNode&) = delete;
  ~FrameTreeNode();

  // The live node with that id, or null.
  static FrameTreeNode* FromId(int id);

  int GetId() const { return id_; }
  // The tree (frame_tree.cc). The root has no parent and depth 0.
  FrameTreeNode* parent() const { return parent_; }
  bool IsMainFrame() const { return parent_ == nullptr; }
  int depth() const { return depth_; }
  FrameTreeNode* root();
  const std::vector<std::unique_ptr<FrameTreeNode>>& children() const {
    return children_;
  }
  // The nodes of this subtree (this one first), in pre-order.
  std::vector<FrameTreeNode*> SubtreeNodes();
  // Adds a child node and returns it (owned by this node).
  FrameTreeNode* AddChild();
  // Takes `child` out of the tree (null when it is none of this node's).
  std::unique_ptr<FrameTreeNode> RemoveChild(FrameTreeNode* child);
  // The name the frame's element gave it.
  const std::string& frame_name() const { return frame_name_; }
  void set_frame_name(std::string name) { frame_name_ = std::move(name); }
  WebContents* web_contents() const { return web_contents_; }
  RenderFrameHostImpl* current_frame_host() const { return current_.get(); }
  RenderFrameHostImpl* speculative_frame_host() const {
    return speculative_.get();
  }
  void SetSpeculativeFrameHost(std::unique_ptr<RenderFrameHostImpl> host) {
    speculative_ = std::move(host);
  }
  std::unique_ptr<RenderFrameHostImpl> TakeSpeculativeFrameHost() {
    return std::move(speculative_);
  }
  NavigationRequest* navigation_request() const { return navigation_.get(); }

  // Replaces the frame host (the old one goes after the watchers heard).
  void SetCurrentFrameHost(std::unique_ptr<RenderFrameHostImpl> host);
  std::unique_ptr<RenderFrameHostImpl> TakeCurrentFrameHost();
  // Starts `navigation`, replacing (and ending) one that runs.
  void StartNavigation(std::unique_ptr<NavigationRequest> navigation);
  // Ends the navigation that runs, if any, uncommitted (ERR_ABORTED).
  void CancelNavigation();
  // The navigation finished: it is deleted, or, while its loader still
  // writes the committed document's body, kept until the loader completes
  // (destroying a loader cancels its body).
  void FinishNavigation(NavigationRequest* navigation);
  // A finished navigation's loader completed.
  void ReleaseFinishedNavigation(NavigationRequest* navigation);

 private:
  const int id_;
  WebContents* const web_contents_;
  FrameTreeNode* const parent_;
  const int depth_;
  std::string frame_name_;
  std::unique_ptr<RenderFrameHostImpl> current_;
  std::unique_ptr<RenderFrameHostImpl> speculative_;
  std::unique_ptr<NavigationRequest> navigation_;
  std::vector<std::unique_ptr<NavigationRequest>> writing_bodies_;
  std::vector<std::unique_ptr<FrameTreeNode>> children_;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_FRAME_TREE_NODE_H_
