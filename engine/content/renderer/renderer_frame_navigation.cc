// A renderer frame's navigations from the page: links and location, fragment
// changes and the history API in place, history moves through the main
// process, and the main process's moves to another entry of the document.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "engine/base/bind.h"
#include "engine/base/logging.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/content/common/same_document_url.h"
#include "engine/content/interfaces/page_state.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/dom_event.h"
#include "engine/content/renderer/dom_history.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/renderer_frame.h"

namespace engine {
namespace {

// The entry a new one follows: forward entries go, the oldest past the most.
void AdvanceHistory(int* index, int* length) {
  *index = std::min(*index + 1, kMaxSessionHistoryEntries - 1);
  *length = *index + 1;
}

bool SameFragment(const CanonicalUrl& a, const CanonicalUrl& b) {
  return a.has_ref() == b.has_ref() && a.ref() == b.ref();
}

}  // namespace

void RendererFrame::NavigateFromPage(const CanonicalUrl& url, bool replace) {
  const CanonicalUrl current(GetDocumentUrl());
  if (!url.is_valid() || url.SchemeIs("javascript"))
    return;  // not run: there are no javascript: URLs here
  if (url.SchemeIs("file") && !current.SchemeIs("file")) {
    AddConsoleMessage(ConsoleMessageLevel::kError,
                      "Not allowed to load local resource: " + url.spec(), 0,
                      GetDocumentUrl());
    return;
  }
  if (CanChangeDocumentInPlace() && url.has_ref() &&
      url.WithoutRef() == current.WithoutRef()) {
    // A fragment of this document: it stays, at the new URL. The same URL
    // again takes its own entry's place and fires nothing.
    const bool changed = !SameFragment(url, current);
    SetDocumentUrl(url.spec());
    SetHistoryState(std::nullopt);
    if (changed && !replace)
      AdvanceHistory(&history_index_, &history_length_);
    ReportSameDocumentCommit(0, replace || !changed);
    if (changed)
      FireHistoryEvents(current.spec(), /*fire_hashchange=*/true);
    return;
  }
  if (url.SchemeIs("blob")) {
    NavigateToObjectUrl(url, replace);
    return;
  }
  // Loading the document's own URL again takes its entry's place.
  if (url == current)
    replace = true;
  host_.Send<frame_host_channel::BeginNavigation>(
      BeginNavigationRecord{url.spec(), replace});
}

void RendererFrame::SubmitFormFromPage(const CanonicalUrl& url,
                                       std::string body,
                                       std::string content_type) {
  if (!url.SchemeIsHttpOrHttps())
    return;
  BeginNavigationRecord record{url.spec(), false};
  record.method = "POST";
  record.body = std::move(body);
  record.content_type = std::move(content_type);
  host_.Send<frame_host_channel::BeginNavigation>(std::move(record));
}

void RendererFrame::ChangeDocumentFromHistory(
    const CanonicalUrl& url,
    std::optional<std::string> serialized_state,
    bool replace) {
  SetDocumentUrl(url.spec());
  SetHistoryState(std::move(serialized_state));
  if (!replace)
    AdvanceHistory(&history_index_, &history_length_);
  // The initial empty document has no entry of its own to report.
  if (CanChangeDocumentInPlace())
    ReportSameDocumentCommit(0, replace);
}

void RendererFrame::GoToHistoryOffset(int offset) {
  if (initial_empty_)
    return;
  // A sub-frame's reload is its own: the parent and the page's history stay.
  if (offset == 0 && parent_frame()) {
    ReloadSubFrame();
    return;
  }
  host_.Send<frame_host_channel::GoToHistoryOffset>(
      HistoryOffsetRecord{offset});
}

void RendererFrame::ReloadSubFrame() {
  if (ReloadObjectUrlSubFrame())
    return;
  const CanonicalUrl current(GetDocumentUrl());
  if (current.spec() == "about:srcdoc") {
    // The text is the element's: the parent loads it again.
    const std::string* srcdoc =
        owner_element_ ? owner_element_->GetAttribute("srcdoc") : nullptr;
    if (srcdoc)
      parent_frame()->NavigateChildFrame(this, current, srcdoc);
    return;
  }
  // A new load of the same URL, never a move within the document (a URL with
  // a fragment included).
  host_.Send<frame_host_channel::BeginNavigation>(
      BeginNavigationRecord{current.spec(), /*should_replace_entry=*/true});
}

v8::Local<v8::Value> RendererFrame::GetHistoryState(
    v8::Local<v8::Context> context) {
  v8::Isolate* isolate = context->GetIsolate();
  if (!history_state_)
    return v8::Null(isolate);
  if (history_state_value_.IsEmpty()) {
    history_state_value_.Reset(
        isolate, DeserializeHistoryState(context, *history_state_));
  }
  return history_state_value_.Get(isolate);
}

void RendererFrame::SetHistoryState(
    std::optional<std::string> serialized_state) {
  history_state_ = std::move(serialized_state);
  history_state_value_.Reset();
}

void RendererFrame::ApplyCommittedHistory() {
  CommittedHistory history = std::move(next_history_);
  next_history_ = CommittedHistory();
  std::optional<PageState> page_state;
  if (history.known) {
    history_index_ = history.index;
    history_length_ = history.length;
    // Back to an entry (or reloading it) brings its history state back.
    page_state = DecodePageState(history.page_state);
  }
  SetHistoryState(page_state ? std::move(page_state->history_state)
                             : std::nullopt);
}

void RendererFrame::ReportSameDocumentCommit(int64_t move_id, bool replace) {
  PageState page_state;
  page_state.url = GetDocumentUrl();
  page_state.history_state = history_state_;
  page_state.document_sequence_number = int64_t(document_sequence_);
  DidCommitSameDocumentNavigationRecord record;
  record.document_navigation_id = GetCommittedNavigationId();
  record.navigation_id = move_id;
  record.url = GetDocumentUrl();
  record.page_state = EncodePageState(page_state);
  record.should_replace_entry = replace;
  host_.Send<frame_host_channel::DidCommitSameDocumentNavigation>(
      std::move(record));
}

void RendererFrame::OnCommitSameDocumentNavigation(
    CommitSameDocumentNavigationRecord record) {
  v8::HandleScope handle_scope(isolate_);
  CanonicalUrl url(record.url);
  if (!url.is_valid()) {
    control_.ReportBadMessage("same-document commit of an invalid URL");
    return;
  }
  // A move for a document this frame no longer shows (a newer commit came
  // first); the main process ends it when that commit's report reaches it.
  if (!CanChangeDocumentInPlace() ||
      record.document_navigation_id != GetCommittedNavigationId()) {
    return;
  }
  const CanonicalUrl current(GetDocumentUrl());
  if (!CanDocumentUrlBecome(current, url)) {
    LOG(ERROR) << "A history move to " << url.spec() << " is no entry of "
               << current.spec();
    return;
  }
  std::optional<PageState> page_state = DecodePageState(record.page_state);
  SetDocumentUrl(url.spec());
  SetHistoryState(page_state ? std::move(page_state->history_state)
                             : std::nullopt);
  history_index_ = record.history_index;
  history_length_ = record.history_length;
  ReportSameDocumentCommit(record.navigation_id, /*replace=*/false);
  FireHistoryEvents(current.spec(), !SameFragment(current, url));
}

void RendererFrame::FireHistoryEvents(const std::string& old_url,
                                      bool fire_hashchange) {
  v8::HandleScope scope(isolate_);
  const uint64_t sequence = document_sequence_;
  const std::string new_url = GetDocumentUrl();
  v8::Local<v8::Context> context = ScriptContextForWorld(0);
  scoped_refptr<DomEvent> popstate =
      DomEvent::Create("popstate", DomEventInterface::kPopStateEvent,
                       /*bubbles=*/false, /*cancelable=*/false,
                       /*trusted=*/true);
  {
    v8::Context::Scope context_scope(context);
    popstate->SetDetail(DomScriptContext::From(context), isolate_,
                        GetHistoryState(context));
  }
  bool not_prevented = true;
  scoped_refptr<DomDocument> document = document_;
  DispatchDomEvent(document.get(), nullptr, popstate.get(), &not_prevented);
  isolate_->PerformMicrotaskCheckpoint();
  if (sequence != document_sequence_)
    return;
  CheckTitleAndErrors();
  if (!fire_hashchange)
    return;
  // hashchange comes in a task of its own, after what runs now.
  SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE,
      BindOnce(
          [](WeakPtr<RendererFrame> frame, uint64_t sequence,
             const std::string& old_url, const std::string& new_url) {
            if (!frame || frame->document_sequence_ != sequence)
              return;
            v8::HandleScope scope(frame->isolate_);
            scoped_refptr<DomEvent> event = DomEvent::Create(
                "hashchange", DomEventInterface::kHashChangeEvent,
                /*bubbles=*/false, /*cancelable=*/false, /*trusted=*/true);
            event->old_url() = old_url;
            event->new_url() = new_url;
            bool not_prevented = true;
            scoped_refptr<DomDocument> document = frame->document_;
            DispatchDomEvent(document.get(), nullptr, event.get(),
                             &not_prevented);
            frame->isolate_->PerformMicrotaskCheckpoint();
            if (frame && frame->document_sequence_ == sequence)
              frame->CheckTitleAndErrors();
          },
          weak_factory_.GetWeakPtr(), sequence, old_url, new_url));
}

}  // namespace engine
