// A frame's receiver of the main process's messages and their delivery to
// the runtime's script.
#include "renderer/frame_renderer_channel.h"

#include <string_view>
#include <tuple>
#include <utility>

#include "common/api/heap_snapshot_writer.h"
#include "common/structured_clone.h"
#include "engine/base/bind.h"
#include "engine/base/file.h"
#include "engine/base/logging.h"
#include "engine/base/thread_restrictions.h"
#include "engine/base/trace_event.h"
#include "engine/content/renderer/dom_message_port.h"
#include "engine/content/renderer/frame_ready_queue.h"
#include "engine/content/renderer/renderer_frame.h"
#include "node.h"
#include "renderer/embedder_renderer_client_base.h"

namespace vornelle {
namespace {

// Takes the length from the view, so the text needs no terminating NUL. Text that V8 cannot turn
// into a string, such as one beyond its length limit, becomes the empty string.
v8::Local<v8::String> ScriptString(v8::Isolate* isolate,
                                   std::string_view text) {
  return v8::String::NewFromUtf8(isolate, text.data(),
                                 v8::NewStringType::kNormal,
                                 static_cast<int>(text.size()))
      .FromMaybe(v8::String::Empty(isolate));
}

// The value a message carries: its clone bytes read in the current context,
// undefined for bytes that do not read (the reader logged why).
v8::Local<v8::Value> MessageValue(v8::Isolate* isolate,
                                  const std::vector<uint8_t>& bytes) {
  v8::Local<v8::Value> value =
      DeserializeScriptValue(isolate, bytes.data(), bytes.size());
  return value.IsEmpty() ? v8::Local<v8::Value>(v8::Undefined(isolate)) : value;
}

}  // namespace

// Must be created with new: the channel observes its frame and deletes itself in OnFrameDestroyed.
// The ready queue is what holds calls back until the frame can take them.
FrameRendererChannel::FrameRendererChannel(engine::RendererFrame* frame)
    : frame_(frame),
      ready_queue_(std::make_unique<engine::FrameReadyQueue>(frame)) {
  frame_->AddObserver(this);
}

FrameRendererChannel::~FrameRendererChannel() = default;

bool FrameRendererChannel::OnAssociatedInterfaceRequestForFrame(
    const std::string& name,
    engine::ipc::ScopedEndpoint* end) {
  // For another interface the end is left untouched, so whoever asked can still offer it
  // elsewhere.
  if (name != RendererChannel::kName)
    return false;
  Bind(std::move(*end));
  return true;
}

void FrameRendererChannel::Bind(engine::ipc::ScopedEndpoint end) {
  // Bound at once, whether the frame is ready or not: an end left unread
  // with a message waiting would hold the frame's channel up. A newer end
  // replaces the binding; calls of the old one still held run as they are.
  receiver_ =
      std::make_unique<engine::ipc::AssociatedReceiver<RendererChannel>>(
          engine::ipc::PendingReceiver<RendererChannel>(std::move(end)));
  namespace m = renderer_channel;
  // The handlers hold weak pointers because the channel can delete itself while calls are
  // outstanding; a call that comes later is then dropped without touching freed memory.
  receiver_->On<m::Deliver>(engine::BindRepeating(
      &FrameRendererChannel::OnDeliver, weak_factory_.GetWeakPtr()));
  receiver_->On<m::DeliverWithPorts>(engine::BindRepeating(
      &FrameRendererChannel::OnDeliverWithPorts, weak_factory_.GetWeakPtr()));
  receiver_->On<m::WriteHeapSnapshot>(engine::BindRepeating(
      &FrameRendererChannel::OnWriteHeapSnapshot, weak_factory_.GetWeakPtr()));
  receiver_->set_disconnect_handler(engine::BindOnce(
      [](engine::WeakPtr<FrameRendererChannel> channel) {
        if (channel)
          channel->receiver_.reset();
      },
      weak_factory_.GetWeakPtr()));
}

// The receiving half of a pair: it only queues, and Deliver does the work once the queue lets it
// run. The parameters are moved into the task, since they must outlive this call.
void FrameRendererChannel::OnDeliver(RendererDeliverParams params) {
  ready_queue_->Run(engine::BindOnce(&FrameRendererChannel::Deliver,
                                     weak_factory_.GetWeakPtr(),
                                     std::move(params)));
}

void FrameRendererChannel::OnDeliverWithPorts(
    RendererDeliverWithPortsParams params) {
  ready_queue_->Run(engine::BindOnce(&FrameRendererChannel::DeliverWithPorts,
                                     weak_factory_.GetWeakPtr(),
                                     std::move(params)));
}

void FrameRendererChannel::OnWriteHeapSnapshot(
    RendererHeapSnapshotParams params,
    engine::ipc::ReplyCallback<RendererHeapSnapshotReply> reply) {
  // A request still held when the frame goes is answered false (see
  // OnFrameDestroyed), not dropped.
  const uint64_t id = next_snapshot_id_++;
  // The reply is kept in the map and the task carries only the id. Were it bound into the task,
  // dropping the task with the frame would lose the reply, and OnFrameDestroyed could not answer
  // it.
  pending_snapshots_.emplace(id, std::move(reply));
  ready_queue_->Run(engine::BindOnce(&FrameRendererChannel::WriteHeapSnapshot,
                                     weak_factory_.GetWeakPtr(),
                                     std::move(params), id));
}

void FrameRendererChannel::Deliver(RendererDeliverParams params) {
  // Checked again here because time may have passed since the message was queued.
  if (!frame_ || !frame_->GetWebFrame())
    return;
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context =
      EmbedderRendererClientBase::GetFrameScriptContext(frame_);
  if (context.IsEmpty())
    return;
  // The context has to be entered before MessageValue reads the bytes, so that the objects it
  // makes belong to the page's script world.
  v8::Context::Scope context_scope(context);
  DeliverToScript(context, params.internal, params.channel, {},
                  MessageValue(isolate, params.arguments));
}

void FrameRendererChannel::DeliverWithPorts(
    RendererDeliverWithPortsParams params) {
  if (!frame_ || !frame_->GetWebFrame())
    return;
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context =
      EmbedderRendererClientBase::GetFrameScriptContext(frame_);
  if (context.IsEmpty())
    return;
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Value> value = MessageValue(isolate, params.message.data);
  std::vector<v8::Local<v8::Value>> ports;
  for (engine::ipc::ScopedEndpoint& end : params.message.ports) {
    v8::Local<v8::Object> port;
    // One port that fails drops the whole message, so script never sees a message with fewer ports
    // than were sent.
    if (!engine::MessagePortConverter::CreateEntangled(context, std::move(end))
             .ToLocal(&port)) {
      LOG(ERROR) << "A message port from the main process could not be made "
                    "in the page; the message on "
                 << params.channel << " is dropped.";
      return;
    }
    ports.push_back(port);
  }
  // Wrapped in an array of one, since the script side takes a list of arguments: a message 5
  // arrives as [5].
  v8::Local<v8::Value> values[] = {value};
  DeliverToScript(context, false, params.channel, ports,
                  v8::Array::New(isolate, values, 1));
}

// Takes its reply out of the map before anything else, so each request is answered once, whichever
// of this method and OnFrameDestroyed gets to it first.
void FrameRendererChannel::WriteHeapSnapshot(RendererHeapSnapshotParams params,
                                             uint64_t id) {
  auto it = pending_snapshots_.find(id);
  if (it == pending_snapshots_.end())
    return;
  engine::ipc::ReplyCallback<RendererHeapSnapshotReply> reply =
      std::move(it->second);
  pending_snapshots_.erase(it);
  RendererHeapSnapshotReply answer;
  if (!frame_ || !frame_->GetWebFrame()) {
    // The early exits send the reply as constructed; only the snapshot's own result below sets
    // `success`.
    std::move(reply).Run(answer);
    return;
  }
  // The snapshot is written to the file on this thread, which otherwise may not block.
  engine::ScopedAllowBlocking allow_blocking;
  if (!params.file.is_valid()) {
    LOG(ERROR) << "The heap snapshot's file cannot be written.";
    std::move(reply).Run(answer);
    return;
  }
  // release() hands the descriptor to `file`, so only one object is left to close it.
  engine::File file(params.file.release());
  answer.success = TakeHeapSnapshot(v8::Isolate::GetCurrent(), &file);
  std::move(reply).Run(answer);
}

void FrameRendererChannel::OnFrameDestroyed() {
  frame_->RemoveObserver(this);
  frame_ = nullptr;
  // Requests the frame will never serve are answered, not left to the
  // dropped-reply error.
  auto owed = std::move(pending_snapshots_);
  // The replies were moved to a local first, so the member map is not being walked while a
  // callback runs.
  for (auto& [id, reply] : owed)
    std::move(reply).Run(RendererHeapSnapshotReply());
  delete this;
}

// Finds the delivery object under its hidden key on the context's global, reads its method and
// calls it with four arguments: internal, channel, ports, args. For a plain message on "ping"
// these are false, "ping", [] and the argument list. A missing object or method is logged and the
// message dropped.
void DeliverToScript(v8::Local<v8::Context> context,
                     bool internal,
                     const std::string& channel,
                     const std::vector<v8::Local<v8::Value>>& ports,
                     v8::Local<v8::Value> args) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Context::Scope context_scope(context);
  v8::MicrotasksScope microtasks(isolate, context->GetMicrotaskQueue(),
                                 v8::MicrotasksScope::kRunMicrotasks);
  // Array::New wants a non-const pointer but only reads the handles, hence the cast. With no ports
  // the script gets an empty array, not undefined.
  v8::Local<v8::Array> port_array = v8::Array::New(
      isolate, const_cast<v8::Local<v8::Value>*>(ports.data()), ports.size());
  v8::Local<v8::Value> argv[] = {v8::Boolean::New(isolate, internal),
                                 ScriptString(isolate, channel), port_array,
                                 args};
  // One trace event spans the delivery, up to the end of the call.
  TRACE_EVENT0("vornelle", "DeliverToScript");
  v8::Local<v8::Private> key =
      v8::Private::ForApi(isolate, ScriptString(isolate, kMessageDeliveryKey));
  v8::Local<v8::Value> delivery;
  if (!context->Global()->GetPrivate(context, key).ToLocal(&delivery) ||
      !delivery->IsObject()) {
    LOG(ERROR) << "The page has no message delivery object; the message on "
               << channel << " is dropped.";
    return;
  }
  v8::Local<v8::Value> on_message;
  {
    // Reading the method can run a getter. If that throws, the exception ends in this block and
    // the case is handled below as a missing function.
    v8::TryCatch try_catch(isolate);
    if (!delivery.As<v8::Object>()
             ->Get(context, ScriptString(isolate, kMessageDeliveryMethod))
             .ToLocal(&on_message)) {
      on_message.Clear();
    }
  }
  if (on_message.IsEmpty() || !on_message->IsFunction()) {
    LOG(ERROR) << "The page's message delivery object has no "
               << kMessageDeliveryMethod << " function; the message on "
               << channel << " is dropped.";
    return;
  }
  v8::Local<v8::Function> function = on_message.As<v8::Function>();
  // A context with a Node environment needs Node's own scope around the call; one without it gets
  // a TryCatch instead. The arguments and receiver are the same in both branches.
  if (node::GetCurrentEnvironment(context)) {
    // Node's scope reports what the call throws as an uncaught exception
    // and runs its tick queue when it closes.
    node::CallbackScope callback_scope(isolate, delivery.As<v8::Object>(),
                                       {0, 0});
    std::ignore = function->Call(context, delivery, 4, argv);
  } else {
    // Reported to the page as an uncaught error.
    v8::TryCatch try_catch(isolate);
    // Verbose makes V8 pass the exception to its message listeners even though it is caught here.
    try_catch.SetVerbose(true);
    std::ignore = function->Call(context, delivery, 4, argv);
  }
  // The renderer runs microtasks explicitly after a task's script.
  if (isolate->GetMicrotasksPolicy() == v8::MicrotasksPolicy::kExplicit)
    isolate->PerformMicrotaskCheckpoint();
}

}  // namespace vornelle
