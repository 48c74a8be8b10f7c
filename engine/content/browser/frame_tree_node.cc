// A frame as a place in its web contents.
#include "engine/content/browser/frame_tree_node.h"

#include <map>
#include <utility>

#include "engine/base/bind.h"
#include "engine/base/no_destructor.h"
#include "engine/base/single_thread_task_runner.h"

namespace engine {
namespace {

// UI thread.
int g_last_frame_tree_node_id = 0;

std::map<int, FrameTreeNode*>& LiveNodes() {
  static NoDestructor<std::map<int, FrameTreeNode*>> nodes;
  return *nodes;
}

}  // namespace

FrameTreeNode::FrameTreeNode(WebContents* web_contents, FrameTreeNode* parent)
    : id_(++g_last_frame_tree_node_id),
      web_contents_(web_contents),
      parent_(parent),
      depth_(parent ? parent->depth_ + 1 : 0) {
  LiveNodes()[id_] = this;
}

FrameTreeNode::~FrameTreeNode() {
  // Children first: their hosts and navigations go before this node's.
  children_.clear();
  navigation_.reset();
  writing_bodies_.clear();
  speculative_.reset();
  current_.reset();
  LiveNodes().erase(id_);
}

// static
FrameTreeNode* FrameTreeNode::FromId(int id) {
  auto it = LiveNodes().find(id);
  return it == LiveNodes().end() ? nullptr : it->second;
}

void FrameTreeNode::SetCurrentFrameHost(
    std::unique_ptr<RenderFrameHostImpl> host) {
  current_ = std::move(host);
}

std::unique_ptr<RenderFrameHostImpl> FrameTreeNode::TakeCurrentFrameHost() {
  return std::move(current_);
}

void FrameTreeNode::StartNavigation(
    std::unique_ptr<NavigationRequest> navigation) {
  // The one it replaces ends now, uncommitted; it is deleted from a task, as
  // this may run inside its own calls (a watcher that navigates from a
  // navigation's notification).
  std::unique_ptr<NavigationRequest> replaced = std::move(navigation_);
  navigation_ = std::move(navigation);
  if (replaced) {
    replaced->Abort();
    SingleThreadTaskRunner::GetCurrentDefault()->DeleteSoon(
        FROM_HERE, std::move(replaced));
  }
  navigation_->Start();
}

void FrameTreeNode::CancelNavigation() {
  std::unique_ptr<NavigationRequest> cancelled = std::move(navigation_);
  if (!cancelled)
    return;
  cancelled->Abort();
  SingleThreadTaskRunner::GetCurrentDefault()->DeleteSoon(FROM_HERE,
                                                         std::move(cancelled));
}

void FrameTreeNode::FinishNavigation(NavigationRequest* navigation) {
  if (navigation_.get() != navigation)
    return;
  if (navigation->loading_body()) {
    writing_bodies_.push_back(std::move(navigation_));
    return;
  }
  // Deleted from a task: the caller (often a loader's client call) is still
  // on the stack.
  SingleThreadTaskRunner::GetCurrentDefault()->DeleteSoon(
      FROM_HERE, std::move(navigation_));
}

void FrameTreeNode::ReleaseFinishedNavigation(NavigationRequest* navigation) {
  for (auto it = writing_bodies_.begin(); it != writing_bodies_.end(); ++it) {
    if (it->get() == navigation) {
      SingleThreadTaskRunner::GetCurrentDefault()->DeleteSoon(
          FROM_HERE, std::move(*it));
      writing_bodies_.erase(it);
      return;
    }
  }
}

}  // namespace engine
