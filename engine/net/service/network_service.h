// NetworkService: the engine's network service, in the main process, on a
// Network thread of its own (an IO pump: curl's sockets and the body pipes are
// watched there). It makes network contexts; each context's URL loader
// factories serve http and https through libcurl.
//
//   NetworkService service;
//   service.Start();
//   std::unique_ptr<NetworkContextHandle> context =
//       service.CreateNetworkContext(params);
//   scoped_refptr<UrlLoaderFactory> factory =
//       context->CreateUrlLoaderFactory({});
//   loader_ = factory->CreateLoaderAndStart(1, 0, request, &client);
//
// Threading: the service and the handles belong to the thread that made them
// (the UI thread in the browser); factories may be used on any sequence (see
// url_loader.h). Every object the service keeps for a context, every
// transfer and every client it holds lives and dies on the Network thread.
// Stop() (also run by the destructor) destroys them all there (callers still
// waiting hear ERR_ABORTED on their own sequences), then stops the thread.
#ifndef ENGINE_NET_SERVICE_NETWORK_SERVICE_H_
#define ENGINE_NET_SERVICE_NETWORK_SERVICE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/base/ref_counted.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/base/thread.h"
#include "engine/base/weak_ptr.h"
#include "engine/net/cookie_access_delegate.h"
#include "engine/net/network_context_params.h"
#include "engine/net/service/network_delegates.h"
#include "engine/net/url_loader.h"
#include "engine/net/websocket/websocket.h"

namespace engine {

class NetworkServiceContext;

// The caller's face of one network context. Destroying it destroys the
// context on the Network thread; requests still running there end with
// ERR_ABORTED, and factories made from it fail new requests with ERR_FAILED.
// The setters hand their objects to the Network thread, where they are
// called and destroyed.
class NetworkContextHandle {
 public:
  NetworkContextHandle(const NetworkContextHandle&) = delete;
  NetworkContextHandle& operator=(const NetworkContextHandle&) = delete;
  ~NetworkContextHandle();

  scoped_refptr<UrlLoaderFactory> CreateUrlLoaderFactory(
      const LoaderFactoryParams& params);

  // Opens a web socket to |request|'s ws: or wss: URL (see websocket.h).
  // Never null: a request that cannot be served still gets a WebSocket, and
  // |client| hears OnFailure and OnDropChannel with the reason.
  // |handshake_client| may be null; when given, the handshake waits for its
  // answers. Both clients must outlive the WebSocket.
  std::unique_ptr<WebSocket> CreateWebSocket(
      WebSocketRequestRecord request,
      WebSocketClient* client,
      WebSocketHandshakeClient* handshake_client);
  // A factory of this context's web sockets that outlives the handle.
  scoped_refptr<WebSocketFactory> CreateWebSocketFactory();

  // PEM certificates trusted besides the system's roots (test servers,
  // managed setups). False when none parses; nothing is added then.
  bool AddTrustedRootCertificates(const std::string& pem);
  void SetCookieAccessDelegate(std::unique_ptr<CookieAccessDelegate> delegate);
  // A delegate living on another sequence, such as a browser context's cookie
  // store (CookieManager::GetCookieAccessDelegateRunner()): requests ask it
  // without making the Network thread wait. A null runner restores the
  // default (no cookies).
  void SetCookieAccessDelegate(CookieAccessDelegateRunner runner);
  void SetCertVerifierClient(std::unique_ptr<CertVerifierClient> client);
  void SetAuthRequiredHandler(std::unique_ptr<AuthRequiredHandler> handler);
  void SetHostResolver(std::unique_ptr<HostResolver> resolver);
  void SetNetworkConditions(const NetworkConditions& conditions);
  void ClearHostCache();

 private:
  friend class NetworkService;
  NetworkContextHandle(scoped_refptr<SingleThreadTaskRunner> network,
                       WeakPtr<NetworkServiceContext> context,
                       OnceClosure destroy);
  // Runs |task| with the context on the Network thread (dropped when it is
  // gone) and waits for nothing.
  void PostToContext(OnceCallback<void(NetworkServiceContext*)> task);

  const scoped_refptr<SingleThreadTaskRunner> network_;
  const WeakPtr<NetworkServiceContext> context_;
  OnceClosure destroy_;
};

class NetworkService {
 public:
  NetworkService();
  NetworkService(const NetworkService&) = delete;
  NetworkService& operator=(const NetworkService&) = delete;
  ~NetworkService();

  // The service always runs inside the main process.
  static constexpr bool IsOutOfProcess() { return false; }
  // What the linked libcurl can do.
  static bool SupportsHttp2();
  static bool SupportsBrotli();

  // Starts the Network thread. False (with a logged reason) when the thread
  // or libcurl cannot start. The thread pool must be running (host
  // resolution uses it).
  bool Start();
  void Stop();
  bool is_running() const { return running_; }

  // A new context; null when the service is not running.
  std::unique_ptr<NetworkContextHandle> CreateNetworkContext(
      NetworkContextParamsRecord params);

  scoped_refptr<SingleThreadTaskRunner> network_task_runner() const;
  // Waits until every task posted to the Network thread so far has run.
  void FlushNetworkThreadForTesting();

 private:
  // Network thread.
  void AdoptContext(int id, std::unique_ptr<NetworkServiceContext> context);
  void DestroyContext(int id);
  void DestroyAllContexts();

  Thread thread_{"Network"};
  bool running_ = false;
  int next_context_id_ = 1;
  // Network thread only.
  std::map<int, std::unique_ptr<NetworkServiceContext>> contexts_;
};

}  // namespace engine

#endif  // ENGINE_NET_SERVICE_NETWORK_SERVICE_H_
