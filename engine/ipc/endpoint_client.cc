// Request numbering, response matching and sync calls of EndpointClient.
#include "engine/ipc/endpoint_client.h"

#include "engine/base/bind.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/ipc/channel.h"

namespace engine::ipc {

// Runs one bound end of an interface: it sends requests, pairs responses with their callers and
// passes incoming requests to the handler. Asynchronous calls wait in awaiting_ under their
// request id, while a synchronous call registers a waiter with the core and blocks. Both draw ids
// from one counter, so an id names one call. When the peer closes, awaited callbacks run with
// kDisconnected, then the disconnect handler. ResponderState is the answering side, and sends an
// error response if dropped before replying.
const char* CallErrorName(CallError error) {
  switch (error) {
    case CallError::kNone:
      return "none";
    case CallError::kReplyDropped:
      return "reply dropped";
    case CallError::kDisconnected:
      return "disconnected";
    case CallError::kBadReply:
      return "bad reply";
  }
  return "unknown";
}

EndpointClient::EndpointClient(ScopedEndpoint end,
                               std::string interface_name,
                               RequestHandler handler)
    : core_(end.release()),
      interface_name_(std::move(interface_name)),
      handler_(std::move(handler)) {
  CHECK(core_) << "binding an invalid end of " << interface_name_;
  // Binds to the constructing thread, which is where messages and the peer's closing are then
  // delivered.
  core_->Bind(this, SingleThreadTaskRunner::GetCurrentDefault());
}

EndpointClient::~EndpointClient() {
  core_->Unbind();
  core_->Close();
}

// static
EndpointClient::DisconnectHandler EndpointClient::IgnoringReason(
    OnceClosure handler) {
  // The handler's signature takes the reason by value; it is ignored here.
  return BindOnce(
      // NOLINTNEXTLINE(performance-unnecessary-value-param)
      [](OnceClosure handler, std::optional<DisconnectReason>) {
        std::move(handler).Run();
      },
      std::move(handler));
}

bool EndpointClient::Send(Message message) {
  return core_->Send(std::move(message));
}

void EndpointClient::SendWithResponse(Message message,
                                      ResponseCallback callback) {
  uint64_t request_id = next_request_id_++;
  message.set_request_id(request_id);
  if (peer_closed_ || !core_->Send(std::move(message))) {
    // Answered as a task, like every other outcome of a call.
    SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, BindOnce(
                       [](ResponseCallback callback) {
                         std::move(callback).Run(nullptr,
                                                 CallError::kDisconnected);
                       },
                       std::move(callback)));
    return;
  }
  // Storing the callback after the send is early enough, because the response arrives as a later
  // task on this same thread.
  awaiting_[request_id] = std::move(callback);
}

CallError EndpointClient::SendSync(Message message, Message* response) {
  // The IO thread delivers the reply; blocking it would wait for ever.
  scoped_refptr<Channel> channel = core_->channel();
  CHECK(!channel || !channel->io_task_runner()->BelongsToCurrentThread())
      << "sync call of " << interface_name_ << " on the IO thread";
  uint64_t request_id = next_request_id_++;
  message.set_request_id(request_id);
  EndpointCore::SyncWaiter waiter(SyncDispatcher::ForCurrentThread());
  // Registered before sending, so that a fast reply finds its waiter.
  if (peer_closed_ || !core_->AddSyncWaiter(request_id, &waiter))
    return CallError::kDisconnected;
  // The core may go while sync requests run during the wait.
  scoped_refptr<EndpointCore> core = core_;
  if (!core->Send(std::move(message))) {
    // The waiter lives on this stack frame, so every return after registration must remove it
    // first.
    core->RemoveSyncWaiter(request_id);
    return CallError::kDisconnected;
  }
  // Serves sync requests for this thread's ends until the response comes.
  waiter.dispatcher->Wait(&waiter, channel.get());
  // Uses the local reference because a request served during the wait may have destroyed this
  // client; no member is touched from here on.
  core->RemoveSyncWaiter(request_id);
  if (waiter.failed)
    return CallError::kDisconnected;
  if (waiter.response.has_flag(Message::kIsErrorResponse))
    return CallError::kReplyDropped;
  *response = std::move(waiter.response);
  return CallError::kNone;
}

void EndpointClient::CloseWithReason(std::optional<DisconnectReason> reason) {
  // The destructor unbinds and closes the same core again, so both calls must accept being
  // repeated.
  core_->Unbind();
  core_->Close(std::move(reason));
}

void EndpointClient::ReportBadMessage(const std::string& reason) {
  ::engine::ipc::ReportBadMessage(core_.get(), interface_name_, reason);
}

void EndpointClient::OnEndpointMessage(Message message) {
  if (message.has_flag(Message::kIsResponse)) {
    auto it = awaiting_.find(message.request_id());
    if (it == awaiting_.end()) {
      // A second response to one id also ends up here, since the first one erased the entry.
      ReportBadMessage("response to no request");
      return;
    }
    ResponseCallback callback = std::move(it->second);
    // Erased before the callback runs, because the callback may send new requests or destroy this
    // client and the map with it.
    awaiting_.erase(it);
    if (message.has_flag(Message::kIsErrorResponse))
      std::move(callback).Run(nullptr, CallError::kReplyDropped);
    else
      std::move(callback).Run(&message, CallError::kNone);
    return;
  }
  if (!handler_) {
    ReportBadMessage("request to an end that takes none");
    return;
  }
  // The handler may destroy this client: keep what the report needs.
  scoped_refptr<EndpointCore> core = core_;
  std::string name = interface_name_;
  std::string error;
  // A copy keeps the handler alive while it runs, even if it destroys this client.
  RequestHandler handler = handler_;
  if (!handler.Run(message, &error))
    ::engine::ipc::ReportBadMessage(core.get(), name, error);
}

void EndpointClient::OnEndpointPeerClosed(
    std::optional<DisconnectReason> reason) {
  // Set first, so a request sent from one of the callbacks below fails at once instead of joining
  // awaiting_.
  peer_closed_ = true;
  WeakPtr<EndpointClient> weak = weak_factory_.GetWeakPtr();
  std::map<uint64_t, ResponseCallback> awaiting;
  // Iterating over a local map stays valid if a callback destroys this client. Callbacks run in id
  // order, oldest request first.
  awaiting.swap(awaiting_);
  for (auto& [id, callback] : awaiting)
    std::move(callback).Run(nullptr, CallError::kDisconnected);
  // weak is tested first, as disconnect_handler_ is gone if a callback destroyed the client.
  if (weak && disconnect_handler_)
    std::move(disconnect_handler_).Run(std::move(reason));
}

ResponderState::~ResponderState() {
  // Reply() moves core_ out, so a null core means the response was already handed over.
  if (!core_)
    return;
  Message message(0, name_, flags() | Message::kIsErrorResponse, request_id_);
  core_->Send(std::move(message));
}

}  // namespace engine::ipc
