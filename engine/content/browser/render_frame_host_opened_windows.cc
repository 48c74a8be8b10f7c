// A frame's window messages, browser side: window.open, close, focus, and
// the messages between a window and an opener in another renderer. Every
// request is checked against the frame first; one that cannot come from an
// honest renderer ends it.
#include <utility>

#include "engine/base/bind.h"
#include "engine/base/logging.h"
#include "engine/content/browser/frame_tree_node.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/render_process_host.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/common/url_origin.h"

namespace engine {

// Takes a renderer's window requests to the WebContents and carries window news back to the
// renderer. Records that name a URL are checked first, and a bad one ends in BadMessage; then a
// frame that is not its node's current host is turned away; what is left goes to the WebContents,
// which deals with the opener or the opened window. In the other direction SetRemoteOpener,
// DeliverMessage and OpenedWindowClosed send only while live_ is set, which CreatePageForOpener
// does for a new window once both of its pipes are bound.
void RenderFrameHostImpl::RegisterWindowHandlers() {
  namespace m = frame_host_channel;
  auto weak = weak_factory_.GetWeakPtr();
  host_channel_.On<m::CreateNewWindow>(
      BindRepeating(&RenderFrameHostImpl::OnCreateNewWindow, weak));
  host_channel_.On<m::CloseWindow>(
      BindRepeating(&RenderFrameHostImpl::OnCloseWindow, weak));
  host_channel_.On<m::FocusWindow>(
      BindRepeating(&RenderFrameHostImpl::OnFocusWindow, weak));
  host_channel_.On<m::PostMessageToOpener>(
      BindRepeating(&RenderFrameHostImpl::OnPostMessageToOpener, weak));
  host_channel_.On<m::NavigateOpener>(
      BindRepeating(&RenderFrameHostImpl::OnNavigateOpener, weak));
  host_channel_.On<m::PostMessageToOpenedWindow>(
      BindRepeating(&RenderFrameHostImpl::OnPostMessageToOpenedWindow, weak));
  host_channel_.On<m::CloseOpenedWindow>(
      BindRepeating(&RenderFrameHostImpl::OnCloseOpenedWindow, weak));
  host_channel_.On<m::NavigateOpenedWindow>(
      BindRepeating(&RenderFrameHostImpl::OnNavigateOpenedWindow, weak));
}

// Fills the reply with what the renderer needs to build the page: routing ids, the frame's token
// and the far ends of two new pipes. Without a process it returns early, leaving the reply as the
// caller gave it and the frame neither live nor marked as made for an opener.
void RenderFrameHostImpl::CreatePageForOpener(const CanonicalUrl& creator_url,
                                              CreateNewWindowReply* reply) {
  RenderProcessHost* process = GetProcess();
  if (!process)
    return;
  // Until the new page commits a document of its own, these two let GetActingDocumentUrl and
  // MayShowObjectUrlDocument judge it by its creator's URL.
  made_for_opener_ = true;
  creator_url_ = creator_url;
  reply->page_routing_id = page_routing_id_;
  reply->main_frame_routing_id = GetRoutingId();
  reply->frame_tree_node_id = node_->GetId();
  reply->frame_token_high = GetGlobalFrameToken().high;
  reply->frame_token_low = GetGlobalFrameToken().low;
  // This side keeps one end of each pipe: control_ sends to the renderer and host_channel_
  // receives from it. The handlers go on after host_channel_ is bound, and live_ is set after
  // both, since the senders below take it as leave to use control_.
  reply->frame = control_.BindNewPipeAndPassReceiver();
  reply->frame_host = host_channel_.BindNewPipeAndPassRemote();
  RegisterHandlers();
  live_ = true;
  // The renderer makes the page from the reply, before it reads these.
  DidCreatePage();
}

const CanonicalUrl& RenderFrameHostImpl::GetActingDocumentUrl() const {
  return committed_id_ != 0 || !made_for_opener_
             ? DocumentUrlActedFor(committed_url_)
             : creator_url_;
}

// The page is marked as opened by script even when has_opener is false, so losing the opener does
// not change that mark.
void RenderFrameHostImpl::SetRemoteOpener(bool has_opener,
                                          const std::string& window_name) {
  if (live_) {
    control_.Send<frame_control::SetRemoteOpener>(RemoteOpenerRecord{
        /*opened_by_script=*/true, has_opener, window_name});
  }
}

// A message for a frame that is not live is dropped, not kept for later.
void RenderFrameHostImpl::DeliverMessage(DeliveredMessageRecord message) {
  if (live_)
    control_.Send<frame_control::DeliverMessage>(std::move(message));
}

void RenderFrameHostImpl::OpenedWindowClosed(int32_t window_id) {
  if (live_) {
    control_.Send<frame_control::OpenedWindowClosed>(
        OpenedWindowRecord{window_id});
  }
}

void RenderFrameHostImpl::OnCreateNewWindow(
    CreateNewWindowRecord record,
    ipc::ReplyCallback<CreateNewWindowReply> reply) {
  // The channel is the frame's own: a request naming another frame is
  // forged (left unanswered, the renderer ends).
  if (record.opener_routing_id != GetRoutingId()) {
    BadMessage("a new window for a frame this channel is not");
    return;
  }
  // An empty URL means a blank window, so it is replaced before the validity check, which then
  // sees about:blank.
  CanonicalUrl url(record.url.empty() ? std::string("about:blank")
                                      : record.url);
  if (!url.is_valid()) {
    BadMessage("a new window with an invalid URL");
    return;
  }
  if (url.SchemeIs("file") && !GetActingDocumentUrl().SchemeIs("file")) {
    // The renderer refuses this itself.
    BadMessage("a new window with a file from a document that is no file");
    return;
  }
  WebContents* contents = GetWebContents();
  // Unlike the forged requests above, this can be an honest race with a navigation, so the
  // renderer gets a default reply and is not left waiting.
  if (!contents || node_->current_frame_host() != this) {
    // A frame on its way out opens nothing.
    std::move(reply).Run(CreateNewWindowReply());
    return;
  }
  // From here on the record holds the canonical spelling that was checked, not the text the
  // renderer sent.
  record.url = url.spec();
  contents->CreateNewWindow(this, record, std::move(reply));
}

void RenderFrameHostImpl::OnCloseWindow(WindowCloseRecord) {
  WebContents* contents = GetWebContents();
  if (!contents || node_->current_frame_host() != this)
    return;
  if (!contents->WasOpenedByScript()) {
    // The renderer checks this too; the embedder may still allow it later.
    LOG(WARNING) << "A page asked to close a window script did not open";
    return;
  }
  contents->RequestCloseFromPage();
}

void RenderFrameHostImpl::OnFocusWindow(WindowFocusRecord record) {
  WebContents* contents = GetWebContents();
  if (contents && node_->current_frame_host() == this)
    contents->RequestFocusFromPage(record.focus);
}

void RenderFrameHostImpl::OnPostMessageToOpener(RoutedMessageRecord record) {
  WebContents* contents = GetWebContents();
  if (!contents || node_->current_frame_host() != this)
    return;
  // The sender's origin is the main process's knowledge, never the
  // renderer's word.
  const std::string source_origin =
      committed_id_ != 0 ? committed_origin_ : std::string("null");
  contents->RouteMessageToOpener(record, source_origin);
}

void RenderFrameHostImpl::OnNavigateOpener(OpenerNavigationRecord record) {
  CanonicalUrl url(record.url);
  // The URL is checked before the frame's standing, so a bad one ends the renderer even when the
  // frame is already being replaced.
  if (!url.is_valid()) {
    BadMessage("an opener navigation to an invalid URL");
    return;
  }
  if (url.SchemeIs("file") && !GetActingDocumentUrl().SchemeIs("file")) {
    BadMessage("an opener navigation to a file from a document that is no file");
    return;
  }
  WebContents* contents = GetWebContents();
  if (contents && node_->current_frame_host() == this)
    contents->NavigateOpenerFromPage(url);
}

void RenderFrameHostImpl::OnPostMessageToOpenedWindow(
    OpenedWindowMessageRecord record) {
  WebContents* contents = GetWebContents();
  if (!contents || node_->current_frame_host() != this)
    return;
  // As for the opener: the origin is taken from what this process committed, and a frame with no
  // committed document sends as "null".
  const std::string source_origin =
      committed_id_ != 0 ? committed_origin_ : std::string("null");
  contents->RouteMessageToOpenedWindow(this, record.window_id, record.message,
                                       source_origin);
}

void RenderFrameHostImpl::OnCloseOpenedWindow(OpenedWindowRecord record) {
  WebContents* contents = GetWebContents();
  // The id is passed on as received, together with this frame; looking it up is left to the
  // WebContents.
  if (contents && node_->current_frame_host() == this)
    contents->CloseOpenedWindow(this, record.window_id);
}

void RenderFrameHostImpl::OnNavigateOpenedWindow(
    OpenedWindowNavigationRecord record) {
  CanonicalUrl url(record.url);
  if (!url.is_valid()) {
    BadMessage("a window navigation to an invalid URL");
    return;
  }
  if (url.SchemeIs("file") && !GetActingDocumentUrl().SchemeIs("file")) {
    BadMessage("a window navigation to a file from a document that is no file");
    return;
  }
  WebContents* contents = GetWebContents();
  if (contents && node_->current_frame_host() == this)
    contents->NavigateOpenedWindow(this, record.window_id, url);
}

}  // namespace engine
