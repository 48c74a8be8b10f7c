// The frame's cookie and web storage requests (document.cookie,
// localStorage, sessionStorage), answered for the committed document only,
// and the storage events sent to it.
#include <utility>

#include "engine/base/bind.h"
#include "engine/content/browser/cookie_manager.h"
#include "engine/content/browser/frame_tree_node.h"
#include "engine/content/browser/local_storage_context.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/storage_partition.h"
#include "engine/content/browser/web_contents.h"
#include "engine/net/cookies/cookie_util.h"

namespace engine {
namespace {

// Answers a frame's cookie and web storage requests from the main process's record of the
// committed document. BindStorageRequests routes four messages to their handlers; cookies go to
// the partition's CookieManager, and storage requests pass CheckStorageKey before reaching the
// session namespace or the LocalStorageContext. Both kinds of change end in OnStorageChanged,
// which sends events to frames added by RegisterForStorageEvents. The contents, partition and
// managers can each be null, and a request then gets an empty answer or is dropped.
StoragePartition* PartitionOf(RenderFrameHostImpl* frame) {
  WebContents* contents = frame->GetWebContents();
  return contents ? contents->storage_partition() : nullptr;
}

}  // namespace

void RenderFrameHostImpl::BindStorageRequests() {
  namespace m = frame_host_channel;
  // Weak pointers make a message that arrives after the host is gone do nothing.
  auto weak = weak_factory_.GetWeakPtr();
  host_channel_.On<m::GetDocumentCookie>(
      BindRepeating(&RenderFrameHostImpl::OnGetDocumentCookie, weak));
  host_channel_.On<m::SetDocumentCookie>(
      BindRepeating(&RenderFrameHostImpl::OnSetDocumentCookie, weak));
  host_channel_.On<m::OpenStorageArea>(
      BindRepeating(&RenderFrameHostImpl::OnOpenStorageArea, weak));
  host_channel_.On<m::ChangeStorageArea>(
      BindRepeating(&RenderFrameHostImpl::OnChangeStorageArea, weak));
}

// Reads committed_origin_, so that must be set before the call. The frame joins two lists, one for
// its contents' session storage and one for its partition's local storage, since it can hear
// events of both kinds. A "null" origin joins neither, as it may use no storage.
void RenderFrameHostImpl::RegisterForStorageEvents() {
  if (committed_origin_ == "null")
    return;
  if (WebContents* contents = GetWebContents())
    SessionStorageNamespace::For(contents)->event_frames().Add(this);
  StoragePartition* partition = PartitionOf(this);
  if (LocalStorageContext* context =
          partition ? partition->GetLocalStorageContext() : nullptr) {
    context->event_frames().Add(this);
  }
}

void RenderFrameHostImpl::OnGetDocumentCookie(
    DocumentCookieRecord record,
    ipc::ReplyCallback<DocumentCookieReply> reply) {
  StoragePartition* partition = PartitionOf(this);
  CookieManager* cookies =
      partition ? partition->GetCookieManagerForBrowserProcess() : nullptr;
  // Documents of opaque origins (data:, sandboxed, error pages) and of
  // schemes without cookies read none.
  // An about:srcdoc document reads its parent's.
  const CanonicalUrl& url = DocumentUrlActedFor(committed_url_);
  // A read must carry an empty line; one with text is answered with no cookies. Each refusal still
  // runs the reply, so the renderer is not left waiting.
  if (!cookies || committed_id_ == 0 || committed_origin_ == "null" ||
      !IsCookieableUrl(url) || !record.line.empty()) {
    std::move(reply).Run(DocumentCookieReply{});
    return;
  }
  WebContents* contents = GetWebContents();
  // The contents' URL stands for the top-level page. Without contents, or while that URL is not
  // valid, the document's own URL is used instead.
  const CanonicalUrl& top_url =
      contents ? contents->GetLastCommittedUrl() : url;
  cookies->GetScriptCookieLine(
      url, top_url.is_valid() ? top_url : url,
      BindOnce(
          [](ipc::ReplyCallback<DocumentCookieReply> reply, std::string line) {
            std::move(reply).Run(DocumentCookieReply{std::move(line)});
          },
          std::move(reply)));
}

void RenderFrameHostImpl::OnSetDocumentCookie(DocumentCookieRecord record) {
  // The size is checked before anything else, so an oversized line is a bad message even from a
  // document that could not set cookies. The refusals below are silent.
  if (record.line.size() > kMaxScriptCookieLineBytes) {
    BadMessage("a document.cookie write over the limit");
    return;
  }
  StoragePartition* partition = PartitionOf(this);
  CookieManager* cookies =
      partition ? partition->GetCookieManagerForBrowserProcess() : nullptr;
  const CanonicalUrl& url = DocumentUrlActedFor(committed_url_);
  if (!cookies || committed_id_ == 0 || committed_origin_ == "null" ||
      !IsCookieableUrl(url)) {
    return;
  }
  // The outcome is ignored because this message has no reply to carry a refusal back.
  cookies->SetScriptCookieLine(url, std::move(record.line),
                               BindOnce([](CookieRefusal) {}));
}

// True means only that the renderer did not misbehave, not that storage is granted; callers must
// still compare the key with committed_origin_. For a committed document of origin A, key A passes
// and key B is a bad message. An about: document passes with either, and the caller then refuses
// what does not match. The key "null" is a bad message for each committed document.
bool RenderFrameHostImpl::CheckStorageKey(const std::string& storage_key) {
  // The renderer asks only for its document's origin, and never for an
  // opaque one; the initial empty document (committed_id_ 0) of a window
  // made by script acts for its creator and keeps no storage of its own.
  // An about: document may take the origin of the document that made it,
  // which is not known here: it is refused storage (below), not ended.
  if (committed_id_ != 0 && committed_url_.SchemeIs("about") &&
      storage_key != "null") {
    return true;
  }
  if (committed_id_ != 0 &&
      (storage_key != committed_origin_ || storage_key == "null")) {
    BadMessage("a storage request for another origin than the document's");
    return false;
  }
  return true;
}

void RenderFrameHostImpl::OnOpenStorageArea(
    OpenStorageAreaRecord record,
    ipc::ReplyCallback<OpenStorageAreaReply> reply) {
  if (!CheckStorageKey(record.storage_key))
    return;
  WebContents* contents = GetWebContents();
  StoragePartition* partition = PartitionOf(this);
  // The origin comparison catches the about: documents that CheckStorageKey let through. A host
  // that is not its node's current one is refused as well.
  if (committed_id_ == 0 || !contents || !partition ||
      committed_origin_ != record.storage_key ||
      node_->current_frame_host() != this) {
    std::move(reply).Run(OpenStorageAreaReply{});
    return;
  }
  // Captures nothing, so the same function can be called at once for session storage and bound as
  // a callback for local storage. It copies the items, leaving the reply independent of later
  // changes to the area.
  auto answer = [](ipc::ReplyCallback<OpenStorageAreaReply> reply,
                   const StorageAreaMap& area) {
    OpenStorageAreaReply made;
    made.allowed = true;
    made.items.reserve(area.size());
    for (const auto& [key, value] : area.items())
      made.items.push_back(StorageItemRecord{key, value});
    std::move(reply).Run(std::move(made));
  };
  if (record.kind == StorageAreaKind::kSession) {
    answer(std::move(reply), SessionStorageNamespace::For(contents)->GetArea(
                                 record.storage_key));
    return;
  }
  LocalStorageContext* context = partition->GetLocalStorageContext();
  if (!context) {
    std::move(reply).Run(OpenStorageAreaReply{});
    return;
  }
  context->OpenArea(record.storage_key, BindOnce(answer, std::move(reply)));
}

void RenderFrameHostImpl::OnChangeStorageArea(StorageChangeRecord record) {
  if (!CheckStorageKey(record.storage_key))
    return;
  WebContents* contents = GetWebContents();
  StoragePartition* partition = PartitionOf(this);
  if (committed_id_ == 0 || !contents || !partition ||
      committed_origin_ != record.storage_key) {
    return;
  }
  if (record.kind == StorageAreaKind::kSession) {
    // Session storage is changed on the spot, so its outcome is handled within this call; local
    // storage reports through a callback.
    StorageChangeOutcome outcome = ApplyStorageChange(
        SessionStorageNamespace::For(contents)->GetArea(record.storage_key),
        record);
    OnStorageChanged(std::move(record), std::move(outcome));
    return;
  }
  LocalStorageContext* context = partition->GetLocalStorageContext();
  if (!context)
    return;
  // Two records are needed, one for the change and one to move into the callback. Reading and
  // moving the same record in one call could hand ChangeArea an emptied one.
  StorageChangeRecord kept = record;
  context->ChangeArea(
      kept, BindOnce(&RenderFrameHostImpl::OnStorageChanged,
                     weak_factory_.GetWeakPtr(), std::move(record)));
}

// Finishes a change of either kind: over quota makes this page read its area again, a real change
// is announced to the other frames, and any other result ends here.
void RenderFrameHostImpl::OnStorageChanged(StorageChangeRecord record,
                                           StorageChangeOutcome outcome) {
  if (outcome.result == StorageAreaMap::Result::kOverQuota) {
    // The page's copy let the change through (another page filled the area
    // meanwhile): it reads the area again.
    ResetStorageArea(record.kind);
    return;
  }
  if (outcome.result != StorageAreaMap::Result::kChanged)
    return;
  StorageEventRecord event;
  event.kind = record.kind;
  // The fields filled depend on the change. Setting "k" from "1" to "2" gives key "k", old value
  // "1" and new value "2"; removing it gives the key and old value only; a clear leaves all three
  // unset.
  if (record.change != StorageChangeKind::kClear) {
    event.key = record.key;
    event.old_value = std::move(outcome.old_value);
    if (record.change == StorageChangeKind::kSet)
      event.new_value = record.value;
  }
  event.url = committed_url_.spec();
  StorageEventFrames* frames = nullptr;
  WebContents* contents = GetWebContents();
  if (record.kind == StorageAreaKind::kSession) {
    if (contents)
      frames = &SessionStorageNamespace::For(contents)->event_frames();
  } else if (StoragePartition* partition = PartitionOf(this)) {
    if (LocalStorageContext* context = partition->GetLocalStorageContext())
      frames = &context->event_frames();
  }
  if (!frames)
    return;
  // The list can hold frames of other origins, so each is compared with the changed key. The frame
  // that made the change is skipped, since it gets no event for its own write.
  for (RenderFrameHostImpl* frame : frames->Get()) {
    if (frame != this &&
        frame->GetLastCommittedOrigin() == record.storage_key) {
      frame->DispatchStorageEvent(event);
    }
  }
}

// Names only the kind of area; nothing is sent when the renderer is gone or the control pipe is
// unbound.
void RenderFrameHostImpl::ResetStorageArea(StorageAreaKind kind) {
  if (live_ && control_.is_bound())
    control_.Send<frame_control::ResetStorageArea>(StorageAreaResetRecord{kind});
}

void RenderFrameHostImpl::DispatchStorageEvent(
    const StorageEventRecord& event) {
  // A frame can be on the list without being its node's current host; such a frame gets no event.
  if (live_ && control_.is_bound() && node_->current_frame_host() == this)
    control_.Send<frame_control::DispatchStorageEvent>(event);
}

}  // namespace engine
