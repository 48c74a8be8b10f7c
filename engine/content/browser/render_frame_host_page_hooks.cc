// Serving what a frame reports or asks of its embedder beyond navigator and
// the clipboard: the cursor, the preferred size, protocol handlers,
// persistent storage and the badge. Every record is checked here; a record
// no renderer of ours sends ends the renderer.
#include <string>
#include <utility>

#include "engine/base/bind.h"
#include "engine/base/utf_string_conversions.h"
#include "engine/content/browser/render_frame_host_page_requests.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/browser/web_contents_embedder_hooks.h"
#include "engine/content/browser/web_contents_watcher.h"
#include "engine/geometry/size.h"

namespace engine {

// Passes a page's reports and requests on to the contents' watchers and embedder hooks. Records
// with limits are checked before anything else, and one outside them ends in BadMessage; after
// that, a missing contents or a frame in the wrong state makes a report vanish quietly, while a
// request is answered with an empty reply. The two requests that wait for the embedder remember
// the id of the document that asked, so a late answer cannot reach a document that came after it.
void WebContents::NotifyCursorChanged(const PageCursor& cursor) {
  for (WebContentsWatcher& watcher : watchers_)
    watcher.DidChangeCursor(cursor);
}

void RenderFrameHostImpl::PageRequests::OnChangeCursor(PageCursor cursor) {
  if (!IsAcceptablePageCursor(cursor)) {
    frame_->BadMessage("a cursor record out of bounds");
    return;
  }
  WebContents* contents = frame_->GetWebContents();
  // Being live is enough here: a frame with no committed document, or a sub-frame, may still set
  // the cursor.
  if (!contents || !frame_->live_)
    return;
  contents->NotifyCursorChanged(cursor);
}

void RenderFrameHostImpl::PageRequests::OnReportPreferredSize(
    PagePreferredSizeRecord record) {
  // Zero is accepted; only a negative width or height counts as forged.
  if (record.width < 0 || record.height < 0) {
    frame_->BadMessage("a negative preferred size");
    return;
  }
  // Sub-frames have no say in the page's size.
  WebContents* contents = frame_->GetWebContents();
  if (!contents || !frame_->live_ || frame_->GetParent())
    return;
  if (WebContentsEmbedderHooks* hooks = contents->GetEmbedderHooks())
    hooks->UpdatePreferredSize(contents, Size(record.width, record.height));
}

void RenderFrameHostImpl::PageRequests::OnRequestProtocolHandler(
    PageProtocolHandlerRecord record,
    ipc::ReplyCallback<PageRequestReply> reply) {
  // The limits count bytes, not characters. Both strings are checked before the hooks are looked
  // up, so a bad record is refused even when no embedder would have seen it.
  if (record.scheme.size() > kMaxProtocolHandlerSchemeBytes ||
      record.url.size() > kMaxProtocolHandlerUrlBytes ||
      !IsStringUTF8(record.scheme) || !IsStringUTF8(record.url)) {
    frame_->BadMessage("a protocol handler request too long or not UTF-8");
    return;
  }
  WebContents* contents = frame_->GetWebContents();
  WebContentsEmbedderHooks* hooks =
      contents ? contents->GetEmbedderHooks() : nullptr;
  // A missing contents leaves hooks null as well, so this one test covers both.
  if (!hooks || !frame_->CanNavigateInDocument()) {
    std::move(reply).Run(PageRequestReply{});
    return;
  }
  // The answer holds only for the document that asked.
  auto answer = BindOnce(
      [](WeakPtr<RenderFrameHostImpl> frame, int64_t document,
         ipc::ReplyCallback<PageRequestReply> reply, bool allowed) {
        // If document 7 asked and the frame has since committed document 8, this is false and the
        // page is told no, even when the embedder allowed it. The weak pointer covers a frame that
        // is gone by then.
        const bool same =
            frame && frame->live_ && frame->committed_id_ == document;
        std::move(reply).Run(PageRequestReply{same && allowed, std::string()});
      },
      frame_->weak_factory_.GetWeakPtr(), frame_->committed_id_,
      std::move(reply));
  hooks->RequestProtocolHandler(contents, frame_, record.kind, record.scheme,
                                record.url, std::move(answer));
}

void RenderFrameHostImpl::PageRequests::OnRequestPersistentStorage(
    PageRequestEmptyRecord,
    ipc::ReplyCallback<PageRequestReply> reply) {
  WebContents* contents = frame_->GetWebContents();
  WebContentsEmbedderHooks* hooks =
      contents ? contents->GetEmbedderHooks() : nullptr;
  if (!hooks || !frame_->CanNavigateInDocument()) {
    std::move(reply).Run(PageRequestReply{});
    return;
  }
  // The reply moves into this callback, so it is the embedder's running of it that answers the
  // page.
  auto answer = BindOnce(
      [](WeakPtr<RenderFrameHostImpl> frame, int64_t document,
         ipc::ReplyCallback<PageRequestReply> reply, bool granted,
         const std::string& message) {
        const bool same =
            frame && frame->live_ && frame->committed_id_ == document;
        // The embedder's message goes through on a refusal too, but is blanked when another
        // document has taken over.
        std::move(reply).Run(
            PageRequestReply{same && granted, same ? message : std::string()});
      },
      frame_->weak_factory_.GetWeakPtr(), frame_->committed_id_,
      std::move(reply));
  hooks->RequestPersistentStorage(frame_, std::move(answer));
}

void RenderFrameHostImpl::PageRequests::OnSetBadge(PageBadgeRecord record) {
  // A count of zero passes and is handed to the embedder like any other.
  if (record.count < 0) {
    frame_->BadMessage("a negative badge count");
    return;
  }
  WebContents* contents = frame_->GetWebContents();
  // The badge belongs to the whole page, so a sub-frame's request is ignored without a complaint.
  if (!contents || !frame_->CanNavigateInDocument() || frame_->GetParent())
    return;
  if (WebContentsEmbedderHooks* hooks = contents->GetEmbedderHooks())
    hooks->SetPageBadge(contents, record.count);
}

}  // namespace engine
