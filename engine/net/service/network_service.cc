// The network service, its context handles, and the loader pieces that carry
// a request between the caller's sequence and the Network thread.
#include "engine/net/service/network_service.h"

#include <curl/curl.h>

#include <atomic>
#include <mutex>
#include <utility>

#include "engine/base/bind.h"
#include "engine/base/logging.h"
#include "engine/base/sequenced_task_runner.h"
#include "engine/base/utf_string_conversions.h"
#include "engine/base/waitable_event.h"
#include "engine/net/net_errors.h"
#include "engine/net/service/client_relay.h"
#include "engine/net/service/network_service_context.h"
#include "engine/net/service/transfer_sink.h"
#include "engine/net/service/websocket_connection.h"
#include "engine/net/websocket/websocket_frame.h"

namespace engine {

namespace {

// Request ids unique in the process, so a loader can be named across threads.
std::atomic<uint64_t> g_next_transfer_id{1};

// The caller's loader: lives on the caller's sequence, forwards its calls to
// the transfer on the Network thread, and relays the transfer's reports to
// the client until it is destroyed.
class CallerLoader : public UrlLoader, public ClientRelay {
 public:
  // Built on the caller's sequence. It holds no pointer to the transfer, only the id under which
  // the context knows it.
  CallerLoader(scoped_refptr<SingleThreadTaskRunner> network,
               WeakPtr<NetworkServiceContext> context,
               uint64_t id,
               UrlLoaderClient* client)
      : ClientRelay(client),
        network_(std::move(network)),
        context_(std::move(context)),
        id_(id) {}

  // A completed transfer has nothing left to cancel. Otherwise the cancel is posted, so the
  // transfer may run on for a moment after the loader is gone.
  ~CallerLoader() override {
    if (!completed())
      PostToTransfer(BindOnce([](NetworkServiceContext* context, uint64_t id) {
        context->Cancel(id);
      }));
  }

  // The parameters are copied into the task, since the caller's reference need not last until it
  // runs. Bound arguments come first in the lambda, and PostToTransfer supplies the context and id
  // behind them.
  void FollowRedirect(const FollowRedirectParams& params) override {
    PostToTransfer(
        BindOnce([](FollowRedirectParams params, NetworkServiceContext* context,
                    uint64_t id) { context->FollowRedirect(id, params); },
                 params));
  }
  // Only |priority| travels on; |intra_priority| is dropped here.
  void SetPriority(RequestPriority priority, int32_t intra_priority) override {
    PostToTransfer(
        BindOnce([](RequestPriority priority, NetworkServiceContext* context,
                    uint64_t id) { context->SetPriority(id, priority); },
                 priority));
  }
  // Takes effect once the task runs, so body data already on its way can still reach the client
  // after this returns.
  void PauseReadingBodyFromNet() override {
    PostToTransfer(BindOnce([](NetworkServiceContext* context, uint64_t id) {
      context->PauseReadingBodyFromNet(id);
    }));
  }
  void ResumeReadingBodyFromNet() override {
    PostToTransfer(BindOnce([](NetworkServiceContext* context, uint64_t id) {
      context->ResumeReadingBodyFromNet(id);
    }));
  }

 private:
  // The weak pointer is tested on the Network thread, where the context is also destroyed, so the
  // context cannot vanish between the test and the call. With the context gone the operation is
  // dropped silently. The factory posts the start before it hands out the loader, so an operation
  // always queues behind its own start.
  void PostToTransfer(OnceCallback<void(NetworkServiceContext*, uint64_t)> op) {
    network_->PostTask(
        FROM_HERE,
        BindOnce(
            [](WeakPtr<NetworkServiceContext> context, uint64_t id,
               OnceCallback<void(NetworkServiceContext*, uint64_t)> op) {
              if (context)
                std::move(op).Run(context.get(), id);
            },
            context_, id_, std::move(op)));
  }

  const scoped_refptr<SingleThreadTaskRunner> network_;
  const WeakPtr<NetworkServiceContext> context_;
  const uint64_t id_;
};

// Holds the context weakly, so a factory may outlive it: loaders can still be created then, and
// each fails through its client with ERR_FAILED.
class ServiceUrlLoaderFactory : public UrlLoaderFactory {
 public:
  ServiceUrlLoaderFactory(scoped_refptr<SingleThreadTaskRunner> network,
                          WeakPtr<NetworkServiceContext> context,
                          LoaderFactoryParams params)
      : network_(std::move(network)),
        context_(std::move(context)),
        params_(params) {}

  std::unique_ptr<UrlLoader> CreateLoaderAndStart(
      int32_t request_id,
      uint32_t options,
      ResourceRequestRecord request,
      UrlLoaderClient* client) override {
    // WebSockets draw from the same counter, so a load and a socket never share an id.
    uint64_t id = g_next_transfer_id++;
    auto loader =
        std::make_unique<CallerLoader>(network_, context_, id, client);
    std::unique_ptr<TransferSink> sink = loader->CreateSink();
    // A context that is gone (or a stopped service) fails the request: the
    // sink, destroyed unused, reports ERR_ABORTED; say ERR_FAILED first.
    auto start = [](WeakPtr<NetworkServiceContext> context, uint64_t id,
                    ResourceRequestRecord request,
                    std::unique_ptr<TransferSink> sink) {
      if (!context) {
        LoadCompletionStatus status;
        status.error_code = kNetErrorFailed;
        sink->OnComplete(status);
        return;
      }
      // The sink now belongs to the context's side, and the caller's loader reaches the transfer
      // by id alone.
      context->StartTransfer(id, std::move(request), std::move(sink));
    };
    if (!network_->PostTask(FROM_HERE,
                            BindOnce(start, context_, id, std::move(request),
                                     std::move(sink)))) {
      // The sink went with the refused task and reported ERR_ABORTED; the
      // service is stopped, which is a plain failure to the caller.
    }
    // Returned even when the start was refused: the caller learns of the failure through its
    // client, never from a null loader.
    return loader;
  }

  // The clone is a separate object on the same context, with the same parameters.
  scoped_refptr<UrlLoaderFactory> Clone() override {
    return MakeRefCounted<ServiceUrlLoaderFactory>(network_, context_, params_);
  }

 private:
  ~ServiceUrlLoaderFactory() override = default;

  const scoped_refptr<SingleThreadTaskRunner> network_;
  const WeakPtr<NetworkServiceContext> context_;
  const LoaderFactoryParams params_;
};

// The caller's WebSocket: lives on the caller's sequence, forwards its calls
// to the connection on the Network thread, and hands the connection's reports
// to the clients until it is destroyed or the channel drops.
class CallerWebSocket : public WebSocket {
 public:
  // The largest message sent, and the most unsent bytes queued.
  static constexpr size_t kMaxSendMessageBytes = 64 * 1024 * 1024;
  // 256 MiB leaves room for exactly four messages of the largest size, 64 MiB each.
  static constexpr uint64_t kMaxBufferedBytes = 256 * 1024 * 1024;

  // |client| must not be null, since reports are passed to it unchecked, while |handshake_client|
  // may be. Both are borrowed and must stay valid while the socket can still report.
  CallerWebSocket(scoped_refptr<SingleThreadTaskRunner> network,
                  WeakPtr<NetworkServiceContext> context,
                  uint64_t id,
                  WebSocketClient* client,
                  WebSocketHandshakeClient* handshake_client)
      : network_(std::move(network)),
        context_(std::move(context)),
        id_(id),
        client_(client),
        handshake_client_(handshake_client) {}

  // Once the channel has dropped, the connection is over and needs no cancel.
  ~CallerWebSocket() override {
    if (!ended_)
      PostToConnection(
          BindOnce([](NetworkServiceContext* context, uint64_t id) {
            context->CancelWebSocket(id);
          }));
  }

  // True means the message was queued, not sent. A refusal changes no state, so the caller may go
  // on using the socket.
  bool SendMessage(WebSocketMessageType type,
                   const std::string& data) override {
    if (!established_ || closing_ || ended_)
      return false;
    // RFC 6455 requires text messages to be valid UTF-8; binary data goes out unchecked.
    if (type == WebSocketMessageType::kText && !IsStringUTF8(data))
      return false;
    // The size test comes first, so the sum adds at most 64 MiB to a count of at most 256 MiB and
    // cannot wrap. Reaching a limit exactly is allowed: with 200 MiB queued, a message of 56 MiB
    // still fits, and one byte more does not.
    if (data.size() > kMaxSendMessageBytes ||
        buffered_ + data.size() > kMaxBufferedBytes) {
      return false;
    }
    // Counted here, before the post, so buffered_amount() includes the message as soon as this
    // returns. DeliverSendDataDrained takes it off again.
    buffered_ += data.size();
    PostToConnection(BindOnce(
        [](WebSocketMessageType type, std::string data,
           NetworkServiceContext* context, uint64_t id) {
          context->SendWebSocketMessage(id, type, std::move(data));
        },
        type, data));
    return true;
  }

  // Unlike SendMessage, this does not ask for an established connection, so a close may be
  // requested while the handshake is still under way. A second call returns false.
  bool StartClosingHandshake(uint16_t code,
                             const std::string& reason) override {
    if (closing_ || ended_)
      return false;
    // What a client may send: no code, 1000, or an application's own.
    if (code != 0 && code != 1000 && (code < 3000 || code > 4999))
      return false;
    // The built payload is thrown away; the call only tests whether this code and reason can form
    // one.
    if (!BuildWebSocketClosePayload(code, reason))
      return false;
    // Set before the post, so that SendMessage refuses from this moment on. Messages accepted
    // earlier are already in the queue ahead of the close.
    closing_ = true;
    PostToConnection(BindOnce(
        [](uint16_t code, std::string reason, NetworkServiceContext* context,
           uint64_t id) {
          context->StartWebSocketClosingHandshake(id, code, std::move(reason));
        },
        code, reason));
    return true;
  }

  // Kept on the caller's side, so reading it touches nothing on the Network thread.
  uint64_t buffered_amount() const override { return buffered_; }

  // There is no way back to automatic taking. Call it before the first message is delivered, since
  // messages delivered earlier have already been reported as taken.
  void TakeMessagesExplicitly() override { explicit_taking_ = true; }
  // Ignored in automatic mode, where DeliverMessage has reported the same bytes; counting them
  // here too would report them twice.
  void MessagesTaken(uint64_t bytes) override {
    if (!explicit_taking_ || ended_ || bytes == 0)
      return;
    PostToConnection(BindOnce(
        [](uint64_t bytes, NetworkServiceContext* context, uint64_t id) {
          context->OnWebSocketMessagesTaken(id, bytes);
        },
        bytes));
  }

  // Defined further down, because it needs the complete RelayingWebSocketSink, which in turn names
  // methods of this class.
  std::unique_ptr<WebSocketSink> CreateSink();

  // Like the other Deliver methods, this runs on the caller's sequence from a task bound to a weak
  // pointer, so it is skipped once the socket is destroyed. Without a handshake client, or after
  // the end, |answer| is dropped unrun.
  void DeliverBeforeSendHeaders(
      const CanonicalUrl& url,
      const RequestHeaderList& headers,
      WebSocketHandshakeClient::BeforeSendHeadersAnswer answer) {
    if (!ended_ && handshake_client_)
      handshake_client_->OnBeforeSendHeaders(url, headers, std::move(answer));
  }
  void DeliverHeadersReceived(
      const CanonicalUrl& url,
      const std::string& raw_headers,
      WebSocketHandshakeClient::HeadersReceivedAnswer answer) {
    if (!ended_ && handshake_client_)
      handshake_client_->OnHeadersReceived(url, raw_headers, std::move(answer));
  }
  void DeliverEstablished(const std::string& protocol,
                          const WebSocketHandshakeResponseRecord& response) {
    if (ended_)
      return;
    // Set before the client is told, so the client can send from inside its callback.
    established_ = true;
    client_->OnConnectionEstablished(protocol, std::string(), response);
  }
  void DeliverMessage(WebSocketMessageType type, std::string data) {
    if (ended_)
      return;
    // Taken as soon as the client has it, unless it says so itself.
    if (!explicit_taking_) {
      // The size has to be read here, before the data is moved to the client below.
      PostToConnection(BindOnce(
          [](uint64_t bytes, NetworkServiceContext* context, uint64_t id) {
            context->OnWebSocketMessagesTaken(id, bytes);
          },
          static_cast<uint64_t>(data.size())));
    }
    // Kept last: the client may destroy this socket in its callback, and no member is used after
    // it.
    client_->OnMessage(type, std::move(data));
  }
  // Leaves |closing_| as it is, so the client may still send, or start its own close, until the
  // channel drops.
  void DeliverClosingHandshake() {
    if (!ended_)
      client_->OnClosingHandshake();
  }
  // A failure does not end the socket. The end is the drop that follows it, and only that sets
  // |ended_|.
  void DeliverFailure(const std::string& message,
                      int net_error,
                      int response_code) {
    if (!ended_)
      client_->OnFailure(message, net_error, response_code);
  }
  void DeliverDropChannel(bool was_clean,
                          uint16_t code,
                          const std::string& reason) {
    if (ended_)
      return;
    // Set before the client is told, so a client that destroys the socket in the callback causes
    // no cancel. Whatever report comes later is ignored.
    ended_ = true;
    client_->OnDropChannel(was_clean, code, reason);
  }
  void DeliverSendDataDrained(uint64_t bytes) {
    if (ended_)
      return;
    // Clamped because the count is unsigned: with 100 bytes counted and 150 reported, it ends at 0
    // and does not wrap to a huge value. The client is told the reported number, not the clamped
    // one.
    buffered_ -= std::min(buffered_, bytes);
    client_->OnSendDataDrained(bytes);
  }

  WeakPtr<CallerWebSocket> GetWeakPtr() { return weak_factory_.GetWeakPtr(); }

 private:
  // Works as CallerLoader's PostToTransfer does. Tasks run in the order posted, so messages reach
  // the connection in the order of the SendMessage calls, with the close behind them.
  void PostToConnection(
      OnceCallback<void(NetworkServiceContext*, uint64_t)> op) {
    network_->PostTask(
        FROM_HERE,
        BindOnce(
            [](WeakPtr<NetworkServiceContext> context, uint64_t id,
               OnceCallback<void(NetworkServiceContext*, uint64_t)> op) {
              if (context)
                std::move(op).Run(context.get(), id);
            },
            context_, id_, std::move(op)));
  }

  const scoped_refptr<SingleThreadTaskRunner> network_;
  const WeakPtr<NetworkServiceContext> context_;
  const uint64_t id_;
  WebSocketClient* const client_;
  WebSocketHandshakeClient* const handshake_client_;
  // Set by the connection's report and never cleared; SendMessage refuses until then.
  bool established_ = false;
  bool closing_ = false;
  // True from the moment the channel drops. It silences all further reports and makes the
  // destructor skip the cancel.
  bool ended_ = false;
  bool explicit_taking_ = false;
  // Bytes accepted by SendMessage and not yet reported as drained.
  uint64_t buffered_ = 0;
  // Declared last so that it is destroyed first, which cuts off the sink's weak pointers before
  // the other members go.
  WeakPtrFactory<CallerWebSocket> weak_factory_{this};
};

// Network thread: posts a connection's reports to its CallerWebSocket.
class RelayingWebSocketSink : public WebSocketSink {
 public:
  // Created on the caller's sequence and then moved to the Network thread. The sink only passes
  // |socket| into tasks and does not look through it itself, since the socket belongs to the
  // caller's sequence.
  RelayingWebSocketSink(scoped_refptr<SequencedTaskRunner> caller,
                        WeakPtr<CallerWebSocket> socket,
                        bool has_handshake_client)
      : caller_(std::move(caller)),
        socket_(std::move(socket)),
        has_handshake_client_(has_handshake_client) {}

  // Makes sure the client hears of an end: a sink that goes away without having reported a drop
  // sends a failure and then the drop. 1006 is the WebSocket code for a connection that ended
  // without a close frame. Both reports are posted, so the client is not called back from inside
  // the destruction, even when the sink dies with a refused task on the caller's own sequence.
  ~RelayingWebSocketSink() override {
    if (!dropped_) {
      OnFailure("the network context went away", kNetErrorAborted, 0);
      OnDropChannel(false, 1006, std::string());
    }
  }

  // Answered from a copy made at creation, because the question is asked away from the caller's
  // sequence, where the socket must not be touched.
  bool has_handshake_client() const override { return has_handshake_client_; }
  // The URL and headers are copied into the task, while |answer| moves with it. If the socket is
  // gone by then, the task does nothing and |answer| is dropped unrun.
  void OnBeforeSendHeaders(
      const CanonicalUrl& url,
      const RequestHeaderList& headers,
      WebSocketHandshakeClient::BeforeSendHeadersAnswer answer) override {
    caller_->PostTask(
        FROM_HERE, BindOnce(&CallerWebSocket::DeliverBeforeSendHeaders, socket_,
                            url, headers, std::move(answer)));
  }
  void OnHeadersReceived(
      const CanonicalUrl& url,
      const std::string& raw_headers,
      WebSocketHandshakeClient::HeadersReceivedAnswer answer) override {
    caller_->PostTask(
        FROM_HERE, BindOnce(&CallerWebSocket::DeliverHeadersReceived, socket_,
                            url, raw_headers, std::move(answer)));
  }
  void OnConnectionEstablished(
      std::string protocol,
      WebSocketHandshakeResponseRecord response) override {
    caller_->PostTask(FROM_HERE,
                      BindOnce(&CallerWebSocket::DeliverEstablished, socket_,
                               std::move(protocol), std::move(response)));
  }
  // Posted like the other reports, so the caller sees messages and the closing reports in the
  // order the connection made them. The payload is moved, not copied.
  void OnMessage(WebSocketMessageType type, std::string data) override {
    caller_->PostTask(FROM_HERE, BindOnce(&CallerWebSocket::DeliverMessage,
                                          socket_, type, std::move(data)));
  }
  void OnClosingHandshake() override {
    caller_->PostTask(
        FROM_HERE,
        BindOnce(&CallerWebSocket::DeliverClosingHandshake, socket_));
  }
  void OnFailure(std::string message,
                 int net_error,
                 int response_code) override {
    caller_->PostTask(FROM_HERE,
                      BindOnce(&CallerWebSocket::DeliverFailure, socket_,
                               std::move(message), net_error, response_code));
  }
  void OnDropChannel(bool was_clean,
                     uint16_t code,
                     std::string reason) override {
    // Keeps the destructor from reporting a second end.
    dropped_ = true;
    caller_->PostTask(FROM_HERE,
                      BindOnce(&CallerWebSocket::DeliverDropChannel, socket_,
                               was_clean, code, std::move(reason)));
  }
  void OnSendDataDrained(uint64_t bytes) override {
    caller_->PostTask(
        FROM_HERE,
        BindOnce(&CallerWebSocket::DeliverSendDataDrained, socket_, bytes));
  }

 private:
  const scoped_refptr<SequencedTaskRunner> caller_;
  const WeakPtr<CallerWebSocket> socket_;
  const bool has_handshake_client_;
  bool dropped_ = false;
};

// Must be called on the caller's sequence, since the current sequence is taken as the one all
// reports are posted to.
std::unique_ptr<WebSocketSink> CallerWebSocket::CreateSink() {
  return std::make_unique<RelayingWebSocketSink>(
      SequencedTaskRunner::GetCurrentDefault(), GetWeakPtr(),
      handshake_client_ != nullptr);
}

}  // namespace

namespace {

// Shared by the context handle and the WebSocket factory. It never returns null: a context that is
// gone or a stopped service shows up as a failure and a drop on |client|, after this has returned.
std::unique_ptr<WebSocket> StartCallerWebSocket(
    const scoped_refptr<SingleThreadTaskRunner>& network,
    const WeakPtr<NetworkServiceContext>& network_context,
    WebSocketRequestRecord request,
    WebSocketClient* client,
    WebSocketHandshakeClient* handshake_client) {
  uint64_t id = g_next_transfer_id++;
  auto socket = std::make_unique<CallerWebSocket>(network, network_context, id,
                                                  client, handshake_client);
  std::unique_ptr<WebSocketSink> sink = socket->CreateSink();
  auto start = [](WeakPtr<NetworkServiceContext> context, uint64_t id,
                  WebSocketRequestRecord request,
                  std::unique_ptr<WebSocketSink> sink) {
    // Reported by hand so that the client sees ERR_FAILED. The drop marks the sink as finished, so
    // its destructor adds no ERR_ABORTED.
    if (!context) {
      sink->OnFailure("the network context is gone", kNetErrorFailed, 0);
      sink->OnDropChannel(false, 1006, std::string());
      return;
    }
    context->StartWebSocket(id, std::move(request), std::move(sink));
  };
  // A stopped service refuses the task; the sink goes with it and reports
  // ERR_ABORTED.
  network->PostTask(FROM_HERE, BindOnce(start, network_context, id,
                                        std::move(request), std::move(sink)));
  return socket;
}

}  // namespace

std::unique_ptr<WebSocket> NetworkContextHandle::CreateWebSocket(
    WebSocketRequestRecord request,
    WebSocketClient* client,
    WebSocketHandshakeClient* handshake_client) {
  return StartCallerWebSocket(network_, context_, std::move(request), client,
                              handshake_client);
}

NetworkContextHandle::NetworkContextHandle(
    scoped_refptr<SingleThreadTaskRunner> network,
    WeakPtr<NetworkServiceContext> context,
    OnceClosure destroy)
    : network_(std::move(network)),
      context_(std::move(context)),
      destroy_(std::move(destroy)) {}

// The context has to die on the Network thread, so its destruction is posted. It queues behind
// what the handle posted before, so those settings and loads still reach the context. Loaders,
// sockets and factories may outlive the handle, and their weak pointers then stop finding a
// context.
NetworkContextHandle::~NetworkContextHandle() {
  network_->PostTask(FROM_HERE, std::move(destroy_));
}

namespace {

// A ref-counted way to open sockets without the handle. It may outlast the context, and sockets
// opened after that fail through their client.
class ServiceWebSocketFactory : public WebSocketFactory {
 public:
  ServiceWebSocketFactory(scoped_refptr<SingleThreadTaskRunner> network,
                          WeakPtr<NetworkServiceContext> context)
      : network_(std::move(network)), context_(std::move(context)) {}

  std::unique_ptr<WebSocket> CreateWebSocket(
      WebSocketRequestRecord request,
      WebSocketClient* client,
      WebSocketHandshakeClient* handshake_client) override {
    return StartCallerWebSocket(network_, context_, std::move(request), client,
                                handshake_client);
  }

 private:
  ~ServiceWebSocketFactory() override = default;

  const scoped_refptr<SingleThreadTaskRunner> network_;
  const WeakPtr<NetworkServiceContext> context_;
};

}  // namespace

scoped_refptr<WebSocketFactory> NetworkContextHandle::CreateWebSocketFactory() {
  return MakeRefCounted<ServiceWebSocketFactory>(network_, context_);
}

// The factory does not keep the context alive; that depends on this handle and on the running
// service.
scoped_refptr<UrlLoaderFactory> NetworkContextHandle::CreateUrlLoaderFactory(
    const LoaderFactoryParams& params) {
  return MakeRefCounted<ServiceUrlLoaderFactory>(network_, context_, params);
}

// All setters below go through here. They return before the change is made, but a load started
// afterwards from the same sequence queues behind it and sees the new setting. With the context
// gone the task is dropped, along with whatever it owns.
void NetworkContextHandle::PostToContext(
    OnceCallback<void(NetworkServiceContext*)> task) {
  network_->PostTask(FROM_HERE,
                     BindOnce(
                         [](WeakPtr<NetworkServiceContext> context,
                            OnceCallback<void(NetworkServiceContext*)> task) {
                           if (context)
                             std::move(task).Run(context.get());
                         },
                         context_, std::move(task)));
}

// True means that the text passed the check and was sent on, not that the certificates are already
// in use. The check is static, so it needs no context and can run on the caller's sequence.
bool NetworkContextHandle::AddTrustedRootCertificates(const std::string& pem) {
  // Checked here, so the caller hears about an unusable file; added there.
  if (!NetworkServiceContext::IsUsableRootCertificatePem(pem))
    return false;
  PostToContext(BindOnce(
      [](std::string pem, NetworkServiceContext* context) {
        context->AddTrustedRootCertificates(pem);
      },
      pem));
  return true;
}

// Ownership moves into the task and from there to the context, so the caller must keep no pointer
// to the delegate for its own use.
void NetworkContextHandle::SetCookieAccessDelegate(
    std::unique_ptr<CookieAccessDelegate> delegate) {
  PostToContext(BindOnce(
      [](std::unique_ptr<CookieAccessDelegate> delegate,
         NetworkServiceContext* context) {
        context->SetCookieAccessDelegate(std::move(delegate));
      },
      std::move(delegate)));
}

void NetworkContextHandle::SetCookieAccessDelegate(
    CookieAccessDelegateRunner runner) {
  PostToContext(BindOnce(
      [](CookieAccessDelegateRunner runner, NetworkServiceContext* context) {
        // An empty runner takes the other path and hands the context a null delegate, so one call
        // can both set and clear.
        if (runner)
          context->SetCookieAccessDelegateRunner(std::move(runner));
        else
          context->SetCookieAccessDelegate(nullptr);
      },
      std::move(runner)));
}

// The client moves to the Network thread, where its methods are called, so it must not rely on the
// caller's sequence.
void NetworkContextHandle::SetCertVerifierClient(
    std::unique_ptr<CertVerifierClient> client) {
  PostToContext(BindOnce(
      [](std::unique_ptr<CertVerifierClient> client,
         NetworkServiceContext* context) {
        context->SetCertVerifierClient(std::move(client));
      },
      std::move(client)));
}

void NetworkContextHandle::SetAuthRequiredHandler(
    std::unique_ptr<AuthRequiredHandler> handler) {
  PostToContext(BindOnce(
      [](std::unique_ptr<AuthRequiredHandler> handler,
         NetworkServiceContext* context) {
        context->SetAuthRequiredHandler(std::move(handler));
      },
      std::move(handler)));
}

void NetworkContextHandle::SetHostResolver(
    std::unique_ptr<HostResolver> resolver) {
  PostToContext(BindOnce(
      [](std::unique_ptr<HostResolver> resolver,
         NetworkServiceContext* context) {
        context->SetHostResolver(std::move(resolver));
      },
      std::move(resolver)));
}

// Passed by value, so later changes to the caller's struct have no effect until this is called
// again.
void NetworkContextHandle::SetNetworkConditions(
    const NetworkConditions& conditions) {
  PostToContext(BindOnce(
      [](NetworkConditions conditions, NetworkServiceContext* context) {
        context->SetNetworkConditions(conditions);
      },
      conditions));
}

void NetworkContextHandle::ClearHostCache() {
  PostToContext(BindOnce(
      [](NetworkServiceContext* context) { context->ClearHostCache(); }));
}

NetworkService::NetworkService() = default;

// Stopping first means that the contexts are destroyed on the Network thread, and that the thread
// has ended before the members go.
NetworkService::~NetworkService() {
  Stop();
}

// static
bool NetworkService::SupportsHttp2() {
  // Asks the libcurl in use at run time, which may have been built with other features than the
  // headers compiled against.
  return (curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_HTTP2) !=
         0;
}

// static
bool NetworkService::SupportsBrotli() {
  return (curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_BROTLI) !=
         0;
}

// Calling it again while running does nothing and returns true. After a failure |running_| stays
// false, so it can be tried again.
bool NetworkService::Start() {
  if (running_)
    return true;
  // libcurl loads with the first transfer that needs it (curl_global.h).
  if (!thread_.StartWithOptions({.message_pump_type = MessagePumpType::kIO}))
    return false;
  running_ = true;
  return true;
}

void NetworkService::Stop() {
  if (!running_)
    return;
  // Cleared first, so that no new context is created from here on and a second Stop, such as the
  // destructor's, returns at once.
  running_ = false;
  // Contexts must be destroyed on the thread that uses them. The unretained pointer holds because
  // the thread is stopped below, before this object can go.
  thread_.task_runner()->PostTask(
      FROM_HERE,
      BindOnce(&NetworkService::DestroyAllContexts, Unretained(this)));
  // Runs the destruction and what it posted (the transfers' deletions), then
  // ends the thread.
  thread_.Stop();
}

std::unique_ptr<NetworkContextHandle> NetworkService::CreateNetworkContext(
    NetworkContextParamsRecord params) {
  if (!running_)
    return nullptr;
  int id = next_context_id_++;
  // Built on the calling thread, but only touched on the Network thread once it has been adopted.
  auto context = std::make_unique<NetworkServiceContext>(std::move(params));
  // Taken before the move below, after which |context| is empty. The handle and all its factories,
  // loaders and sockets reach the context through copies of it.
  WeakPtr<NetworkServiceContext> weak = context->GetWeakPtr();
  // Posted before the handle exists, so whatever the handle posts, including the destruction, runs
  // after the context has been stored.
  thread_.task_runner()->PostTask(
      FROM_HERE, BindOnce(&NetworkService::AdoptContext, Unretained(this), id,
                          std::move(context)));
  return std::unique_ptr<NetworkContextHandle>(new NetworkContextHandle(
      thread_.task_runner(), std::move(weak),
      BindOnce(&NetworkService::DestroyContext, Unretained(this), id)));
}

scoped_refptr<SingleThreadTaskRunner> NetworkService::network_task_runner()
    const {
  return thread_.task_runner();
}

void NetworkService::FlushNetworkThreadForTesting() {
  thread_.FlushForTesting();
}

// |contexts_| is changed only by tasks on the Network thread, here and in the two methods below,
// and so needs no lock.
void NetworkService::AdoptContext(
    int id,
    std::unique_ptr<NetworkServiceContext> context) {
  contexts_[id] = std::move(context);
}

// An id that is no longer there is ignored.
void NetworkService::DestroyContext(int id) {
  contexts_.erase(id);
}

void NetworkService::DestroyAllContexts() {
  contexts_.clear();
}

}  // namespace engine
