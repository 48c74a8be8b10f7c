// Receiver<I>: the implementing side of interface I on one thread. Each method
// gets a handler; a request is validated (known id, flags that fit the method,
// a record that decodes) before its handler runs, and one that fails is a bad
// message: reported, never dispatched, and the peer cut off.
//
// Threading: bound, used and destroyed on one thread; handlers run there.
#ifndef ENGINE_IPC_RECEIVER_H_
#define ENGINE_IPC_RECEIVER_H_

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/base/bind.h"
#include "engine/ipc/endpoint_client.h"
#include "engine/ipc/interface_method.h"
#include "engine/ipc/pending_receiver.h"
#include "engine/ipc/pending_remote.h"

namespace engine::ipc {

template <typename Interface>
class Receiver {
 public:
  Receiver() = default;
  explicit Receiver(PendingReceiver<Interface> pending) {
    Bind(std::move(pending));
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() = default;

  void Bind(PendingReceiver<Interface> pending) {
    client_ = std::make_unique<EndpointClient>(
        pending.PassEndpoint(), Interface::kName,
        BindRepeating(&Receiver::Dispatch, Unretained(this)));
  }
  PendingRemote<Interface> BindNewPipeAndPassRemote() {
    auto [ours, theirs] = ScopedEndpoint::CreatePair();
    Bind(PendingReceiver<Interface>(std::move(ours)));
    return PendingRemote<Interface>(std::move(theirs));
  }

  // One-way method: handler(params).
  template <typename Method>
  void On(RepeatingCallback<void(typename Method::ParamsType)>
              handler) requires(!Method::kExpectsResponse) {
    static_assert(std::is_same_v<typename Method::InterfaceType, Interface>);
    methods_[Method::kId] = BindRepeating(
        [](RepeatingCallback<void(typename Method::ParamsType)> handler,
           EndpointClient*, Message& message, std::string* error) {
          if (message.has_flag(Message::kExpectsResponse)) {
            *error = "one-way method called with a response expected";
            return false;
          }
          typename Method::ParamsType params;
          if (!Decode(message, &params, error))
            return false;
          handler.Run(std::move(params));
          return true;
        },
        std::move(handler));
  }

  // Call method: handler(params, reply callback).
  template <typename Method>
  void On(RepeatingCallback<void(typename Method::ParamsType,
                                 ReplyCallback<typename Method::ReplyType>)>
              handler) requires(Method::kExpectsResponse) {
    static_assert(std::is_same_v<typename Method::InterfaceType, Interface>);
    using Reply = typename Method::ReplyType;
    methods_[Method::kId] = BindRepeating(
        [](RepeatingCallback<void(typename Method::ParamsType,
                                  ReplyCallback<Reply>)> handler,
           EndpointClient* client, Message& message, std::string* error) {
          if (!message.has_flag(Message::kExpectsResponse)) {
            *error = "method with a reply called one-way";
            return false;
          }
          if (message.has_flag(Message::kIsSync) && !Method::kSync) {
            *error = "sync call of a method that is not sync";
            return false;
          }
          typename Method::ParamsType params;
          if (!Decode(message, &params, error))
            return false;
          auto responder = std::make_unique<ResponderState>(
              client->core(), Method::kId, message.request_id(),
              message.has_flag(Message::kIsSync));
          handler.Run(std::move(params),
                      BindOnce([](std::unique_ptr<ResponderState> responder,
                                  Reply reply) { responder->Reply(reply); },
                               std::move(responder)));
          return true;
        },
        std::move(handler));
  }

  bool is_bound() const { return client_ != nullptr; }
  void reset() { client_.reset(); }
  void ResetWithReason(uint32_t code, const std::string& description) {
    CHECK(client_) << "reset of an unbound receiver of " << Interface::kName;
    client_->CloseWithReason(DisconnectReason{code, description});
    client_.reset();
  }
  void set_disconnect_handler(OnceClosure handler) {
    CHECK(client_) << "disconnect handler on an unbound receiver of "
                   << Interface::kName;
    client_->set_disconnect_handler(
        EndpointClient::IgnoringReason(std::move(handler)));
  }
  void set_disconnect_with_reason_handler(
      EndpointClient::DisconnectHandler handler) {
    CHECK(client_) << "disconnect handler on an unbound receiver of "
                   << Interface::kName;
    client_->set_disconnect_handler(std::move(handler));
  }
  // Tests: the bound end, to send what a compromised peer would.
  scoped_refptr<EndpointCore> core_for_testing() const {
    return client_ ? client_->core() : nullptr;
  }
  // For handlers that find the request's content wrong after decoding.
  void ReportBadMessage(const std::string& reason) {
    CHECK(client_) << "report on an unbound receiver of " << Interface::kName;
    client_->ReportBadMessage(reason);
  }

 private:
  using MethodHandler = RepeatingCallback<
      bool(EndpointClient*, Message& message, std::string* error)>;

  template <typename Params>
  static bool Decode(Message& message, Params* params, std::string* error) {
    const char* reason = nullptr;
    if (message.DecodePayload(params, &reason))
      return true;
    *error = "message " + IdText(message.name()) + ": " + reason;
    return false;
  }

  // A message id as reports show it: 0x and eight hex digits.
  static std::string IdText(uint32_t id) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", id);
    return text;
  }

  bool Dispatch(Message& message, std::string* error) {
    auto it = methods_.find(message.name());
    if (it == methods_.end()) {
      *error = "unknown message id " + IdText(message.name());
      return false;
    }
    // Run a copy: the handler may destroy this receiver.
    MethodHandler handler = it->second;
    return handler.Run(client_.get(), message, error);
  }

  std::unique_ptr<EndpointClient> client_;
  std::map<uint32_t, MethodHandler> methods_;
};

template <typename Interface>
using AssociatedReceiver = Receiver<Interface>;

}  // namespace engine::ipc

#endif  // ENGINE_IPC_RECEIVER_H_
