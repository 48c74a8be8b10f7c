// A frame host's same-document road: history moves sent to the committed
// document, and the document's own URL and history-state changes, checked
// before the contents hears of them.
#include <utility>

#include "engine/content/browser/frame_tree_node.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/same_document_navigation.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/common/same_document_url.h"

namespace engine {

// Returns without an outcome: the move counts as open until OnDidCommitSameDocumentNavigation
// takes its id off the queue or AbortSameDocumentNavigations empties it. Nothing here checks that
// a document is committed, so callers need CanNavigateInDocument to hold first.
void RenderFrameHostImpl::CommitSameDocumentNavigation(
    SameDocumentNavigation* navigation,
    const std::string& page_state,
    int history_index,
    int history_length) {
  CommitSameDocumentNavigationRecord record;
  record.navigation_id = navigation->GetNavigationId();
  record.document_navigation_id = committed_id_;
  record.url = navigation->GetUrl().spec();
  record.page_state = page_state;
  record.history_index = history_index;
  record.history_length = history_length;
  // The id goes to the back because reports are matched from the front, and it is read before the
  // record is moved into the send.
  sent_same_document_navigations_.push_back(record.navigation_id);
  control_.Send<frame_control::CommitSameDocumentNavigation>(std::move(record));
}

void RenderFrameHostImpl::AbortSameDocumentNavigations() {
  if (sent_same_document_navigations_.empty())
    return;
  // Emptied before the contents is told, so a call back into this method finds nothing left and
  // returns.
  sent_same_document_navigations_.clear();
  if (auto* contents = GetWebContents())
    contents->AbortSameDocumentNavigations(this);
}

void RenderFrameHostImpl::OnDidCommitSameDocumentNavigation(
    DidCommitSameDocumentNavigationRecord record) {
  if (committed_id_ == 0) {
    BadMessage("a same-document navigation in a frame with no document");
    return;
  }
  if (record.document_navigation_id != committed_id_) {
    BadMessage("a same-document navigation of another document");
    return;
  }
  if (committed_is_error_) {
    BadMessage("a same-document navigation in an error document");
    return;
  }
  // The new URL is measured against the last accepted one, and a refused report leaves both that
  // URL and the queue untouched.
  CanonicalUrl url(record.url);
  if (!CanDocumentUrlBecome(committed_url_, url)) {
    BadMessage(
        "a same-document navigation to a URL the document may not "
        "have");
    return;
  }
  // Zero marks a change the document made itself, which skips the queue. Otherwise, with 7 and 8
  // sent, a report of 7 leaves 8 at the front, while a report of 8 first is a bad message.
  if (record.navigation_id != 0) {
    if (sent_same_document_navigations_.empty() ||
        sent_same_document_navigations_.front() != record.navigation_id) {
      BadMessage("a same-document commit of a move that was not sent");
      return;
    }
    sent_same_document_navigations_.pop_front();
    // A move takes the entry's place; it never replaces another.
    record.should_replace_entry = false;
  }
  // Updated even when this host is no longer its node's current one, so the next report is checked
  // from the right URL; only the contents is not told then. The committed origin stays as it was.
  committed_url_ = url;
  if (node_->current_frame_host() != this)
    return;
  if (auto* contents = GetWebContents()) {
    contents->DidCommitSameDocumentNavigation(this, record.navigation_id, url,
                                              std::move(record.page_state),
                                              record.should_replace_entry);
  }
}

void RenderFrameHostImpl::OnGoToHistoryOffset(HistoryOffsetRecord record) {
  // Dropped quietly rather than as a bad message, since a renderer can send this before it learns
  // that its frame was replaced.
  if (committed_id_ == 0 || node_->current_frame_host() != this)
    return;  // nothing of a page's history to move through from here
  if (auto* contents = GetWebContents())
    contents->GoToOffsetFromRenderer(record.offset);
}

}  // namespace engine
