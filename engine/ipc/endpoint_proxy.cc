// Relaying of EndpointProxy.
#include "engine/ipc/endpoint_proxy.h"

#include "engine/base/bind.h"
#include "engine/base/location.h"

namespace engine::ipc {

// static
void EndpointProxy::Start(scoped_refptr<EndpointCore> a,
                          scoped_refptr<EndpointCore> b,
                          scoped_refptr<SingleThreadTaskRunner> runner) {
  auto* proxy = new EndpointProxy(std::move(a), std::move(b));
  // Bound on its own thread; until then what arrives waits at the ends.
  runner->PostTask(FROM_HERE,
                   BindOnce(&EndpointProxy::Bind, Unretained(proxy), runner));
}

EndpointProxy::EndpointProxy(scoped_refptr<EndpointCore> a,
                             scoped_refptr<EndpointCore> b)
    : ends_{std::move(a), std::move(b)}, sides_{{this, 0}, {this, 1}} {}

EndpointProxy::~EndpointProxy() = default;

void EndpointProxy::Bind(scoped_refptr<SingleThreadTaskRunner> runner) {
  for (int i = 0; i < 2; ++i)
    ends_[i]->Bind(&sides_[i], runner);
}

void EndpointProxy::Side::OnEndpointMessage(Message message) {
  proxy_->Relay(index_, std::move(message));
}

void EndpointProxy::Side::OnEndpointPeerClosed(
    std::optional<DisconnectReason> reason) {
  proxy_->PeerClosed(index_, std::move(reason));
}

void EndpointProxy::Relay(int from, Message message) {
  // Ends the message carries travel on (through proxies of their own when
  // they too have a peer elsewhere). A send that fails means the other side
  // closed; its close notice follows.
  ends_[1 - from]->Send(std::move(message));
}

void EndpointProxy::PeerClosed(int from,
                               std::optional<DisconnectReason> reason) {
  // The far side of `from` closed: close the other side with its reason, and
  // this side too. Messages still on their way to either side are dropped with
  // it, as they would be at a closed end.
  for (int i = 0; i < 2; ++i)
    ends_[i]->Unbind();
  ends_[1 - from]->Close(std::move(reason));
  ends_[from]->Close();
  delete this;
}

}  // namespace engine::ipc
