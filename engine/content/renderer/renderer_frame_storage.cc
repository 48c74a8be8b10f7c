// The frame's side of its documents' cookies and web storage: document.cookie
// through the main process, the storage areas' copies and the storage events
// other pages cause.
#include <utility>

#include "engine/base/bind.h"
#include "engine/content/renderer/dom_event.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/renderer_frame.h"

namespace engine {

// Gives script its cookies and storage areas through synchronous calls to the main process, and
// takes in the storage changes other pages make. storage_areas_ holds one copy per area kind,
// stamped with the document_sequence_ it was opened for, so a copy left by an earlier document is
// not handed out. GetStorageArea fills a slot, OnResetStorageArea empties it, and
// OnDispatchStorageEvent updates it before listeners hear of the change. Changes reported by an
// area itself go back as one-way messages.
void RendererFrame::RegisterStorageControl() {
  namespace m = frame_control;
  control_.On<m::DispatchStorageEvent>(BindRepeating(
      &RendererFrame::OnDispatchStorageEvent, weak_factory_.GetWeakPtr()));
  control_.On<m::ResetStorageArea>(BindRepeating(
      &RendererFrame::OnResetStorageArea, weak_factory_.GetWeakPtr()));
}

std::string RendererFrame::GetDocumentCookie() {
  // An empty string stands for a document without access, a failed call and a document without
  // cookies alike, so the caller cannot tell these apart.
  if (initial_empty_ || document_origin_ == "null" || !host_.is_connected() ||
      !AllowsContentUse(WebContentUse::kStorage)) {
    return std::string();
  }
  ipc::CallResult<DocumentCookieReply> result =
      host_.CallSync<frame_host_channel::GetDocumentCookie>(
          DocumentCookieRecord{});
  return result.ok() ? std::move(result.reply.cookies) : std::string();
}

void RendererFrame::SetDocumentCookie(const std::string& line) {
  if (initial_empty_ || document_origin_ == "null" || !host_.is_connected() ||
      !AllowsContentUse(WebContentUse::kStorage)) {
    return;
  }
  // One-way, so script gets no word on whether the cookie was taken; a later GetDocumentCookie
  // asks the main process afresh.
  host_.Send<frame_host_channel::SetDocumentCookie>(DocumentCookieRecord{line});
}

// The slot owns the returned area. The pointer is good until this kind is reset, or until a call
// for a later document replaces it: an area opened at sequence 4 is dropped by the first call at
// sequence 5.
DomStorageArea* RendererFrame::GetStorageArea(StorageAreaKind kind) {
  LoadedStorageArea& loaded = storage_areas_[static_cast<int>(kind)];
  if (loaded.area && loaded.document_sequence == document_sequence_)
    return loaded.area.get();
  loaded.area.reset();
  // Opaque origins keep nothing; neither does the initial empty document,
  // which the main process has no commit of.
  if (initial_empty_ || document_origin_ == "null" || !host_.is_connected() ||
      loaded.refused_document == document_sequence_ + 1 ||
      !AllowsContentUse(WebContentUse::kStorage)) {
    return nullptr;
  }
  ipc::CallResult<OpenStorageAreaReply> result =
      host_.CallSync<frame_host_channel::OpenStorageArea>(
          OpenStorageAreaRecord{kind, document_origin_});
  // A refusal is kept as the sequence plus one: document 0 is stored as 1, so a zero in the field
  // matches no document.
  if (!result.ok() || !result.reply.allowed) {
    // Asked once per document.
    loaded.refused_document = document_sequence_ + 1;
    return nullptr;
  }
  WeakPtr<RendererFrame> weak = weak_factory_.GetWeakPtr();
  loaded.document_sequence = document_sequence_;
  // The area reports its changes through a weak pointer, so one reported after the frame has gone,
  // or after the host has disconnected, is dropped.
  loaded.area = std::make_unique<DomStorageArea>(
      kind, document_origin_, std::move(result.reply.items),
      BindRepeating(
          [](WeakPtr<RendererFrame> frame, StorageChangeRecord change) {
            if (frame && frame->host_.is_connected())
              frame->host_.Send<frame_host_channel::ChangeStorageArea>(change);
          },
          weak));
  return loaded.area.get();
}

void RendererFrame::OnResetStorageArea(StorageAreaResetRecord record) {
  // The next GetStorageArea for this kind then opens a fresh copy from the main process.
  storage_areas_[static_cast<int>(record.kind)].area.reset();
}

void RendererFrame::OnDispatchStorageEvent(StorageEventRecord record) {
  if (initial_empty_ || document_origin_ == "null")
    return;
  // The copy is updated first, while the record still has its strings (they are moved into the
  // event below), so a listener that reads the area finds the new value.
  LoadedStorageArea& loaded = storage_areas_[static_cast<int>(record.kind)];
  if (loaded.area && loaded.document_sequence == document_sequence_)
    loaded.area->ApplyRemoteChange(record);
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Context> context = ScriptContextForWorld(0);
  if (context.IsEmpty())
    return;
  // Listeners may navigate the frame; the title and error check at the end is left out when the
  // sequence has moved on.
  const uint64_t sequence = document_sequence_;
  scoped_refptr<DomEvent> event =
      DomEvent::Create("storage", DomEventInterface::kStorageEvent,
                       /*bubbles=*/false, /*cancelable=*/false,
                       /*trusted=*/true);
  DomStorageFields& fields = event->storage();
  fields.key = std::move(record.key);
  fields.old_value = std::move(record.old_value);
  fields.new_value = std::move(record.new_value);
  fields.url = std::move(record.url);
  {
    v8::Context::Scope context_scope(context);
    v8::Local<v8::Object> storage;
    v8::Local<v8::Value> area = v8::Null(isolate_);
    if (GetStorageObject(context, record.kind).ToLocal(&storage))
      area = storage;
    event->SetDetail(DomScriptContext::From(context), isolate_, area);
  }
  bool not_prevented = true;
  // This reference keeps the document alive during dispatch even if a listener makes document_
  // change.
  scoped_refptr<DomDocument> document = document_;
  DispatchDomEvent(document.get(), nullptr, event.get(), &not_prevented);
  isolate_->PerformMicrotaskCheckpoint();
  if (sequence == document_sequence_)
    CheckTitleAndErrors();
}

}  // namespace engine
