// The frame's side of a document's going: beforeunload asked by the main
// process, pagehide and unload (on navigation away, on request and when the
// page closes), pageshow after load, and the report of the document's first
// beforeunload listener.
#include <utility>

#include "engine/base/bind.h"
#include "engine/content/renderer/dom_event.h"
#include "engine/content/renderer/renderer_frame.h"

namespace engine {

void RendererFrame::RegisterUnloadControl() {
  namespace m = frame_control;
  control_.On<m::DispatchBeforeUnload>(BindRepeating(
      &RendererFrame::OnDispatchBeforeUnload, weak_factory_.GetWeakPtr()));
  control_.On<m::Unload>(BindRepeating(
      &RendererFrame::OnRunUnloadHandlers, weak_factory_.GetWeakPtr()));
}

void RendererFrame::OnDispatchBeforeUnload(BeforeUnloadDispatchRecord record) {
  bool asks_to_stay = false;
  if (!initial_empty_ && unloaded_document_ != document_sequence_) {
    v8::HandleScope scope(isolate_);
    scoped_refptr<DomEvent> event = DomEvent::Create(
        "beforeunload", DomEventInterface::kBeforeUnloadEvent,
        /*bubbles=*/false, /*cancelable=*/true, /*trusted=*/true);
    bool not_prevented = true;
    scoped_refptr<DomDocument> document = document_;
    DispatchDomEvent(document.get(), nullptr, event.get(), &not_prevented);
    isolate_->PerformMicrotaskCheckpoint();
    asks_to_stay =
        event->default_prevented() || !event->return_value_text().empty();
  }
  host_.Send<frame_host_channel::DidDispatchBeforeUnload>(
      BeforeUnloadAnswerRecord{record.dispatch_id, asks_to_stay});
}

void RendererFrame::OnRunUnloadHandlers(
    PageUnloadRecord,
    ipc::ReplyCallback<PageUnloadReplyRecord> reply) {
  RunUnloadHandlers();
  std::move(reply).Run(PageUnloadReplyRecord());
}

void RendererFrame::RunUnloadHandlers() {
  if (initial_empty_ || unloaded_document_ == document_sequence_)
    return;
  unloaded_document_ = document_sequence_;
  v8::HandleScope scope(isolate_);
  FirePageTransitionEvent("pagehide");
  FireSimpleEvent(nullptr, "unload", true);
}

void RendererFrame::FirePageShow() {
  FirePageTransitionEvent("pageshow");
}

void RendererFrame::FirePageTransitionEvent(const char* type) {
  v8::HandleScope scope(isolate_);
  scoped_refptr<DomEvent> event = DomEvent::Create(
      type, DomEventInterface::kPageTransitionEvent, /*bubbles=*/false,
      /*cancelable=*/false, /*trusted=*/true);
  // No page is kept for going back, so none is ever shown again.
  event->set_persisted(false);
  bool not_prevented = true;
  scoped_refptr<DomDocument> document = document_;
  DispatchDomEvent(document.get(), nullptr, event.get(), &not_prevented);
  isolate_->PerformMicrotaskCheckpoint();
}

void RendererFrame::DidAddBeforeUnloadListener() {
  if (initial_empty_ || reported_before_unload_document_ == document_sequence_)
    return;
  reported_before_unload_document_ = document_sequence_;
  host_.Send<frame_host_channel::DidAddBeforeUnloadListener>(
      BeforeUnloadListenerRecord{GetCommittedNavigationId()});
}

}  // namespace engine
