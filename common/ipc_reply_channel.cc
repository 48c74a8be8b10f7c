// Reply channels of waiting page calls.
#include "common/ipc_reply_channel.h"

#include <utility>

#include "common/structured_clone.h"
#include "engine/binding/binding_template_builder.h"
#include "engine/content/common/structured_clone_message.h"

namespace vornelle {

// static
std::pair<v8::Local<v8::Object>, IpcReplyChannel*> IpcReplyChannel::Create(
    v8::Isolate* isolate,
    ReplyCallback callback) {
  // Allocated with plain `new` because the wrapper, not the caller, takes ownership; the returned
  // pointer is valid only as long as the channel lives.
  auto* channel = new IpcReplyChannel(isolate, std::move(callback));
  v8::Local<v8::Object> wrapper;
  if (!channel->GetWrapper(isolate).ToLocal(&wrapper)) {
    // The kit has deleted the never-wrapped channel.
    return {};
  }
  return {wrapper, channel};
}

IpcReplyChannel::IpcReplyChannel(v8::Isolate* isolate, ReplyCallback callback)
    : isolate_(isolate), callback_(std::move(callback)) {}

IpcReplyChannel::~IpcReplyChannel() {
  if (is_pending()) {
    SendError(kReplyNeverSentText);
  }
  // A callback still held here (no context to build the error in) reaches the
  // IPC layer unanswered, which answers the caller itself.
}

engine::BindingTemplateBuilder IpcReplyChannel::GetObjectTemplateBuilder(
    v8::Isolate* isolate) {
  engine::BindingTemplateBuilder builder(isolate, kBindingTypeInfo.type_name);
  // Script sees only this method; its boolean result tells script whether the reply went out.
  builder.SetMethod("sendReply", &IpcReplyChannel::SendReply);
  return builder;
}

bool IpcReplyChannel::SendReply(v8::Isolate* isolate,
                                v8::Local<v8::Value> value) {
  if (!is_pending()) {
    return false;
  }
  engine::StructuredCloneMessage message;
  // Serialising comes before the callback is taken, so a value that cannot be cloned leaves the
  // call open for another try.
  if (!SerializeScriptValue(isolate, value, &message)) {
    return false;
  }
  // The member is emptied before the callback runs, so a nested SendReply during the run finds the
  // channel answered and returns false. Nothing after the run touches the channel's members.
  ReplyCallback callback = std::move(callback_);
  callback_ = ReplyCallback();
  std::move(callback).Run(std::move(message));
  return true;
}

void IpcReplyChannel::SendError(std::string_view error_text) {
  if (!is_pending() || !isolate_->InContext()) {
    return;
  }
  // The destructor can get here without a handle scope of its own, so the local handles below need
  // this one.
  v8::HandleScope handle_scope(isolate_);
  v8::Local<v8::Context> context = isolate_->GetCurrentContext();
  v8::Local<v8::Object> error = v8::Object::New(isolate_);
  v8::Local<v8::String> text;
  // The length check must stay first: it keeps the cast to int in range. The size is passed
  // explicitly because a string_view need not end in a null character.
  if (error_text.size() > static_cast<size_t>(v8::String::kMaxLength) ||
      !v8::String::NewFromUtf8(isolate_, error_text.data(),
                               v8::NewStringType::kNormal,
                               static_cast<int>(error_text.size()))
           .ToLocal(&text) ||
      !error
           ->Set(context,
                 v8::String::NewFromUtf8Literal(isolate_, kReplyErrorKey), text)
           .FromMaybe(false)) {
    return;
  }
  // No script caller awaits this reply, so an exception from serialising is caught here and does
  // not spread.
  v8::TryCatch try_catch(isolate_);
  SendReply(isolate_, error);
}

}  // namespace vornelle
