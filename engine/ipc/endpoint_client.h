// EndpointClient: the bound end of an interface on one thread, underneath
// Remote and Receiver. It numbers requests, matches responses to their
// callbacks, runs synchronous calls, hands requests to the receiver's
// dispatcher and reports what the peer got wrong.
//
// Threading: created, used and destroyed on one thread (the one it binds on);
// incoming messages and the disconnect arrive there as tasks.
#ifndef ENGINE_IPC_ENDPOINT_CLIENT_H_
#define ENGINE_IPC_ENDPOINT_CLIENT_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "engine/base/callback.h"
#include "engine/base/weak_ptr.h"
#include "engine/ipc/disconnect_reason.h"
#include "engine/ipc/endpoint_core.h"
#include "engine/ipc/message.h"
#include "engine/ipc/scoped_endpoint.h"

namespace engine::ipc {

enum class CallError {
  kNone,
  kReplyDropped,  // the receiver destroyed the reply callback without running
                  // it
  kDisconnected,  // the end closed (or the peer died) before the reply came
  kBadReply,      // the reply failed validation (reported as a bad message)
};

const char* CallErrorName(CallError error);

class EndpointClient : public EndpointClientInterface {
 public:
  // Validates and dispatches one request. False (with the reason) makes it a
  // bad message; it must then not have reached the implementation.
  using RequestHandler =
      RepeatingCallback<bool(Message& message, std::string* error)>;
  // The response, or null with the error.
  using ResponseCallback =
      OnceCallback<void(Message* response, CallError error)>;
  using DisconnectHandler =
      OnceCallback<void(std::optional<DisconnectReason> reason)>;

  // `interface_name` names the interface in reports. `handler` may be null for
  // ends that only send requests.
  EndpointClient(ScopedEndpoint end,
                 std::string interface_name,
                 RequestHandler handler);
  EndpointClient(const EndpointClient&) = delete;
  EndpointClient& operator=(const EndpointClient&) = delete;
  // Closes the end. Replies still awaited are dropped without their callbacks
  // running.
  ~EndpointClient() override;

  bool Send(Message message);
  void SendWithResponse(Message message, ResponseCallback callback);
  // Blocks this thread until the response arrives or the end disconnects,
  // serving the sync requests that arrive meanwhile for ends bound on this
  // thread. Fails at once when the peer is already gone.
  CallError SendSync(Message message, Message* response);

  void set_disconnect_handler(DisconnectHandler handler) {
    disconnect_handler_ = std::move(handler);
  }
  // A disconnect handler that runs `handler` whatever the reason.
  static DisconnectHandler IgnoringReason(OnceClosure handler);
  // Closes the end, telling the peer why.
  void CloseWithReason(std::optional<DisconnectReason> reason);
  bool peer_closed() const { return peer_closed_; }
  const std::string& interface_name() const { return interface_name_; }
  // A reference to the end, for reply callbacks that outlive this client.
  scoped_refptr<EndpointCore> core() const { return core_; }
  // Reports a semantic fault in the peer's last message and cuts the peer off.
  void ReportBadMessage(const std::string& reason);

 private:
  void OnEndpointMessage(Message message) override;
  void OnEndpointPeerClosed(std::optional<DisconnectReason> reason) override;

  scoped_refptr<EndpointCore> core_;
  const std::string interface_name_;
  RequestHandler handler_;
  uint64_t next_request_id_ = 1;
  std::map<uint64_t, ResponseCallback> awaiting_;
  DisconnectHandler disconnect_handler_;
  bool peer_closed_ = false;
  WeakPtrFactory<EndpointClient> weak_factory_{this};
};

// Sends the response to one request; if destroyed without sending, sends an
// error response so the caller is never left waiting.
class ResponderState {
 public:
  ResponderState(scoped_refptr<EndpointCore> core,
                 uint32_t name,
                 uint64_t request_id,
                 bool sync)
      : core_(std::move(core)),
        name_(name),
        request_id_(request_id),
        sync_(sync) {}
  ResponderState(const ResponderState&) = delete;
  ResponderState& operator=(const ResponderState&) = delete;
  ~ResponderState();

  template <RecordType R>
  void Reply(R& reply) {
    if (!core_)
      return;
    Message message = Message::Build(0, name_, flags(), request_id_, reply);
    scoped_refptr<EndpointCore> core = std::move(core_);
    core->Send(std::move(message));
  }

 private:
  uint32_t flags() const {
    return Message::kIsResponse | (sync_ ? Message::kIsSync : 0u);
  }

  scoped_refptr<EndpointCore> core_;
  const uint32_t name_;
  const uint64_t request_id_;
  const bool sync_;
};

}  // namespace engine::ipc

#endif  // ENGINE_IPC_ENDPOINT_CLIENT_H_
