// Windows a page opens: the embedder's decision, the new contents beside its
// opener (same renderer, scriptable) or in a new renderer (no script access),
// and what such a window asks of its embedder and its opener later.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/browser/frame_tree_node.h"
#include "engine/content/browser/guest_delegate.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/render_process_host.h"
#include "engine/content/browser/render_widget_host_view.h"
#include "engine/content/browser/site_instance.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/browser/web_contents_embedder_hooks.h"
#include "engine/content/common/page_transition.h"
#include "engine/content/common/url_origin.h"
#include "engine/content/interfaces/frame_window_messages.h"

namespace engine {

namespace {

// Reads the placement a window.open features text asks for ("left=10,
// width=300 ..."): names are case-insensitive, separated by commas or
// whitespace. Any placement makes the window a popup.
void ReadWindowFeatures(const std::string& features,
                        NewWindowRequest* request) {
  bool placed = false;
  size_t at = 0;
  auto separator = [](char c) {
    return c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r' ||
           c == '\f';
  };
  while (at < features.size()) {
    while (at < features.size() && separator(features[at]))
      ++at;
    size_t end = at;
    while (end < features.size() && !separator(features[end]) &&
           features[end] != '=') {
      ++end;
    }
    std::string name;
    for (size_t i = at; i < end; ++i) {
      const char c = features[i];
      name.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
    }
    std::string value;
    at = end;
    while (at < features.size() && features[at] == ' ')
      ++at;
    if (at < features.size() && features[at] == '=') {
      ++at;
      while (at < features.size() && features[at] == ' ')
        ++at;
      while (at < features.size() && !separator(features[at]))
        value.push_back(features[at++]);
    }
    // A number's leading digits (a sign first); anything else is 0.
    int64_t number = 0;
    size_t i = 0;
    const bool negative = !value.empty() && value[0] == '-';
    if (!value.empty() && (value[0] == '-' || value[0] == '+'))
      i = 1;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
      number = std::min<int64_t>(number * 10 + (value[i] - '0'), 1 << 24);
    const int size = int(negative ? -number : number);
    if (name == "left" || name == "screenx") {
      request->initial_rect.set_x(size);
      placed = true;
    } else if (name == "top" || name == "screeny") {
      request->initial_rect.set_y(size);
      placed = true;
    } else if (name == "width" || name == "innerwidth") {
      request->initial_rect.set_width(std::max(size, 0));
      placed = true;
    } else if (name == "height" || name == "innerheight") {
      request->initial_rect.set_height(std::max(size, 0));
      placed = true;
    } else if (name == "popup" && value != "0" && value != "no" &&
               value != "false") {
      placed = true;
    }
  }
  if (placed)
    request->disposition = WindowOpenDisposition::kNewPopup;
}

}  // namespace

// static
std::unique_ptr<WebContents> WebContents::CreateBesideOpener(
    const CreateParams& params) {
  RenderFrameHostImpl* opener = params.opener;
  WebContents* opener_contents = opener->GetWebContents();
  RenderProcessHost* process = opener->GetProcess();
  auto created = std::make_unique<WebContents>();
  created->TakeCommonCreateParams(params);
  created->site_instance_ =
      opener_contents ? opener_contents->site_instance_ : nullptr;
  created->root_ = std::make_unique<FrameTreeNode>(created.get());
  // An opener whose renderer is gone leaves a contents without a page,
  // which the new-window road refuses.
  if (!process || !created->site_instance_)
    return created;
  created->Observe(process);
  created->root_->SetCurrentFrameHost(std::make_unique<RenderFrameHostImpl>(
      process, created->root_.get(), created.get(),
      params.network_loader_factory));
  return created;
}

RenderWidgetHostView* WebContents::CreateRenderWidgetHostView() {
  if (!view_ && root_ && root_->current_frame_host()) {
    // The page its opener's renderer makes starts shown; a hidden view
    // tells it otherwise once it is made (RenderWidgetHostView::
    // DidCreatePage).
    view_ = std::make_unique<RenderWidgetHostView>(this, Size(), hidden_);
  }
  return view_.get();
}

RenderFrameHost* WebContents::GetOpener() const {
  FrameTreeNode* node = opener_frame_tree_node_id_
                            ? FrameTreeNode::FromId(opener_frame_tree_node_id_)
                            : nullptr;
  return node ? node->current_frame_host() : nullptr;
}

void WebContents::CreateNewWindow(
    RenderFrameHostImpl* opener,
    const CreateNewWindowRecord& record,
    OnceCallback<void(CreateNewWindowReply)> reply) {
  NewWindowRequest request;
  request.opener = opener;
  request.target_url = CanonicalUrl(record.url);
  request.frame_name = record.frame_name;
  request.raw_features = record.raw_features;
  request.user_gesture = record.user_gesture;
  request.opener_suppressed = record.opener_suppressed;
  ReadWindowFeatures(record.raw_features, &request);

  WeakPtr<WebContents> self = GetWeakPtr();
  WebContentsEmbedderHooks* hooks = embedder_hooks_;
  const NewWindowDecision decision =
      hooks ? hooks->DecideNewWindow(this, request)
            : NewWindowDecision::kRefuse;
  RenderProcessHost* process = opener->GetProcess();
  if (!self || decision == NewWindowDecision::kRefuse || !process ||
      embedder_hooks_ != hooks) {
    std::move(reply).Run(CreateNewWindowReply());
    return;
  }
  const bool script_access = decision == NewWindowDecision::kAllow &&
                             !record.opener_suppressed;
  CreateNewWindowReply answer;
  CreateParams params;
  params.network_loader_factory = network_loader_factory_;
  params.network_websocket_factory = network_websocket_factory_;
  params.storage_partition = storage_partition_;
  params.initially_hidden =
      request.disposition == WindowOpenDisposition::kNewBackgroundPage;
  params.opener_suppressed = record.opener_suppressed;
  // Same browsing instance, same renderer: the opener's renderer makes the
  // page itself from the reply.
  if (script_access)
    params.opener = opener;
  hooks->WillCreateNewContents(this, request);
  // A guest's windows are its delegate's to make.
  GuestDelegate* guest_delegate = guest_delegate_;
  std::unique_ptr<WebContents> created =
      guest_delegate ? guest_delegate->CreateNewGuestWindow(params)
                     : Create(params);
  if (!self) {
    std::move(reply).Run(CreateNewWindowReply());
    return;
  }
  // A delegate may answer none, or one the road cannot use: a window with
  // script access must be a page not yet made in the opener's renderer, one
  // without a contents in a browsing instance of its own. The page's open()
  // returns null then and nothing of it is kept.
  RenderFrameHostImpl* new_main_frame =
      created && created->root_ ? created->root_->current_frame_host()
                                : nullptr;
  const bool beside_opener =
      created && created->site_instance_ == site_instance_;
  const bool usable =
      created && created->root_ &&
      (script_access ? beside_opener && new_main_frame &&
                           new_main_frame->GetProcess() == process &&
                           !new_main_frame->IsRenderFrameLive() &&
                           !new_main_frame->made_for_opener()
                     : !beside_opener);
  if (!usable) {
    created.reset();
    hooks->WebContentsCreated(this, nullptr, request);
    std::move(reply).Run(CreateNewWindowReply());
    return;
  }
  if (script_access) {
    created->root_->current_frame_host()->CreatePageForOpener(
        opener->GetActingDocumentUrl(), &answer);
    answer.result = CreateNewWindowResult::kCreated;
  } else {
    answer.result = CreateNewWindowResult::kCreatedWithoutScriptAccess;
  }
  hooks->WebContentsCreated(this, created.get(), request);
  created->opened_by_script_ = true;
  if (!record.opener_suppressed)
    created->opener_frame_tree_node_id_ = opener->frame_tree_node()->GetId();
  WeakPtr<WebContents> weak_created = created->GetWeakPtr();
  std::move(reply).Run(std::move(answer));

  if (!script_access) {
    if (!record.opener_suppressed) {
      // Windows that went are forgotten as new ones come.
      std::erase_if(remote_opened_windows_,
                    [](const WeakPtr<WebContents>& window) { return !window; });
      remote_opened_windows_.push_back(weak_created);
      weak_created->has_remote_opener_ = true;
    }
    if (RenderFrameHostImpl* host = created->root_->current_frame_host())
      host->SetRemoteOpener(!record.opener_suppressed,
                            record.frame_name == "_blank" ? std::string()
                                                          : record.frame_name);
  }
  hooks->AddNewContents(this, std::move(created), request);
  // A window in its opener's renderer asks for its first URL itself; one in
  // a renderer of its own gets it from here.
  if (!script_access && weak_created &&
      request.target_url.spec() != "about:blank") {
    NavigationLoadParams params(request.target_url);
    params.transition = kPageTransitionLink;
    weak_created->LoadUrlWithParams(params);
  }
}

void WebContents::RequestCloseFromPage() {
  // The page closes as a user's close would: beforeunload, unload, then the
  // embedder's CloseContents (web_contents_close.cc).
  if (embedder_hooks_ && opened_by_script_)
    ClosePage();
}

void WebContents::RequestFocusFromPage(bool focus) {
  if (!embedder_hooks_)
    return;
  if (focus)
    embedder_hooks_->ActivateContents(this);
  else
    embedder_hooks_->DeactivateContents(this);
}

void WebContents::RouteMessageToOpener(const RoutedMessageRecord& message,
                                       const std::string& source_origin) {
  auto* opener = static_cast<RenderFrameHostImpl*>(GetOpener());
  if (!opener)
    return;  // gone, or never had one: the message is dropped
  // The target origin is checked here, where the opener's origin is known
  // for certain; its renderer checks it again at delivery.
  if (message.target_origin != "*" &&
      message.target_origin != opener->GetLastCommittedOrigin()) {
    return;
  }
  DeliveredMessageRecord delivered;
  delivered.data = message.data;
  delivered.source_origin = source_origin;
  delivered.target_origin = message.target_origin;
  // The opener answers through this window's id.
  delivered.source_window_id = root_->GetId();
  opener->DeliverMessage(std::move(delivered));
}

WebContents* WebContents::FindRemoteOpenedWindow(RenderFrameHostImpl* sender,
                                                 int32_t window_id) const {
  for (const WeakPtr<WebContents>& window : remote_opened_windows_) {
    if (window && window->root_ && window->root_->GetId() == window_id &&
        window->GetOpener() == sender) {
      return window.get();
    }
  }
  return nullptr;
}

void WebContents::RouteMessageToOpenedWindow(
    RenderFrameHostImpl* sender,
    int32_t window_id,
    const RoutedMessageRecord& message,
    const std::string& source_origin) {
  WebContents* window = FindRemoteOpenedWindow(sender, window_id);
  RenderFrameHostImpl* target =
      window ? window->root_->current_frame_host() : nullptr;
  if (!target)
    return;
  if (message.target_origin != "*" &&
      message.target_origin != target->GetLastCommittedOrigin()) {
    return;
  }
  DeliveredMessageRecord delivered;
  delivered.data = message.data;
  delivered.source_origin = source_origin;
  delivered.target_origin = message.target_origin;
  delivered.source_is_opener = true;
  target->DeliverMessage(std::move(delivered));
}

void WebContents::CloseOpenedWindow(RenderFrameHostImpl* sender,
                                    int32_t window_id) {
  // Its own embedder closes it, as when its page asks.
  if (WebContents* window = FindRemoteOpenedWindow(sender, window_id))
    window->RequestCloseFromPage();
}

void WebContents::NavigateOpenedWindow(RenderFrameHostImpl* sender,
                                       int32_t window_id,
                                       const CanonicalUrl& url) {
  if (WebContents* window = FindRemoteOpenedWindow(sender, window_id))
    window->BeginRendererNavigation(url);
}

void WebContents::NavigateOpenerFromPage(const CanonicalUrl& url) {
  auto* opener = static_cast<RenderFrameHostImpl*>(GetOpener());
  WebContents* contents = opener ? opener->GetWebContents() : nullptr;
  if (contents && contents->root_ &&
      contents->root_->current_frame_host() == opener) {
    contents->BeginRendererNavigation(url);
  }
}

void WebContents::TellRelatedWindowsOfEnd() {
  if (has_remote_opener_ && root_) {
    if (auto* opener = static_cast<RenderFrameHostImpl*>(GetOpener()))
      opener->OpenedWindowClosed(root_->GetId());
  }
  std::vector<WeakPtr<WebContents>> windows = std::move(remote_opened_windows_);
  remote_opened_windows_.clear();
  for (const WeakPtr<WebContents>& window : windows) {
    if (!window || !window->root_)
      continue;
    if (RenderFrameHostImpl* host = window->root_->current_frame_host())
      host->SetRemoteOpener(false);
  }
}

}  // namespace engine
