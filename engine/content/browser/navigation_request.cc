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
#include "engine/content/common/content_browser_client.h"
#include "engine/content/common/content_client.h"
#include "engine/net/net_errors.h"
#include "engine/net/service/local_url_loader_factories.h"
#include "engine/net/service/pipe_body_job.h"

namespace engine {
namespace {

// UI thread.
int64_t g_last_navigation_id = 0;
bool g_log_decisions = false;

std::vector<NavigationThrottleRunner::Decision>& DecisionLog() {
  static auto* log = new std::vector<NavigationThrottleRunner::Decision>();
  return *log;
}

}  // namespace

int64_t NextNavigationId() {
  return ++g_last_navigation_id;
}

void SetNavigationDecisionLogging(bool on) {
  g_log_decisions = on;
  DecisionLog().clear();
}

const std::vector<NavigationThrottleRunner::Decision>&
GetNavigationDecisionLog() {
  return DecisionLog();
}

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
                                     bool renderer_initiated,
                                     uint32_t transition,
                                     int32_t entry_id,
                                     std::string page_state)
    : node_(node),
      id_(NextNavigationId()),
      url_(std::move(url)),
      renderer_initiated_(renderer_initiated),
      transition_(transition),
      entry_id_(entry_id),
      page_state_(std::move(page_state)) {
  redirect_chain_.push_back(url_);
}

void NavigationRequest::SetPostBody(scoped_refptr<UploadBody> body,
                                    std::string content_type) {
  method_ = "POST";
  post_body_ = std::move(body);
  post_content_type_ = std::move(content_type);
}

void NavigationRequest::AddExtraHeaders(std::string_view lines) {
  auto trim = [](std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
      text.remove_prefix(1);
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
      text.remove_suffix(1);
    }
    return text;
  };
  while (!lines.empty()) {
    const size_t end = lines.find('\n');
    std::string_view line = lines.substr(0, end);
    lines = end == std::string_view::npos ? std::string_view()
                                          : lines.substr(end + 1);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0)
      continue;
    // SetHeader refuses names and values that are no header's.
    extra_headers_.SetHeader(trim(line.substr(0, colon)),
                             trim(line.substr(colon + 1)));
  }
}

NavigationRequest::~NavigationRequest() {
  // Decisions of a navigation that ended while held (a deferral it never
  // left) are logged too.
  FlushDecisions();
}

void NavigationRequest::FlushDecisions() {
  if (!throttles_)
    return;
  const auto& decisions = throttles_->decisions();
  if (g_log_decisions) {
    DecisionLog().insert(DecisionLog().end(),
                         decisions.begin() + flushed_decisions_,
                         decisions.end());
  }
  flushed_decisions_ = decisions.size();
}

bool NavigationRequest::IsInMainFrame() const {
  return node_->IsMainFrame();
}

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
  if (!renderer_initiated_ && node_->IsMainFrame())
    node_->web_contents()->PrepareFrameForSite(url_);
  throttles_ = std::make_unique<NavigationThrottleRunner>(this, id_);
  ContentClient* content = GetContentClient();
  if (content && content->browser()) {
    WeakPtr<NavigationRequest> alive = weak_factory_.GetWeakPtr();
    std::vector<std::unique_ptr<NavigationThrottle>> throttles =
        content->browser()->CreateNavigationThrottles(this);
    if (!alive || finished_)
      return;  // the client started another navigation
    for (auto& throttle : throttles) {
      if (throttle && throttle->navigation_handle() != this) {
        LOG(ERROR) << "navigation " << id_
                   << ": a throttle made for another navigation is dropped";
        continue;
      }
      throttles_->AddThrottle(std::move(throttle));
    }
  }
  RunThrottleStage(Stage::kRequestStart);
}

void NavigationRequest::RunThrottleStage(Stage stage) {
  throttles_->ProcessStage(stage);
}

void NavigationRequest::OnThrottleChecksComplete(
    Stage stage,
    NavigationThrottle::ThrottleCheckResult result) {
  FlushDecisions();
  if (finished_ || error_page_)
    return;  // ended, or failed, while the checks were held
  if (result.StopsNavigation()) {
    loader_.reset();
    held_body_ = ipc::DataPipeConsumer();
    if (result.action() == NavigationThrottle::kBlock) {
      // The request is refused; its error document commits in its place.
      response_received_ = false;
      CommitErrorPage(result.net_error());
    } else {
      FinishUncommitted(result.net_error());
    }
    return;
  }
  switch (stage) {
    case Stage::kRequestStart:
      StartLoader();
      return;
    case Stage::kRequestRedirect:
      if (loader_)
        loader_->FollowRedirect(FollowRedirectParams());
      return;
    case Stage::kResponseStart:
      if (!IsMimeTypeShownInPage(head_.mime_type)) {
        // A download (which comes later): nothing commits.
        loader_.reset();
        held_body_ = ipc::DataPipeConsumer();
        FinishUncommitted(kNetErrorAborted);
        return;
      }
      CommitResponse(std::move(held_body_));
      return;
    case Stage::kRequestFailed:
      CommitErrorPage(failed_error_);
      return;
  }
}

void NavigationRequest::FailRequest(int net_error) {
  loader_.reset();
  failed_error_ = net_error;
  net_error_ = net_error;
  if (throttles_->current_stage()) {
    // The load failed while a throttle holds another stage: the error
    // document commits without waiting for it.
    CommitErrorPage(net_error);
    return;
  }
  RunThrottleStage(Stage::kRequestFailed);
}

void NavigationRequest::StartLoader() {
  scoped_refptr<SingleThreadTaskRunner> io =
      GetTaskRunnerForRole(ThreadRole::kIO);
  if (((url_.SchemeIs("about") && url_.path() == "srcdoc") ||
       url_.SchemeIs("blob")) &&
      srcdoc_ && io) {
    // The frame's srcdoc text (or the HTML document of an object URL, read
    // by the renderer) is the response: an HTML body in UTF-8, passing the
    // response's checks as any other.
    LoaderResponseHead head;
    head.status_code = 0;
    head.mime_type = "text/html";
    head.charset = "utf-8";
    loader_ = StartPipeBodyJob(io,
                               std::make_unique<StringBodySource>(
                                   std::move(head), std::move(*srcdoc_)),
                               this);
    srcdoc_.reset();
    return;
  }
  if (url_.SchemeIs("blob")) {
    if (srcdoc_)
      FailRequest(kNetErrorFileNotFound);  // no IO thread to load it on
    else
      StartObjectUrlLoad();
    return;
  }
  if (url_.SchemeIs("about")) {
    if (url_.path() != "blank") {
      FailRequest(kNetErrorInvalidUrl);
      return;
    }
    head_.status_code = 0;
    head_.mime_type = "text/html";
    response_received_ = true;
    CommitResponse(ipc::DataPipeConsumer());
    return;
  }
  scoped_refptr<UrlLoaderFactory> factory;
  if (url_.SchemeIs("data")) {
    factory = MakeRefCounted<DataUrlLoaderFactory>(io);
  } else if (url_.SchemeIsHttpOrHttps()) {
    factory = node_->web_contents()->network_loader_factory();
  } else {
    // Browser-initiated file loads read any file the user can: the
    // application asked for it. A page's own navigations stay inside what
    // its renderer was granted (else ERR_ACCESS_DENIED), whichever factory
    // loads them.
    FileAccessPolicy policy;
    RenderFrameHostImpl* current = node_->current_frame_host();
    if (renderer_initiated_ && current) {
      policy = BindRepeating(
          [](int process_id, const NativePath& path) {
            return GetProcessAccessPolicy().CanReadFile(process_id, path);
          },
          current->GetProcessId());
    }
    ContentClient* content = GetContentClient();
    if (content && content->browser()) {
      factory = content->browser()->CreateNavigationLoaderFactory(
          std::string(url_.scheme()), node_->GetId(), policy);
    }
    if (!factory && url_.SchemeIs("file"))
      factory = MakeRefCounted<FileUrlLoaderFactory>(io, std::move(policy));
  }
  if (!factory && renderer_initiated_ && !url_.SchemeIs("file") &&
      !url_.SchemeIs("about") && !url_.SchemeIs("javascript")) {
    ContentClient* content = GetContentClient();
    if (content && content->browser() &&
        content->browser()->OpenExternalProtocolUrl(url_, node_->web_contents(),
                                                     node_->GetId())) {
      FinishUncommitted(kNetErrorAborted);
      return;
    }
  }
  if (!factory || !io) {
    FailRequest(kNetErrorUnknownUrlScheme);
    return;
  }
  ResourceRequestRecord request;
  request.url = url_;
  request.site_for_cookies = url_;
  request.is_top_level_navigation = true;
  request.destination = RequestDestination::kDocument;
  request.method = method_;
  for (const RequestHeaderList::Header& header : extra_headers_.headers())
    request.headers.SetHeader(header.name, header.value);
  if (!user_agent_.empty())
    request.headers.SetHeader("User-Agent", user_agent_);
  if (method_ == "POST") {
    request.body = post_body_;
    if (!post_content_type_.empty())
      request.headers.SetHeader("Content-Type", post_content_type_);
  }
  loader_ = factory->CreateLoaderAndStart(int32_t(id_), kUrlLoadOptionNone,
                                          std::move(request), this);
}

void NavigationRequest::OnReceiveRedirect(const UrlRedirectRecord& redirect,
                                          const LoaderResponseHead& head) {
  // Only network loads redirect, and only to the network: a page may not
  // send the browser to a local file or another scheme.
  if (!redirect.new_url.SchemeIsHttpOrHttps()) {
    FailRequest(kNetErrorUnsafeRedirect);
    return;
  }
  url_ = redirect.new_url;
  if (!redirect.new_method.empty() && redirect.new_method != method_) {
    // 303 (and 301/302 after a POST): the form's data stays behind.
    method_ = redirect.new_method;
    post_body_ = nullptr;
    post_content_type_.clear();
  }
  redirect_chain_.push_back(url_);
  node_->web_contents()->NotifyRedirected(this);
  if (finished_)
    return;
  // The redirect is followed once its checks proceed.
  RunThrottleStage(Stage::kRequestRedirect);
}

void NavigationRequest::OnReceiveResponse(LoaderResponseHead head,
                                          ipc::DataPipeConsumer body) {
  head_ = std::move(head);
  response_received_ = true;
  held_body_ = std::move(body);
  RunThrottleStage(Stage::kResponseStart);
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
  FailRequest(status.error_code != 0 ? status.error_code : kNetErrorFailed);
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
  // A body held in memory crosses to the renderer in a pipe; when the
  // system refuses one, the error document commits instead of an empty page.
  if (body.holds_bytes() && !body.MoveHeldBytesToPipe()) {
    loader_.reset();
    CommitErrorPage(kNetErrorInsufficientResources);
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
  if (node_->IsMainFrame())
    node_->web_contents()->DiscardSpeculativeFrame();
  node_->web_contents()->NotifyNavigationFinished(this);
  node_->FinishNavigation(this);
}

}  // namespace engine
