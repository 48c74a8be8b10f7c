// The test pages' sender of the runtime's page messages.
#include "engine/content/renderer/renderer_ipc_test_binding.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/base/bind.h"
#include "engine/content/interfaces/message_port_channel.h"
#include "engine/content/renderer/renderer_frame.h"
#include "engine/content/renderer/renderer_frame_observer.h"
#include "engine/content/renderer/script_execution.h"
#include "engine/ipc/interface_method.h"
#include "engine/ipc/record_codec.h"
#include "engine/ipc/receiver.h"
#include "engine/ipc/remote.h"
#include "engine/ipc/scoped_endpoint.h"

namespace engine {
namespace {

// The wire form of the runtime's interface, as its main process serves it.
struct PageIpc {
  // remote() asks the main process for the interface by this name, so it has to match the name
  // served there exactly.
  static constexpr char kName[] = "vornelle.RendererIpc";
};

// Sent by the kinds "message", "invoke" and "sync", and received through Deliver. `arguments`
// holds bytes that are already serialised; the record does not look into them.
struct PageMessage {
  bool internal = false;
  std::string channel;
  std::vector<uint8_t> arguments;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&PageMessage::internal),
                           ipc::RecordField(&PageMessage::channel),
                           ipc::RecordField(&PageMessage::arguments));
  }
};

// The answer to "invoke" and "sync". Empty bytes are a valid reply and read as undefined in
// ReadReply.
struct PageReply {
  std::vector<uint8_t> value;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&PageReply::value));
  }
};

struct PagePortValue {
  std::vector<uint8_t> value;
  std::vector<ipc::ScopedEndpoint> ports;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&PagePortValue::value),
                           ipc::RecordField(&PagePortValue::ports));
  }
};

// Has no `internal` field, unlike PageMessage, which is why OnDeliverWithPorts hands the page a
// fixed false.
struct PagePortMessage {
  std::string channel;
  PagePortValue message;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&PagePortMessage::channel),
                           ipc::RecordField(&PagePortMessage::message));
  }
};

// Forged ports: a port field is a handle index and an interface version
// (two 32-bit words, which one little-endian 64-bit word lays out the same
// way); these name handles their message does not carry.
struct ForgedPortValue {
  std::vector<uint8_t> value;
  std::vector<uint64_t> ports;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&ForgedPortValue::value),
                           ipc::RecordField(&ForgedPortValue::ports));
  }
};

// Matches PagePortMessage field for field and goes out under the same method id, so the receiver
// decodes it as a normal message with ports and meets the bad index while doing so.
struct ForgedPortMessage {
  std::string channel;
  ForgedPortValue message;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&ForgedPortMessage::channel),
                           ipc::RecordField(&ForgedPortMessage::message));
  }
};

// A handle index far past any message's handle table.
constexpr uint64_t kForgedHandleIndex = 0x7FFF;

// Has no `internal` field either: the fourth argument of testRendererIpc has no effect for the
// kind "host".
struct PageHostMessage {
  std::string channel;
  std::vector<uint8_t> arguments;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&PageHostMessage::channel),
                           ipc::RecordField(&PageHostMessage::arguments));
  }
};

// clang-format off
using SendMessage = ipc::OneWayMethod<PageIpc, 0x31C1DB98, PageMessage>;
using InvokeWithReply =
    ipc::CallMethod<PageIpc, 0x6B49F957, PageMessage, PageReply>;
using PostMessageWithPorts =
    ipc::OneWayMethod<PageIpc, 0x1326DE7D, PagePortMessage>;
using SendMessageSync = ipc::CallMethod<PageIpc, 0x354700FB, PageMessage,
                                        PageReply, ipc::kSyncCall>;
using SendHostMessage =
    ipc::OneWayMethod<PageIpc, 0x4CBA1DF1, PageHostMessage>;
using PostForgedPorts =
    ipc::OneWayMethod<PageIpc, 0x1326DE7D, ForgedPortMessage>;
// clang-format on

// The wire form of the runtime's browser-to-renderer interface.
struct PageChannel {
  // The observer method of FrameSender compares requested interface names with this one and takes
  // only an exact match.
  static constexpr char kName[] = "vornelle.RendererChannel";
};
using Deliver = ipc::OneWayMethod<PageChannel, 0x398C145D, PageMessage>;
using DeliverWithPorts =
    ipc::OneWayMethod<PageChannel, 0x03AB18AB, PagePortMessage>;

// One frame's test state: its remote of the page interface (asked for on
// the first call), its receivers of the main process's channel, and the
// context of its current document. It goes with its frame (the main
// process then sees the pipes close).
class FrameSender : public RendererFrameObserver {
 public:
  // Finds the frame's sender or makes it. The new object is not leaked: its constructor puts it on
  // the list, and OnFrameDestroyed deletes it. Calling this repeatedly for one frame gives the
  // same sender.
  static FrameSender* For(RendererFrame* frame) {
    for (FrameSender* sender : *senders())
      if (sender->frame_ == frame)
        return sender;
    return new FrameSender(frame);
  }

  // Binds on first use. One end of a new pipe becomes the remote and the other goes to the main
  // process under the interface's name; later calls reuse the same pipe, so the messages of one
  // frame share it.
  ipc::Remote<PageIpc>& remote() {
    if (!remote_.is_bound()) {
      auto [ours, theirs] = ipc::ScopedEndpoint::CreatePair();
      remote_.Bind(ipc::PendingRemote<PageIpc>(std::move(ours)));
      frame_->GetAssociatedBrowserInterface(PageIpc::kName, std::move(theirs));
    }
    return remote_;
  }

  // Keeps `end` open for as long as the frame lives.
  void Keep(ipc::ScopedEndpoint end) { kept_ends_.push_back(std::move(end)); }

  // Replaces the context held before, so deliveries go to the page installed last. Until the first
  // call context_ is empty and Hand drops what arrives.
  void SetContext(v8::Local<v8::Context> context) {
    context_.Reset(context->GetIsolate(), context);
  }

  // Serves the main process's channel on `end`.
  void BindChannel(ipc::ScopedEndpoint end) {
    // Unretained is enough here because channels_ owns the receiver, and the receivers are
    // destroyed together with this sender.
    auto receiver = std::make_unique<ipc::Receiver<PageChannel>>(
        ipc::PendingReceiver<PageChannel>(std::move(end)));
    receiver->On<Deliver>(
        BindRepeating(&FrameSender::OnDeliver, Unretained(this)));
    receiver->On<DeliverWithPorts>(
        BindRepeating(&FrameSender::OnDeliverWithPorts, Unretained(this)));
    // Receivers are added, not replaced: a second request for the channel is served beside the
    // first until the frame goes.
    channels_.push_back(std::move(receiver));
  }

 private:
  explicit FrameSender(RendererFrame* frame) : frame_(frame) {
    // Joining the list is what lets For find this sender again; observing the frame is what brings
    // it channel requests and the frame's end.
    senders()->push_back(this);
    frame_->AddObserver(this);
  }
  ~FrameSender() override {
    std::vector<FrameSender*>& all = *senders();
    // Without this, For would compare against a deleted sender, and could match it if a new frame
    // had the old one's address.
    std::erase(all, this);
  }

  static std::vector<FrameSender*>* senders() {
    // Allocated once and not freed, so no destructor of the list runs at process exit.
    static auto* all = new std::vector<FrameSender*>();
    return all;
  }

  void OnDeliver(PageMessage message) {
    Hand(message.internal, message.channel, message.arguments, 0);
  }
  void OnDeliverWithPorts(PagePortMessage message) {
    // The page is told just the number of ports. The endpoints stay in `message` and go with it
    // when this method returns.
    Hand(false, message.channel, message.message.value,
         message.message.ports.size());
  }

  // Calls the page's testChannelMessage(internal, channel, value, ports)
  // when it has one.
  void Hand(bool internal,
            const std::string& channel,
            const std::vector<uint8_t>& bytes,
            size_t ports);

  // RendererFrameObserver:
  bool OnAssociatedInterfaceRequestForFrame(const std::string& name,
                                            ipc::ScopedEndpoint* end) override {
    // False leaves `end` untouched for another observer; true says it was taken, and by then it
    // has been moved from.
    if (name != PageChannel::kName)
      return false;
    BindChannel(std::move(*end));
    return true;
  }
  void OnFrameDestroyed() override {
    // Unregister first, so that the frame keeps no pointer to a deleted observer. Nothing may
    // touch a member after the delete.
    frame_->RemoveObserver(this);
    delete this;
  }

  // Not owned. The sender ends in OnFrameDestroyed, so the frame outlives it.
  RendererFrame* const frame_;
  ipc::Remote<PageIpc> remote_;
  std::vector<std::unique_ptr<ipc::Receiver<PageChannel>>> channels_;
  // Own ends of ports sent by "forged-port-message", one more for each such call. Dropping one
  // would close its pipe.
  std::vector<ipc::ScopedEndpoint> kept_ends_;
  v8::Global<v8::Context> context_;
};

v8::Local<v8::String> Text(v8::Isolate* isolate, const std::string& text) {
  // The length is passed explicitly, so text with embedded zero bytes is kept whole.
  // ToLocalChecked ends the process if V8 cannot make the string.
  return v8::String::NewFromUtf8(isolate, text.data(),
                                 v8::NewStringType::kNormal,
                                 static_cast<int>(text.size()))
      .ToLocalChecked();
}

void ThrowError(v8::Isolate* isolate, const std::string& text) {
  isolate->ThrowException(v8::Exception::Error(Text(isolate, text)));
}

// A reply's value in `context`: the envelope (tag, one-byte version), then
// the value serialiser's bytes. Undefined for an empty reply.
v8::MaybeLocal<v8::Value> ReadReply(v8::Local<v8::Context> context,
                                    const std::vector<uint8_t>& bytes) {
  v8::Isolate* isolate = context->GetIsolate();
  if (bytes.empty())
    return v8::Undefined(isolate);
  // One byte cannot hold the two-byte envelope, so the result is empty, which callers treat as
  // unreadable.
  if (bytes.size() < 2)
    return {};
  // Skips the envelope without checking it: of a 10-byte reply the deserialiser sees the last 8.
  v8::ValueDeserializer deserializer(isolate, bytes.data() + 2,
                                     bytes.size() - 2);
  if (!deserializer.ReadHeader(context).FromMaybe(false))
    return {};
  return deserializer.ReadValue(context);
}

void FrameSender::Hand(bool internal,
                       const std::string& channel,
                       const std::vector<uint8_t>& bytes,
                       size_t ports) {
  // Frames served before their first context arrive here with no page to call, and the message is
  // dropped.
  if (context_.IsEmpty())
    return;
  // This runs from a message, not from script, so the handle scope and the context have to be
  // entered by hand.
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = context_.Get(isolate);
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Value> handler;
  if (!context->Global()
           ->Get(context, Text(isolate, "testChannelMessage"))
           .ToLocal(&handler) ||
      !handler->IsFunction()) {
    return;
  }
  v8::Local<v8::Value> value;
  // A bad payload still reaches the handler, as this marker text, so a test can see that something
  // was delivered.
  if (!ReadReply(context, bytes).ToLocal(&value))
    value = Text(isolate, "<unreadable>");
  v8::Local<v8::Value> args[] = {
      v8::Boolean::New(isolate, internal), Text(isolate, channel), value,
      v8::Integer::New(isolate, static_cast<int32_t>(ports))};
  // Catches what the handler throws, so a failing page function does not leave an exception
  // pending after the delivery.
  v8::TryCatch try_catch(isolate);
  handler.As<v8::Function>()
      ->Call(context, context->Global(), 4, args)
      .FromMaybe(v8::Local<v8::Value>());
  // Lets promise reactions queued by the handler run now, with no outer script to do it.
  isolate->PerformMicrotaskCheckpoint();
}

const char* CallErrorText(ipc::CallError error) {
  // Every error except kNone gives the same text, so a page cannot tell a closed pipe from a
  // dropped reply.
  return error == ipc::CallError::kNone ? "no error" : "the call got no reply";
}

// Settles the promise that "invoke" returned. The two globals kept the context and the resolver
// alive while the call was out, and being owned by this call's arguments they are released when it
// ends.
void OnInvokeReply(v8::Isolate* isolate,
                   std::unique_ptr<v8::Global<v8::Context>> context_handle,
                   std::unique_ptr<v8::Global<v8::Promise::Resolver>> handle,
                   ipc::CallResult<PageReply> result) {
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = context_handle->Get(isolate);
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Promise::Resolver> resolver = handle->Get(isolate);
  v8::Local<v8::Value> value;
  if (!result.ok()) {
    resolver
        ->Reject(context, v8::Exception::Error(
                              Text(isolate, CallErrorText(result.error))))
        .FromMaybe(false);
  } else if (ReadReply(context, result.reply.value).ToLocal(&value)) {
    resolver->Resolve(context, value).FromMaybe(false);
  } else {
    // A reply that came but does not decode rejects too, with its own text, so the promise does
    // not stay pending.
    resolver
        ->Reject(context,
                 v8::Exception::Error(Text(isolate, "unreadable reply")))
        .FromMaybe(false);
  }
  // Runs the page's then and catch callbacks, which settling the resolver has just queued.
  isolate->PerformMicrotaskCheckpoint();
}

void Send(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  auto* frame =
      static_cast<RendererFrame*>(info.Data().As<v8::External>()->Value());
  v8::String::Utf8Value kind_text(isolate, info[0]);
  v8::String::Utf8Value channel_text(isolate, info[1]);
  // The conversion gives null when it fails, for instance when an object's toString throws; an
  // empty string stands in, and an empty kind ends as an unknown one.
  const std::string kind = *kind_text ? *kind_text : "";
  const std::string channel = *channel_text ? *channel_text : "";
  const bool internal = info.Length() > 3 && info[3]->BooleanValue(isolate);

  std::vector<uint8_t> bytes;
  std::string error;
  // Serialised before the remote is fetched, so a value that cannot be serialised throws with
  // nothing sent.
  if (!SerializeScriptResult(isolate, info[2], &bytes, &error)) {
    ThrowError(isolate, error);
    return;
  }
  ipc::Remote<PageIpc>& remote = FrameSender::For(frame)->remote();
  if (kind == "message") {
    remote.Send<SendMessage>({internal, channel, std::move(bytes)});
  } else if (kind == "host") {
    remote.Send<SendHostMessage>({channel, std::move(bytes)});
  } else if (kind == "ports") {
    // `first` and `third` are joined to each other while the partner of `second` is closed at
    // once. Sent in the order first, second, third, a receiver can check that a message posted on
    // port 0 comes out at port 2 and that port 1 is disconnected.
    auto [first, third] = ipc::ScopedEndpoint::CreatePair();
    auto [second, closed] = ipc::ScopedEndpoint::CreatePair();
    closed.reset();
    PagePortMessage message;
    message.channel = channel;
    message.message.value = std::move(bytes);
    message.message.ports.push_back(std::move(first));
    message.message.ports.push_back(std::move(second));
    message.message.ports.push_back(std::move(third));
    remote.Send<PostMessageWithPorts>(std::move(message));
  } else if (kind == "forged-port") {
    // A page message naming a port it does not carry.
    ForgedPortMessage message;
    message.channel = channel;
    message.message.value = std::move(bytes);
    // As two 32-bit words this is handle index 32767 with version 0, while the message carries no
    // handle at all.
    message.message.ports.push_back(kForgedHandleIndex);
    remote.Send<PostForgedPorts>(std::move(message));
  } else if (kind == "forged-port-message") {
    // A real port, then a message on it naming a port it does not carry.
    auto [sent, kept] = ipc::ScopedEndpoint::CreatePair();
    PagePortMessage message;
    message.channel = channel;
    // Copied, not moved, because the forged message below sends the same bytes again.
    message.message.value = bytes;
    message.message.ports.push_back(std::move(sent));
    remote.Send<PostMessageWithPorts>(std::move(message));
    ForgedPortValue forged;
    forged.value = std::move(bytes);
    forged.ports.push_back(kForgedHandleIndex);
    // Written straight to the kept end of the port just sent, so it travels on that port's own
    // pipe and not on the page interface.
    kept.get()->Send(ipc::Message::Build(
        0, message_port_channel::PostMessage::kId, 0, 0, forged));
    // Otherwise `kept` would close when this function returns, and the receiver would see a
    // disconnect besides the forged message.
    FrameSender::For(frame)->Keep(std::move(kept));
  } else if (kind == "invoke") {
    v8::Local<v8::Promise::Resolver> resolver =
        v8::Promise::Resolver::New(context).ToLocalChecked();
    // The promise is handed to the page first; OnInvokeReply settles it once the reply or the
    // failure arrives.
    info.GetReturnValue().Set(resolver->GetPromise());
    remote.Call<InvokeWithReply>(
        {internal, channel, std::move(bytes)},
        BindOnce(&OnInvokeReply, isolate,
                 std::make_unique<v8::Global<v8::Context>>(isolate, context),
                 std::make_unique<v8::Global<v8::Promise::Resolver>>(
                     isolate, resolver)));
  } else if (kind == "sync") {
    // The page's script is blocked inside this call, so the result can be returned or thrown
    // directly, without a promise.
    ipc::CallResult<PageReply> result =
        remote.CallSync<SendMessageSync>({internal, channel, std::move(bytes)});
    v8::Local<v8::Value> value;
    if (!result.ok()) {
      ThrowError(isolate, CallErrorText(result.error));
    } else if (ReadReply(context, result.reply.value).ToLocal(&value)) {
      info.GetReturnValue().Set(value);
    } else {
      ThrowError(isolate, "unreadable reply");
    }
  } else {
    ThrowError(isolate, "unknown kind " + kind);
  }
}

}  // namespace

void ServeRendererChannelForTesting(RendererFrame* frame) {
  // Making the sender is all that is needed: its constructor starts observing the frame, and it
  // answers channel requests from then on.
  FrameSender::For(frame);
}

void InstallRendererIpcTestBinding(RendererFrame* frame,
                                   v8::Local<v8::Context> context) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  // Set even if making the function fails below, so deliveries reach this context either way.
  FrameSender::For(frame)->SetContext(context);
  v8::Local<v8::Function> function;
  // The function carries the frame as a raw pointer, so it must not be called once the frame is
  // gone.
  if (!v8::Function::New(context, &Send, v8::External::New(isolate, frame))
           .ToLocal(&function)) {
    return;
  }
  // Check ends the process if the global refuses the property, so a test does not run on without
  // its binding.
  context->Global()
      ->Set(context, Text(isolate, "testRendererIpc"), function)
      .Check();
}

}  // namespace engine
