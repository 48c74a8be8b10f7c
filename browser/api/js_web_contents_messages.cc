// Script web contents: the pages' messages, as events on the wrapper.
#include "browser/api/js_web_contents_messages.h"

#include <string>
#include <utility>
#include <vector>

#include "browser/api/js_web_contents.h"
#include "browser/api/js_web_frame.h"
#include "browser/frame_message_handler.h"
#include "common/api/module_function.h"
#include "common/api/port_end.h"
#include "common/call_script_method.h"
#include "common/converters/referrer_converters.h"
#include "common/event_emitter.h"
#include "common/ipc_reply_channel.h"
#include "common/preventable_event.h"
#include "common/script_arguments.h"
#include "common/structured_clone.h"
#include "engine/base/trace_event.h"
#include "engine/binding/binding_converter.h"
#include "engine/binding/unwrap_binding_object.h"
#include "engine/content/browser/frame_tree_node.h"
#include "engine/content/browser/render_frame_host.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/common/structured_clone_message.h"

namespace vornelle {

namespace ev = page_message_events;

namespace {

// Where answers are made for calls that reach no wrapper. UI thread only.
v8::Global<v8::Context>& AnswerContext() {
  // The handle is allocated once and not freed, so no destructor touches V8 during process exit,
  // when the isolate may already be gone.
  static auto* context = new v8::Global<v8::Context>();
  return *context;
}

// Answers `reply` at once with the reply channel's error object holding
// `text`, made in the answer context (nothing to make it in: the callback
// is released, which the IPC layer answers as a dropped reply).
void AnswerWithError(v8::Isolate* isolate,
                     JsWebContents::PageReplyCallback reply,
                     const char* text) {
  if (AnswerContext().IsEmpty())
    return;
  v8::HandleScope scope(isolate);
  v8::Context::Scope context_scope(AnswerContext().Get(isolate));
  // The callback moves into the channel, which then is the only way to answer. It is called from
  // places where no script need be running, hence the handle and context scopes above.
  auto [wrapper, channel] = IpcReplyChannel::Create(isolate, std::move(reply));
  if (channel)
    channel->SendError(text);
}

void SetMember(v8::Isolate* isolate,
               v8::Local<v8::Context> context,
               v8::Local<v8::Object> object,
               const char* key,
               v8::Local<v8::Value> value) {
  object
      ->CreateDataProperty(context,
                           engine::InternalizedStringToScript(isolate, key),
                           value)
      .Check();
}

// Hands the handlers' calls to the script web contents of their contents.
class PageMessageTarget : public FrameMessageTarget {
 public:
  // The isolate is kept only for AnswerWithError. ReceivePageMessages makes one target and does
  // not free it, so the isolate has to last as long as messages arrive.
  explicit PageMessageTarget(v8::Isolate* isolate) : isolate_(isolate) {}

  void ReceiveMessage(engine::WebContents* contents,
                      bool internal,
                      const std::string& channel,
                      engine::StructuredCloneMessage message,
                      engine::RenderFrameHost* frame) override {
    // Nobody waits for a plain message, so one for contents without a script object is dropped.
    if (JsWebContents* target = JsWebContents::FromEngineContents(contents))
      target->ReceiveMessage(internal, channel, std::move(message), frame);
  }
  void ReceiveInvoke(engine::WebContents* contents,
                     bool internal,
                     const std::string& channel,
                     engine::StructuredCloneMessage message,
                     ReplyCallback reply,
                     engine::RenderFrameHost* frame) override {
    JsWebContents* target = JsWebContents::FromEngineContents(contents);
    // Here a caller waits, so a missing target is answered with an error instead of being dropped.
    // ReceiveSyncMessage does the same.
    if (!target) {
      AnswerWithError(isolate_, std::move(reply), kReplySenderHasNoWrapperText);
      return;
    }
    target->ReceiveInvoke(internal, channel, std::move(message),
                          std::move(reply), frame);
  }
  void ReceivePortsMessage(engine::WebContents* contents,
                           const std::string& channel,
                           PortMessageRecord message,
                           engine::RenderFrameHost* frame) override {
    // Without a target the record is dropped together with the port ends it still holds.
    if (JsWebContents* target = JsWebContents::FromEngineContents(contents))
      target->ReceivePortsMessage(channel, std::move(message), frame);
  }
  void ReceiveSyncMessage(engine::WebContents* contents,
                          bool internal,
                          const std::string& channel,
                          engine::StructuredCloneMessage message,
                          ReplyCallback reply,
                          engine::RenderFrameHost* frame) override {
    JsWebContents* target = JsWebContents::FromEngineContents(contents);
    if (!target) {
      AnswerWithError(isolate_, std::move(reply), kReplySenderHasNoWrapperText);
      return;
    }
    target->ReceiveSyncMessage(internal, channel, std::move(message),
                               std::move(reply), frame);
  }
  void ReceiveHostMessage(engine::WebContents* contents,
                          const std::string& channel,
                          engine::StructuredCloneMessage message,
                          engine::RenderFrameHost* frame) override {
    // The lookup finds the object of the sending page; whether its embedder hears the message
    // instead is decided in JsWebContents::ReceiveHostMessage.
    if (JsWebContents* target = JsWebContents::FromEngineContents(contents))
      target->ReceiveHostMessage(channel, std::move(message), frame);
  }

 private:
  v8::Isolate* const isolate_;
};

// The event's frame, made on first read from the sender's ids (null when
// that frame is gone by then).
void GetSenderFrame(v8::Local<v8::Name> name,
                    const v8::PropertyCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // The data is the pair [process id, routing id] that EmitPageMessage stored. Ids are kept rather
  // than a frame pointer, because a listener may keep the event and read the property long after
  // the frame is gone.
  v8::Local<v8::Array> ids = info.Data().As<v8::Array>();
  int32_t process_id =
      ids->Get(context, 0).ToLocalChecked()->Int32Value(context).FromMaybe(-1);
  int32_t routing_id =
      ids->Get(context, 1).ToLocalChecked()->Int32Value(context).FromMaybe(-1);
  v8::Local<v8::Object> wrapper;
  // A frame that is gone gives a null host, for which no wrapper comes back, and the property
  // reads as null. V8 runs a lazy getter once and stores its result, so the first read decides
  // what later reads see.
  if (JsWebFrame::FromOrCreate(
          isolate, engine::FindFrameHostByRoutingId(process_id, routing_id))
          .ToLocal(&wrapper)) {
    info.GetReturnValue().Set(wrapper);
  } else {
    info.GetReturnValue().SetNull();
  }
}

// (internal, channel, value) of a message; false for unreadable bytes.
bool MessageArguments(v8::Isolate* isolate,
                      bool internal,
                      const std::string& channel,
                      const engine::StructuredCloneMessage& message,
                      std::vector<v8::Local<v8::Value>>* args) {
  v8::Local<v8::Value> value = CloneableMessageToScriptValue(isolate, message);
  v8::Local<v8::String> name;
  if (value.IsEmpty() || !engine::StringToScript(isolate, channel).ToLocal(&name))
    return false;
  // Pushed only after both conversions have succeeded, so a failure adds nothing. Together with
  // what EmitPageMessage puts first, a listener is called with (event, internal, channel, value).
  args->push_back(v8::Boolean::New(isolate, internal));
  args->push_back(name);
  args->push_back(value);
  return true;
}

}  // namespace

void ReceivePageMessages(v8::Local<v8::Context> context) {
  v8::Isolate* isolate = context->GetIsolate();
  // A further call replaces the context for error answers but keeps the target already set, and
  // with it the isolate from the first call.
  AnswerContext().Reset(isolate, context);
  if (!FrameMessageHandler::target()) {
    static PageMessageTarget* target = new PageMessageTarget(isolate);
    FrameMessageHandler::SetTarget(target);
  }
}

// Shared path of all page messages. It builds an event describing the sending frame, lets
// make_arguments append the rest and calls emit on the wrapper. Kinds that expect an answer pass a
// reply. Each early return must answer it if there is one: through AnswerWithError while the
// callback is still held here, through the reply channel once it has moved there. After the
// emission, answering is up to the listeners.
void JsWebContents::EmitPageMessage(const char* trace_name,
                                    const char* event_name,
                                    const std::string& channel,
                                    PageReplyCallback reply,
                                    engine::RenderFrameHost* frame,
                                    MessageArgumentsMaker make_arguments) {
  TRACE_EVENT1("vornelle", trace_name, "channel", channel);
  v8::Isolate* isolate = isolate_;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> wrapper;
  // Only a wrapper that already exists is used: without one script has no listeners, and making
  // one for the message would serve nobody.
  if (!GetExistingWrapper(isolate).ToLocal(&wrapper)) {
    if (reply)
      AnswerWithError(isolate, std::move(reply), kReplySenderHasNoWrapperText);
    return;
  }
  // The creation context is looked up with the first message and kept for later ones. The lookup
  // can fail when that context is gone, and the sender then gets the same error as for a missing
  // wrapper.
  if (wrapper_context_.IsEmpty()) {
    v8::Local<v8::Context> creation;
    if (!wrapper->GetCreationContext().ToLocal(&creation)) {
      if (reply)
        AnswerWithError(isolate, std::move(reply),
                        kReplySenderHasNoWrapperText);
      return;
    }
    wrapper_context_.Reset(isolate, creation);
  }
  v8::Local<v8::Context> context = wrapper_context_.Get(isolate);
  v8::Context::Scope context_scope(context);

  // The order counts: the reply channel is made even if the event could not be, so that the
  // failure below can still be answered through it.
  auto [event_wrapper, event] = PreventableEvent::Create(isolate);
  IpcReplyChannel* reply_channel = nullptr;
  v8::Local<v8::Object> reply_wrapper;
  if (reply) {
    std::tie(reply_wrapper, reply_channel) =
        IpcReplyChannel::Create(isolate, std::move(reply));
  }
  if (!event) {
    if (reply_channel)
      reply_channel->SendError(kReplySenderHasNoWrapperText);
    return;
  }
  SetMember(isolate, context, event_wrapper, "kind",
            engine::InternalizedStringToScript(isolate, "frame"));
  // The property exists only on events that expect an answer, so a listener can tell them apart by
  // its presence.
  if (reply_channel)
    SetMember(isolate, context, event_wrapper, "replyChannel", reply_wrapper);
  // The frame is optional. Without one the event has neither the frame property nor any of the
  // ids.
  if (frame) {
    v8::Local<v8::Value> ids[] = {
        v8::Integer::New(isolate, frame->GetProcessId()),
        v8::Integer::New(isolate, frame->GetRoutingId())};
    // Finding or making the frame's wrapper is put off until a listener asks for it, which spares
    // that work for the messages whose listeners do not.
    event_wrapper
        ->SetLazyDataProperty(
            context, engine::InternalizedStringToScript(isolate, "frame"),
            &GetSenderFrame, v8::Array::New(isolate, ids, 2))
        .Check();
    // The ids are plain values copied now, so they stay readable after the frame is gone, when the
    // lazy property would give null.
    SetMember(isolate, context, event_wrapper, "processId",
              v8::Integer::New(isolate, frame->GetProcessId()));
    SetMember(isolate, context, event_wrapper, "frameRoutingId",
              v8::Integer::New(isolate, frame->GetRoutingId()));
    // The cast is unchecked and relies on the host being a RenderFrameHostImpl. A host without a
    // tree node reports -1 as its id.
    auto* host = static_cast<engine::RenderFrameHostImpl*>(frame);
    SetMember(isolate, context, event_wrapper, "frameTreeNodeId",
              v8::Integer::New(isolate, host->frame_tree_node()
                                            ? host->frame_tree_node()->GetId()
                                            : -1));
  }

  // The list is laid out for emit: the event's name comes first, then what the listener receives,
  // starting with the event object.
  std::vector<v8::Local<v8::Value>> args;
  args.push_back(engine::StringToScript(isolate, event_name).ToLocalChecked());
  args.push_back(event_wrapper);
  // The maker runs before this function returns, so callers may capture their message by
  // reference. It runs inside the wrapper's context, where the values it creates then belong.
  if (!make_arguments(isolate, &args)) {
    // A renderer sent bytes that are no message: nothing to emit.
    if (reply_channel)
      reply_channel->SendError(kUnreadableMessageText);
    return;
  }
  // A listener may destroy this object: nothing of it is used after.
  CallScriptMethodWithArgs(isolate, wrapper, kEmitMethodName,
                           {args.data(), static_cast<int32_t>(args.size())});
}

void JsWebContents::ReceiveMessage(bool internal,
                                   const std::string& channel,
                                   engine::StructuredCloneMessage message,
                                   engine::RenderFrameHost* frame) {
  // The empty reply means that no answer channel is made and that failures end silently.
  EmitPageMessage("JsWebContents::ReceiveMessage", ev::kMessage, channel, {},
                  frame, [&](v8::Isolate* isolate,
                             std::vector<v8::Local<v8::Value>>* args) {
                    return MessageArguments(isolate, internal, channel,
                                            message, args);
                  });
}

void JsWebContents::ReceiveInvoke(bool internal,
                                  const std::string& channel,
                                  engine::StructuredCloneMessage message,
                                  PageReplyCallback reply,
                                  engine::RenderFrameHost* frame) {
  // The reply moves into the emission, which from then on is responsible for answering it; the
  // message stays here and is read through the capture.
  EmitPageMessage("JsWebContents::ReceiveInvoke", ev::kInvoke, channel,
                  std::move(reply), frame,
                  [&](v8::Isolate* isolate,
                      std::vector<v8::Local<v8::Value>>* args) {
                    return MessageArguments(isolate, internal, channel,
                                            message, args);
                  });
}

void JsWebContents::ReceiveSyncMessage(bool internal,
                                       const std::string& channel,
                                       engine::StructuredCloneMessage message,
                                       PageReplyCallback reply,
                                       engine::RenderFrameHost* frame) {
  // Differs from an invoke only in the event name; how a listener answers, through replyChannel,
  // is the same.
  EmitPageMessage("JsWebContents::ReceiveSyncMessage", ev::kSyncMessage,
                  channel, std::move(reply), frame,
                  [&](v8::Isolate* isolate,
                      std::vector<v8::Local<v8::Value>>* args) {
                    return MessageArguments(isolate, internal, channel,
                                            message, args);
                  });
}

void JsWebContents::ReceivePortsMessage(const std::string& channel,
                                        PortMessageRecord message,
                                        engine::RenderFrameHost* frame) {
  EmitPageMessage(
      "JsWebContents::ReceivePortsMessage", ev::kPortsMessage, channel, {},
      frame,
      [&](v8::Isolate* isolate, std::vector<v8::Local<v8::Value>>* args) {
        // The message holds serialized bytes beside its ports, so they are deserialized directly
        // instead of through MessageArguments. Unreadable bytes are found before any port end is
        // taken.
        v8::Local<v8::Value> value = DeserializeScriptValue(
            isolate, message.data.data(), message.data.size());
        v8::Local<v8::String> name;
        if (value.IsEmpty() ||
            !engine::StringToScript(isolate, channel).ToLocal(&name)) {
          return false;
        }
        v8::Local<v8::Context> context = isolate->GetCurrentContext();
        v8::Local<v8::Array> ports =
            v8::Array::New(isolate, static_cast<int>(message.ports.size()));
        uint32_t index = 0;
        // Each end moves into its script object, so the record gives up ownership one by one. If
        // the third of three fails, the first two already belong to script objects that no
        // listener will see, and nothing is emitted.
        for (engine::ipc::ScopedEndpoint& end : message.ports) {
          v8::Local<v8::Object> port;
          if (!JsPortEnd::Create(isolate, std::move(end)).ToLocal(&port))
            return false;
          ports->Set(context, index++, port).Check();
        }
        // The listener gets (event, false, channel, value, ports). The false stands where other
        // messages have their internal flag, so channel and value keep their positions.
        args->push_back(v8::False(isolate));
        args->push_back(name);
        args->push_back(value);
        args->push_back(ports);
        return true;
      });
}

void JsWebContents::ReceiveHostMessage(const std::string& channel,
                                       engine::StructuredCloneMessage message,
                                       engine::RenderFrameHost* frame) {
  // A guest's messages to its host reach its embedder; a page without one
  // hears its own.
  JsWebContents* target =
      kind_ == Kind::kGuest && embedder_ ? embedder_.get() : this;
  // Emitted on the target's wrapper, while the frame is still the sender's: for a guest, the
  // embedder hears an event whose frame and ids name the guest's frame. If the embedder has no
  // wrapper the message is dropped; it does not fall back to the guest.
  target->EmitPageMessage(
      "JsWebContents::ReceiveHostMessage", ev::kHostMessage, channel, {},
      frame,
      [&](v8::Isolate* isolate, std::vector<v8::Local<v8::Value>>* args) {
        v8::Local<v8::Value> value =
            CloneableMessageToScriptValue(isolate, message);
        v8::Local<v8::String> name;
        if (value.IsEmpty() ||
            !engine::StringToScript(isolate, channel).ToLocal(&name)) {
          return false;
        }
        // There is no internal flag here, so the listener gets (event, channel, value), one
        // position earlier than for the other messages.
        args->push_back(name);
        args->push_back(value);
        return true;
      });
}

void AddWebContentsFrameLookup(v8::Local<v8::Context> context,
                               v8::Local<v8::Object> exports) {
  SetModuleFunction(
      context, exports, "fromFrame",
      [](v8::Isolate* isolate,
         ScriptArguments* arguments) -> v8::Local<v8::Value> {
        v8::Local<v8::Value> value = arguments->PeekNext();
        JsWebFrame* frame = JsWebFrame::FromScriptValue(isolate, value);
        // A value of the wrong type throws, while a WebFrame whose host is gone, or whose page has
        // no script object, gives null.
        if (!frame) {
          ThrowArgumentType(arguments, 0, "frame", "a WebFrame");
          return v8::Null(isolate);
        }
        engine::RenderFrameHost* host = frame->GetFrameHost();
        JsWebContents* contents =
            host ? JsWebContents::FromEngineContents(host->GetWebContents())
                 : nullptr;
        v8::Local<v8::Object> wrapper;
        if (contents && contents->GetWrapper(isolate).ToLocal(&wrapper))
          return wrapper;
        return v8::Null(isolate);
      });
}

v8::Local<v8::Value> JsWebContents::GetMainFrame(v8::Isolate* isolate) const {
  v8::Local<v8::Object> wrapper;
  // Gives null once the engine page is gone, and also when no wrapper can be had for its main
  // frame, so callers have to expect null at any time.
  if (web_contents_ &&
      JsWebFrame::FromOrCreate(isolate, web_contents_->GetPrimaryMainFrame())
          .ToLocal(&wrapper)) {
    return wrapper;
  }
  return v8::Null(isolate);
}

}  // namespace vornelle
