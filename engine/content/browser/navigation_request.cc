// A frame's navigation, from its start to its commit.
#include "engine/content/browser/navigation_request.h"

#include <utility>

#include "engine/base/bind.h"
#include "engine/base/logging.h"
#include "engine/base/named_threads.h"
#include "engine/content/browser/frame_tree_node.h"
#include "engine/content/browser/process_access_policy.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/render_process_host.h"
#include "engine/content/browser/web_contents.h"
#include "engine/net/net_errors.h"
#include "engine/net/service/local_url_loader_factories.h"

namespace engine {
namespace {

// UI thread.
int64_t g_last_navigation_id = 0;

}  // namespace

bool IsMimeTypeShownInPage(const std::string& mime_type) {
  // clang-format off
  static constexpr const char* kShown[] = {
      "", "text/html", "application/xhtml+xml", "text/plain",
      "application/json", "text/css", "text/javascript",
      "application/javascript", "image/png", "image/jpeg", "image/gif",
  };
  // clang-format on
  for (const char* shown : kShown) {
    if (mime_type == shown)
      return true;
  }
  return false;
}

NavigationRequest::NavigationRequest(FrameTreeNode* node,
                                     CanonicalUrl url,
                                     bool renderer_initiated)
    : node_(node),
      id_(++g_last_navigation_id),
      url_(std::move(url)),
      renderer_initiated_(renderer_initiated) {
  redirect_chain_.push_back(url_);
}

NavigationRequest::~NavigationRequest() = default;

int NavigationRequest::GetFrameTreeNodeId() const {
  return node_->GetId();
}

const ResponseHeaderBlock* NavigationRequest::GetResponseHeaders() const {
  return response_received_ ? &head_.headers : nullptr;
}

RenderFrameHost* NavigationRequest::GetRenderFrameHost() const {
  return frame_host_;
}

WebContents* NavigationRequest::GetWebContents() const {
  return node_->web_contents();
}

void NavigationRequest::Start() {
  node_->web_contents()->NotifyNavigationStarted(this);
  if (finished_)
    return;  // a watcher started another navigation
  // A cross-site load starts its new renderer now, beside the request.
  if (!renderer_initiated_)
    node_->web_contents()->PrepareFrameForSite(url_);
  if (!WillStartRequest()) {
    FinishUncommitted(kNetErrorAborted);
    return;
  }
  StartLoader();
}

bool NavigationRequest::WillStartRequest() {
  // Navigation throttles run here once they exist.
  return true;
}

bool NavigationRequest::WillRedirectRequest() {
  // And here, with the redirect's new URL.
  return true;
}

bool NavigationRequest::WillProcessResponse() {
  // And here, with the response head.
  return true;
}

void NavigationRequest::StartLoader() {
  if (url_.SchemeIs("about")) {
    if (url_.path() != "blank") {
      CommitErrorPage(kNetErrorInvalidUrl);
      return;
    }
    head_.status_code = 0;
    head_.mime_type = "text/html";
    response_received_ = true;
    CommitResponse(ipc::DataPipeConsumer());
    return;
  }
  scoped_refptr<SingleThreadTaskRunner> io =
      GetTaskRunnerForRole(ThreadRole::kIO);
  scoped_refptr<UrlLoaderFactory> factory;
  if (url_.SchemeIs("data")) {
    factory = MakeRefCounted<DataUrlLoaderFactory>(io);
  } else if (url_.SchemeIsHttpOrHttps()) {
    factory = node_->web_contents()->network_loader_factory();
  } else if (url_.SchemeIs("file")) {
    // Browser-initiated file loads read any file the user can: the
    // application asked for it. A page's own navigations stay inside what
    // its renderer was granted (else ERR_ACCESS_DENIED).
    FileAccessPolicy policy;
    RenderFrameHostImpl* current = node_->current_frame_host();
    if (renderer_initiated_ && current) {
      policy = BindRepeating(
          [](int process_id, const NativePath& path) {
            return GetProcessAccessPolicy().CanReadFile(process_id, path);
          },
          current->GetProcessId());
    }
    factory = MakeRefCounted<FileUrlLoaderFactory>(io, std::move(policy));
  }
  if (!factory || !io) {
    CommitErrorPage(kNetErrorUnknownUrlScheme);
    return;
  }
  ResourceRequestRecord request;
  request.url = url_;
  request.site_for_cookies = url_;
  request.is_top_level_navigation = true;
  request.destination = RequestDestination::kDocument;
  loader_ = factory->CreateLoaderAndStart(int32_t(id_), kUrlLoadOptionNone,
                                          std::move(request), this);
}

void NavigationRequest::OnReceiveRedirect(const UrlRedirectRecord& redirect,
                                          const LoaderResponseHead& head) {
  // Only network loads redirect, and only to the network: a page may not
  // send the browser to a local file or another scheme.
  if (!redirect.new_url.SchemeIsHttpOrHttps()) {
    loader_.reset();
    CommitErrorPage(kNetErrorUnsafeRedirect);
    return;
  }
  url_ = redirect.new_url;
  redirect_chain_.push_back(url_);
  node_->web_contents()->NotifyRedirected(this);
  if (finished_)
    return;
  if (!WillRedirectRequest()) {
    loader_.reset();
    FinishUncommitted(kNetErrorAborted);
    return;
  }
  loader_->FollowRedirect(FollowRedirectParams());
}

void NavigationRequest::OnReceiveResponse(LoaderResponseHead head,
                                          ipc::DataPipeConsumer body) {
  head_ = std::move(head);
  response_received_ = true;
  if (!WillProcessResponse()) {
    loader_.reset();
    FinishUncommitted(kNetErrorAborted);
    return;
  }
  if (!IsMimeTypeShownInPage(head_.mime_type)) {
    // A download (which comes later): nothing commits.
    loader_.reset();
    FinishUncommitted(kNetErrorAborted);
    return;
  }
  CommitResponse(std::move(body));
}

void NavigationRequest::OnComplete(const LoadCompletionStatus& status) {
  if (response_received_) {
    // The body is all written. A finished navigation kept for it goes now.
    if (finished_) {
      node_->ReleaseFinishedNavigation(this);
    } else {
      // Not yet committed: the loader may go, its pipe holds the body.
      body_complete_ = true;
    }
    return;
  }
  if (finished_)
    return;
  loader_.reset();
  CommitErrorPage(status.error_code != 0 ? status.error_code
                                         : kNetErrorFailed);
}

RenderFrameHostImpl* NavigationRequest::CommittingFrameHost() const {
  if (RenderFrameHostImpl* speculative = node_->speculative_frame_host())
    return speculative;
  return node_->current_frame_host();
}

void NavigationRequest::CommitResponse(ipc::DataPipeConsumer body) {
  RenderFrameHostImpl* frame = CommittingFrameHost();
  if (!frame || !frame->IsRenderFrameLive()) {
    FinishUncommitted(kNetErrorAborted);
    return;
  }
  frame_host_ = frame;
  if (url_.SchemeIs("file")) {
    // The document may read what lies beside it.
    if (std::optional<NativePath> path = FilePathFromFileUrl(url_)) {
      std::string directory = path->value();
      size_t slash = directory.rfind('/');
      directory = slash == std::string::npos ? "" : directory.substr(0, slash);
      GetProcessAccessPolicy().GrantReadFile(
          frame->GetProcessId(),
          NativePath(directory.empty() ? "/" : directory));
    }
  }
  node_->web_contents()->NotifyReadyToCommit(this);
  if (finished_ || frame != CommittingFrameHost() ||
      !frame->IsRenderFrameLive()) {
    return;  // a watcher started another navigation or closed the frame
  }
  frame->CommitNavigation(this, head_, std::move(body));
}

void NavigationRequest::CommitErrorPage(int net_error) {
  RenderFrameHostImpl* frame = CommittingFrameHost();
  net_error_ = net_error;
  if (!frame || !frame->IsRenderFrameLive()) {
    FinishUncommitted(net_error);
    return;
  }
  frame_host_ = frame;
  error_page_ = true;
  node_->web_contents()->NotifyReadyToCommit(this);
  if (finished_ || frame != CommittingFrameHost() ||
      !frame->IsRenderFrameLive()) {
    return;
  }
  frame->CommitFailedNavigation(this, net_error);
}

void NavigationRequest::DidCommit(RenderFrameHostImpl* frame_host) {
  if (finished_)
    return;
  committed_ = true;
  finished_ = true;
  if (body_complete_)
    loader_.reset();
  if (frame_host == node_->speculative_frame_host())
    node_->web_contents()->SwapToSpeculativeFrame();
  node_->web_contents()->NotifyNavigationFinished(this);
  node_->FinishNavigation(this);
}

void NavigationRequest::Abort() {
  if (finished_)
    return;
  loader_.reset();
  FinishUncommitted(kNetErrorAborted);
}

void NavigationRequest::FinishUncommitted(int net_error) {
  if (finished_)
    return;
  finished_ = true;
  net_error_ = net_error;
  frame_host_ = nullptr;
  node_->web_contents()->DiscardSpeculativeFrame();
  node_->web_contents()->NotifyNavigationFinished(this);
  node_->FinishNavigation(this);
}

}  // namespace engine
