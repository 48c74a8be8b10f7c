// The native end of a message port: the pump that reads the pipe, holds
// messages while paused and relays for an end that was given away.
#include "engine/content/interfaces/message_port_connector.h"

#include <deque>
#include <optional>
#include <utility>

#include "engine/base/bind.h"
#include "engine/base/location.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/base/weak_ptr.h"
#include "engine/ipc/channel.h"
#include "engine/ipc/endpoint_core.h"

namespace engine {

using ipc::DisconnectReason;
using ipc::EndpointClientInterface;
using ipc::EndpointCore;
using ipc::Message;
using ipc::ScopedEndpoint;

namespace {
constexpr uint32_t kPortMessageId = message_port_channel::PostMessage::kId;
}  // namespace

ipc::Message BuildPortMessage(PortMessageRecord& record) {
  return Message::Build(0, kPortMessageId, 0, 0, record);
}

bool DecodePortMessage(Message& message,
                       PortMessageRecord* out,
                       std::string* error) {
  if (message.interface_id() != 0) {
    *error =
        "port message on interface " + std::to_string(message.interface_id());
    return false;
  }
  if (message.name() != kPortMessageId) {
    *error = "unknown port message id " + std::to_string(message.name());
    return false;
  }
  if (message.flags() != 0) {
    *error = "port message with flags " + std::to_string(message.flags());
    return false;
  }
  const char* decode_error = nullptr;
  PortMessageRecord record;
  if (!message.DecodePayload(&record, &decode_error)) {
    *error = std::string("port message: ") +
             (decode_error ? decode_error : "does not decode");
    return false;
  }
  for (size_t i = 0; i < record.ports.size(); ++i) {
    if (!record.ports[i].is_valid()) {
      *error = "transferred port " + std::to_string(i) + " has no pipe";
      return false;
    }
  }
  *out = std::move(record);
  return true;
}

// Reads the pipe for its connector. The pipe is bound to the pump at once when
// its peer lives in another process (an unbound end there would hold back the
// whole channel) and otherwise only when the connector first resumes, so that
// an in-process end given away before it ever ran moves with its messages
// still on it. Once bound, the pump stays the pipe's client until the pipe
// closes: an end given away after that is relayed by the pump, which then owns
// itself (unbinding would drop messages already posted to it).
class MessagePortConnector::Pump : public EndpointClientInterface {
 public:
  Pump(scoped_refptr<EndpointCore> core, Delegate* delegate)
      : core_(std::move(core)), delegate_(delegate) {
    if (core_ && core_->is_on_channel())
      BindCore();
  }
  Pump(const Pump&) = delete;
  Pump& operator=(const Pump&) = delete;
  ~Pump() override {
    if (relay_) {
      relay_->Unbind();
      relay_->Close();
    }
    ReleaseCore();
  }

  bool is_open() const { return core_ != nullptr; }

  void Resume() {
    if (!core_)
      return;
    paused_ = false;
    BindCore();
    if (!queue_.empty() || peer_closed_)
      PostDrain();
  }
  void Pause() { paused_ = true; }

  bool Send(Message message) {
    return core_ && core_->Send(std::move(message));
  }

  // See MessagePortConnector::Disentangle(). After a call with `*self_owned`
  // set the pump belongs to itself and the caller must let go of it.
  ScopedEndpoint Disentangle(bool* self_owned) {
    *self_owned = false;
    if (!core_)
      return ScopedEndpoint();
    if (!bound_) {
      // Nothing was read: the end carries all of it.
      scoped_refptr<EndpointCore> core = std::move(core_);
      return ScopedEndpoint(std::move(core));
    }
    auto [near_end, far_end] = EndpointCore::CreatePair();
    while (!queue_.empty()) {
      near_end->Send(std::move(queue_.front()));
      queue_.pop_front();
    }
    if (peer_closed_) {
      near_end->Close(peer_reason_);
      ReleaseCore();
      return ScopedEndpoint(std::move(far_end));
    }
    relay_ = std::move(near_end);
    relay_side_ = std::make_unique<RelaySide>(this);
    relay_->Bind(relay_side_.get(),
                 SingleThreadTaskRunner::GetCurrentDefault());
    delegate_ = nullptr;
    *self_owned = true;
    return ScopedEndpoint(std::move(far_end));
  }

  void Close() {
    ReleaseCore();
    queue_.clear();
  }

  // EndpointClientInterface:
  void OnEndpointMessage(Message message) override {
    if (relay_) {
      relay_->Send(std::move(message));
      return;
    }
    if (!delegate_)
      return;
    if (paused_ || !queue_.empty()) {
      queue_.push_back(std::move(message));
      return;
    }
    Deliver(std::move(message));
  }
  void OnEndpointPeerClosed(std::optional<DisconnectReason> reason) override {
    if (relay_) {
      // The far side's peer is gone: pass it on and end the relay.
      relay_->Close(std::move(reason));
      delete this;
      return;
    }
    peer_closed_ = true;
    peer_reason_ = std::move(reason);
    if (!paused_ && queue_.empty())
      NotifyClosed();
  }

 private:
  // The given-away side of a relay: what its holder sends goes out on the
  // original pipe.
  class RelaySide : public EndpointClientInterface {
   public:
    explicit RelaySide(Pump* pump) : pump_(pump) {}
    void OnEndpointMessage(Message message) override {
      if (pump_->core_)
        pump_->core_->Send(std::move(message));
    }
    void OnEndpointPeerClosed(std::optional<DisconnectReason> reason) override {
      if (pump_->core_)
        pump_->core_->Close(std::move(reason));
      delete pump_;
    }

   private:
    Pump* const pump_;
  };

  void BindCore() {
    if (bound_ || !core_)
      return;
    bound_ = true;
    core_->Bind(this, SingleThreadTaskRunner::GetCurrentDefault());
  }

  void ReleaseCore() {
    if (!core_)
      return;
    scoped_refptr<EndpointCore> core = std::move(core_);
    if (bound_)
      core->Unbind();
    core->Close();
  }

  void PostDrain() {
    if (drain_posted_)
      return;
    drain_posted_ = true;
    SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, BindOnce(&Pump::Drain, weak_factory_.GetWeakPtr()));
  }

  void Drain() {
    drain_posted_ = false;
    WeakPtr<Pump> self = weak_factory_.GetWeakPtr();
    while (self && delegate_ && !paused_ && !queue_.empty()) {
      Message message = std::move(queue_.front());
      queue_.pop_front();
      Deliver(std::move(message));
    }
    if (self && delegate_ && !paused_ && queue_.empty() && peer_closed_)
      NotifyClosed();
  }

  // Hands one message on; the delegate may destroy the connector (and this
  // pump) from inside.
  void Deliver(Message message) {
    PortMessageRecord record;
    std::string error;
    if (!DecodePortMessage(message, &record, &error)) {
      if (core_)
        ipc::ReportBadMessage(core_.get(), MessagePortChannel::kName, error);
      NotifyClosed();
      return;
    }
    delegate_->OnPortMessage(std::move(record));
  }

  void NotifyClosed() {
    if (!core_)
      return;
    ReleaseCore();
    queue_.clear();
    Delegate* delegate = delegate_;
    delegate_ = nullptr;
    if (delegate)
      delegate->OnPortPipeClosed();
  }

  scoped_refptr<EndpointCore> core_;
  Delegate* delegate_;
  bool bound_ = false;
  bool paused_ = true;
  bool drain_posted_ = false;
  bool peer_closed_ = false;
  std::optional<DisconnectReason> peer_reason_;
  std::deque<Message> queue_;
  // Relay mode: the near end of the pipe whose far end was given away.
  scoped_refptr<EndpointCore> relay_;
  std::unique_ptr<RelaySide> relay_side_;
  WeakPtrFactory<Pump> weak_factory_{this};
};

MessagePortConnector::MessagePortConnector(ScopedEndpoint end,
                                           Delegate* delegate)
    : pump_(std::make_unique<Pump>(end.release(), delegate)) {}

MessagePortConnector::~MessagePortConnector() = default;

bool MessagePortConnector::is_open() const {
  return pump_ && pump_->is_open();
}

void MessagePortConnector::Resume() {
  if (pump_)
    pump_->Resume();
}

void MessagePortConnector::Pause() {
  if (pump_)
    pump_->Pause();
}

bool MessagePortConnector::Send(PortMessageRecord record) {
  return pump_ && pump_->Send(BuildPortMessage(record));
}

ScopedEndpoint MessagePortConnector::Disentangle() {
  if (!pump_)
    return ScopedEndpoint();
  bool self_owned = false;
  ScopedEndpoint end = pump_->Disentangle(&self_owned);
  if (self_owned)
    (void)pump_.release();
  else
    pump_.reset();
  return end;
}

void MessagePortConnector::Close() {
  pump_.reset();
}

}  // namespace engine
