// Remote<I>: the calling side of interface I on one thread. Calls are one-way
// (Send), with a response (Call: the callback gets the reply or an error, never
// nothing) or synchronous (CallSync: blocks this thread on its own reply while
// the IO thread keeps reading; sync requests for ends bound on this thread are
// served during the wait, other messages wait for the thread's loop).
//
// Threading: bound, used and destroyed on one thread.
#ifndef ENGINE_IPC_REMOTE_H_
#define ENGINE_IPC_REMOTE_H_

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/base/bind.h"
#include "engine/ipc/channel.h"
#include "engine/ipc/endpoint_client.h"
#include "engine/ipc/interface_method.h"
#include "engine/ipc/pending_receiver.h"
#include "engine/ipc/pending_remote.h"

namespace engine::ipc {

template <typename Interface>
class Remote {
 public:
  Remote() = default;
  explicit Remote(PendingRemote<Interface> pending) {
    Bind(std::move(pending));
  }
  Remote(Remote&&) noexcept = default;
  Remote& operator=(Remote&&) noexcept = default;
  ~Remote() = default;

  void Bind(PendingRemote<Interface> pending) {
    client_ = std::make_unique<EndpointClient>(
        pending.PassEndpoint(), Interface::kName,
        EndpointClient::RequestHandler());
  }
  // Makes a new pipe, binds one end and returns the other for the
  // implementation.
  PendingReceiver<Interface> BindNewPipeAndPassReceiver() {
    auto [ours, theirs] = ScopedEndpoint::CreatePair();
    Bind(PendingRemote<Interface>(std::move(ours)));
    return PendingReceiver<Interface>(std::move(theirs));
  }

  bool is_bound() const { return client_ != nullptr; }
  // Bound and the peer has not closed.
  bool is_connected() const { return client_ && !client_->peer_closed(); }
  void reset() { client_.reset(); }
  // Closes, telling the receiver why.
  void ResetWithReason(uint32_t code, const std::string& description) {
    CHECK(client_) << "reset of an unbound remote of " << Interface::kName;
    client_->CloseWithReason(DisconnectReason{code, description});
    client_.reset();
  }
  void set_disconnect_handler(OnceClosure handler) {
    CHECK(client_) << "disconnect handler on an unbound remote of "
                   << Interface::kName;
    client_->set_disconnect_handler(
        EndpointClient::IgnoringReason(std::move(handler)));
  }
  // The reason is std::nullopt when the peer gave none (or died).
  void set_disconnect_with_reason_handler(
      EndpointClient::DisconnectHandler handler) {
    CHECK(client_) << "disconnect handler on an unbound remote of "
                   << Interface::kName;
    client_->set_disconnect_handler(std::move(handler));
  }

  template <typename Method>
  bool Send(typename Method::ParamsType params) {
    CheckMethod<Method>();
    static_assert(!Method::kExpectsResponse,
                  "use Call or CallSync for methods with replies");
    return client_->Send(Message::Build(0, Method::kId, 0, 0, params));
  }

  template <typename Method>
  void Call(
      typename Method::ParamsType params,
      OnceCallback<void(CallResult<typename Method::ReplyType>)> callback) {
    CheckMethod<Method>();
    static_assert(Method::kExpectsResponse, "use Send for one-way methods");
    client_->SendWithResponse(
        Message::Build(0, Method::kId, Message::kExpectsResponse, 0, params),
        BindOnce(&Remote::OnReply<typename Method::ReplyType>,
                 std::move(callback), client_->core()));
  }

  template <typename Method>
  CallResult<typename Method::ReplyType> CallSync(
      typename Method::ParamsType params) {
    CheckMethod<Method>();
    static_assert(Method::kSync,
                  "only methods declared sync may block their caller");
    Message response;
    CallResult<typename Method::ReplyType> result;
    // Sync requests served during the wait may destroy this remote.
    scoped_refptr<EndpointCore> core = client_->core();
    result.error = client_->SendSync(
        Message::Build(0, Method::kId,
                       Message::kExpectsResponse | Message::kIsSync, 0, params),
        &response);
    if (result.ok())
      result.error = DecodeReply(core.get(), response, &result.reply);
    return result;
  }

  EndpointClient* internal_client() const { return client_.get(); }

 private:
  template <typename Method>
  void CheckMethod() {
    static_assert(std::is_same_v<typename Method::InterfaceType, Interface>,
                  "method of another interface");
    CHECK(client_) << "call on an unbound remote of " << Interface::kName;
  }

  template <typename Reply>
  static CallError DecodeReply(EndpointCore* core,
                               Message& response,
                               Reply* reply) {
    const char* error = nullptr;
    if (response.DecodePayload(reply, &error))
      return CallError::kNone;
    ReportBadMessage(core, Interface::kName, std::string("reply: ") + error);
    return CallError::kBadReply;
  }

  template <typename Reply>
  static void OnReply(OnceCallback<void(CallResult<Reply>)> callback,
                      scoped_refptr<EndpointCore> core,
                      Message* response,
                      CallError error) {
    CallResult<Reply> result;
    result.error = error;
    if (response)
      result.error = DecodeReply(core.get(), *response, &result.reply);
    std::move(callback).Run(std::move(result));
  }

  std::unique_ptr<EndpointClient> client_;
};

template <typename Interface>
using AssociatedRemote = Remote<Interface>;

}  // namespace engine::ipc

#endif  // ENGINE_IPC_REMOTE_H_
