// EndpointProxy: joins two ends in this process so that they act as one pipe
// passing through it. It is how an end whose peer lives in another process is
// sent on to a third: the end stays here, a new pipe goes to the third
// process, and the proxy relays between the two, in order in each direction,
// including each side's close and its reason.
//
// Threading: runs on one thread (the IO thread of the channel the new pipe
// went over); it owns itself and goes once both sides are closed.
#ifndef ENGINE_IPC_ENDPOINT_PROXY_H_
#define ENGINE_IPC_ENDPOINT_PROXY_H_

#include <optional>

#include "engine/base/ref_counted.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/ipc/endpoint_core.h"

namespace engine::ipc {

class EndpointProxy {
 public:
  // Relays between the unbound ends `a` and `b` on `runner`.
  static void Start(scoped_refptr<EndpointCore> a,
                    scoped_refptr<EndpointCore> b,
                    scoped_refptr<SingleThreadTaskRunner> runner);

  EndpointProxy(const EndpointProxy&) = delete;
  EndpointProxy& operator=(const EndpointProxy&) = delete;

 private:
  // One side: what arrives at its end goes out of the other side's end.
  class Side : public EndpointClientInterface {
   public:
    Side(EndpointProxy* proxy, int index) : proxy_(proxy), index_(index) {}
    void OnEndpointMessage(Message message) override;
    void OnEndpointPeerClosed(std::optional<DisconnectReason> reason) override;

   private:
    EndpointProxy* const proxy_;
    const int index_;
  };

  EndpointProxy(scoped_refptr<EndpointCore> a, scoped_refptr<EndpointCore> b);
  ~EndpointProxy();

  void Bind(scoped_refptr<SingleThreadTaskRunner> runner);
  void Relay(int from, Message message);
  void PeerClosed(int from, std::optional<DisconnectReason> reason);

  scoped_refptr<EndpointCore> ends_[2];
  Side sides_[2];
};

}  // namespace engine::ipc

#endif  // ENGINE_IPC_ENDPOINT_PROXY_H_
