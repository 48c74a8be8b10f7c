// A frame's sub-frames: the renderer's requests for child frames (checked:
// the asking frame must be this channel's, the current one of its node, and
// the tree within its limits), their removal, the walks and a sub-frame's
// navigations (forms' POSTs and srcdoc documents included).
#include <memory>
#include <utility>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/logging.h"
#include "engine/content/browser/frame_tree_node.h"
#include "engine/content/browser/navigation_request.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/render_process_host.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/common/url_origin.h"

namespace engine {
namespace {

constexpr char kAboutSrcdocUrl[] = "about:srcdoc";

}  // namespace

void RenderFrameHostImpl::RegisterChildFrameHandlers() {
  namespace m = frame_host_channel;
  auto weak = weak_factory_.GetWeakPtr();
  host_channel_.On<m::CreateChildFrame>(
      BindRepeating(&RenderFrameHostImpl::OnCreateChildFrame, weak));
  host_channel_.On<m::DetachChildFrame>(
      BindRepeating(&RenderFrameHostImpl::OnDetachChildFrame, weak));
}

RenderFrameHostImpl* RenderFrameHostImpl::GetParent() const {
  FrameTreeNode* parent = node_->parent();
  return parent ? parent->current_frame_host() : nullptr;
}

std::vector<RenderFrameHostImpl*> RenderFrameHostImpl::GetChildren() const {
  std::vector<RenderFrameHostImpl*> children;
  if (node_->current_frame_host() != this)
    return children;  // a speculative host has no children yet
  for (const std::unique_ptr<FrameTreeNode>& child : node_->children()) {
    if (RenderFrameHostImpl* host = child->current_frame_host())
      children.push_back(host);
  }
  return children;
}

void RenderFrameHostImpl::DetachAllChildFrames() {
  WebContents* contents = GetWebContents();
  if (!contents)
    return;
  // Last first, as a document going takes its frames out; each removal
  // may run watchers, so the node's list is read again every time.
  while (!node_->children().empty())
    contents->RemoveSubFrame(node_->children().back().get());
}

void RenderFrameHostImpl::OnCreateChildFrame(
    CreateChildFrameRecord record,
    ipc::ReplyCallback<CreateChildFrameReply> reply) {
  // The channel is the frame's own: a request naming another frame is
  // forged (left unanswered, the renderer ends).
  if (record.parent_routing_id != GetRoutingId()) {
    BadMessage("a child frame for a frame this channel is not");
    return;
  }
  if (record.frame_name.size() > kMaxFrameNameBytes) {
    BadMessage("a child frame name longer than the limit");
    return;
  }
  CreateChildFrameReply refused;
  WebContents* contents = GetWebContents();
  RenderProcessHost* process = GetProcess();
  // A frame on its way out (its page moved to another renderer) makes no
  // children.
  if (!contents || !process || !live_ || node_->current_frame_host() != this) {
    std::move(reply).Run(std::move(refused));
    return;
  }
  // The limits hold for honest pages too: such a frame is refused, and the
  // page goes on without it.
  if (node_->depth() >= FrameTreeNode::kMaxFrameTreeDepth ||
      node_->root()->SubtreeNodes().size() >=
          static_cast<size_t>(FrameTreeNode::kMaxFramesPerContents)) {
    LOG(WARNING) << "Frame " << GetRoutingId()
                 << ": a child frame past the frame tree's limits is refused";
    std::move(reply).Run(std::move(refused));
    return;
  }
  FrameTreeNode* child = node_->AddChild();
  child->set_frame_name(std::move(record.frame_name));
  child->SetCurrentFrameHost(std::make_unique<RenderFrameHostImpl>(
      process, child, contents, network_factory_));
  RenderFrameHostImpl* host = child->current_frame_host();
  CreateChildFrameReply answer;
  host->CreateChildFrameInRenderer(GetActingDocumentUrl(), &answer);
  answer.created = true;
  std::move(reply).Run(std::move(answer));
  contents->NotifySubFrameCreated(host);
}

void RenderFrameHostImpl::CreateChildFrameInRenderer(
    const CanonicalUrl& creator_url,
    CreateChildFrameReply* reply) {
  RenderProcessHost* process = GetProcess();
  if (!process)
    return;
  made_for_opener_ = true;
  creator_url_ = creator_url;
  reply->page_routing_id = page_routing_id_;
  reply->frame_routing_id = GetRoutingId();
  reply->frame_tree_node_id = node_->GetId();
  reply->frame_token_high = GetGlobalFrameToken().high;
  reply->frame_token_low = GetGlobalFrameToken().low;
  reply->frame = control_.BindNewPipeAndPassReceiver();
  reply->frame_host = host_channel_.BindNewPipeAndPassRemote();
  RegisterHandlers();
  live_ = true;
  // The renderer makes the frame from the reply, before it reads these.
  DidCreatePage();
}

void RenderFrameHostImpl::OnDetachChildFrame(DetachChildFrameRecord record) {
  for (const std::unique_ptr<FrameTreeNode>& child : node_->children()) {
    RenderFrameHostImpl* host = child->current_frame_host();
    if (host && host->GetRoutingId() == record.child_routing_id) {
      if (WebContents* contents = GetWebContents())
        contents->RemoveSubFrame(child.get());
      return;
    }
  }
  // A child this frame had and lost already (its document went first) is
  // no longer found either; only the routing ids the process was given for
  // frames can be such a child.
  BadMessage("a detach of a frame that is not this frame's child");
}

std::string RenderFrameHostImpl::CommitOriginFor(const CanonicalUrl& url) const {
  if (!node_->IsMainFrame() && made_for_opener_ &&
      (url.spec() == "about:blank" || url.spec() == kAboutSrcdocUrl)) {
    return UrlOrigin::Create(creator_url_).Serialize();
  }
  return UrlOrigin::Create(url).Serialize();
}

const CanonicalUrl& RenderFrameHostImpl::DocumentUrlActedFor(
    const CanonicalUrl& url) const {
  if (!node_->IsMainFrame() && made_for_opener_ &&
      url.spec() == kAboutSrcdocUrl) {
    return creator_url_;
  }
  return url;
}

bool RenderFrameHostImpl::CheckSrcdocNavigation(
    const CanonicalUrl& url,
    const BeginNavigationRecord& record) {
  // The renderer sends srcdoc text only for an <iframe>'s own frame, and
  // only what it may show.
  if (!record.srcdoc)
    return true;
  // An object URL's document (the bytes live in the renderer) is one of an
  // origin the frame or its parent has, by the main process's own records.
  if (url.SchemeIs("blob")) {
    if (!MayShowObjectUrlDocument(url)) {
      BadMessage("an object URL document of an origin the frame does not have");
      return false;
    }
  } else if (url.spec() != kAboutSrcdocUrl) {
    BadMessage("srcdoc text with a navigation that is not to about:srcdoc");
    return false;
  } else if (node_->IsMainFrame()) {
    BadMessage("srcdoc text for a main frame");
    return false;
  }
  if (record.srcdoc->size() > kMaxSrcdocBytes) {
    BadMessage("srcdoc text longer than the limit");
    return false;
  }
  return true;
}

void RenderFrameHostImpl::BeginSubFrameNavigation(
    const CanonicalUrl& url,
    scoped_refptr<UploadBody> post_body,
    std::string post_content_type,
    std::optional<std::string> srcdoc) {
  auto navigation = std::make_unique<NavigationRequest>(
      node_, url, /*renderer_initiated=*/true);
  // A sub-frame's document is asked for with its page's user agent.
  WebContents* contents = GetWebContents();
  const NavigationEntry* entry =
      contents ? contents->GetNavigationHistory().GetLastCommittedEntry()
               : nullptr;
  if (entry && entry->is_overriding_user_agent())
    navigation->SetUserAgent(contents->GetUserAgentOverride());
  if (post_body)
    navigation->SetPostBody(std::move(post_body), std::move(post_content_type));
  if (srcdoc)
    navigation->SetSrcdoc(std::move(*srcdoc));
  node_->StartNavigation(std::move(navigation));
}

}  // namespace engine
