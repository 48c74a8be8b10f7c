// WebSocketConnection: one web socket on the Network thread. curl makes the
// connection (host resolution pinned, proxies tunnelled with CONNECT, TLS
// checked as for HTTP requests) and stops there (CURLOPT_CONNECT_ONLY); the
// connection then sends the opening handshake itself, checks the answer, and
// moves frames with curl_easy_send and curl_easy_recv while the socket is
// watched on the Network thread's pump.
//
// Threading: Network thread only. Owned by its NetworkServiceContext; it
// reports through a WebSocketSink and ends with it (the caller hears
// ERR_ABORTED when the context goes first).
#ifndef ENGINE_NET_SERVICE_WEBSOCKET_CONNECTION_H_
#define ENGINE_NET_SERVICE_WEBSOCKET_CONNECTION_H_

#include <curl/curl.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/file_descriptor_watcher.h"
#include "engine/base/time.h"
#include "engine/base/weak_ptr.h"
#include "engine/net/cookie_access_delegate.h"
#include "engine/net/service/curl_multi_driver.h"
#include "engine/net/websocket/websocket.h"
#include "engine/net/websocket/websocket_frame.h"
#include "engine/net/websocket/websocket_handshake.h"

namespace engine {

class NetworkServiceContext;
struct CertificateOutcome;

// Where a connection reports; the service's implementation posts each call to
// the caller's sequence. Destroyed before OnDropChannel, it tells the caller
// the connection was aborted.
class WebSocketSink {
 public:
  virtual ~WebSocketSink() = default;
  virtual bool has_handshake_client() const = 0;
  // The answers may run on any thread.
  virtual void OnBeforeSendHeaders(
      const CanonicalUrl& url,
      const RequestHeaderList& headers,
      WebSocketHandshakeClient::BeforeSendHeadersAnswer answer) = 0;
  virtual void OnHeadersReceived(
      const CanonicalUrl& url,
      const std::string& raw_headers,
      WebSocketHandshakeClient::HeadersReceivedAnswer answer) = 0;
  virtual void OnConnectionEstablished(
      std::string protocol,
      WebSocketHandshakeResponseRecord response) = 0;
  virtual void OnMessage(WebSocketMessageType type, std::string data) = 0;
  virtual void OnClosingHandshake() = 0;
  virtual void OnFailure(std::string message,
                         int net_error,
                         int response_code) = 0;
  virtual void OnDropChannel(bool was_clean,
                             uint16_t code,
                             std::string reason) = 0;
  virtual void OnSendDataDrained(uint64_t bytes) = 0;
};

class WebSocketConnection : public CurlMultiDriver::Delegate {
 public:
  // Payload bytes per data frame sent.
  static constexpr size_t kSendFrameBytes = 64 * 1024;
  // Received message bytes the caller has not taken yet before the
  // connection stops reading from the socket.
  static constexpr uint64_t kReceiveWindowBytes = 16 * 1024 * 1024;
  // How long the server has to answer a close frame before the connection
  // is dropped.
  static constexpr TimeDelta kClosingHandshakeTimeout =
      TimeDelta::FromSeconds(10);

  WebSocketConnection(NetworkServiceContext* context,
                      uint64_t id,
                      WebSocketRequestRecord request,
                      std::unique_ptr<WebSocketSink> sink);
  WebSocketConnection(const WebSocketConnection&) = delete;
  WebSocketConnection& operator=(const WebSocketConnection&) = delete;
  ~WebSocketConnection() override;

  void Start();
  // From the caller, already checked there (UTF-8, sizes, state).
  void SendMessage(WebSocketMessageType type, const std::string& data);
  void StartClosingHandshake(uint16_t code, const std::string& reason);
  // The caller took |bytes| of received messages.
  void OnMessagesTaken(uint64_t bytes);

 private:
  enum class State {
    kIdle,
    kPreparing,  // resolution, cookies, the header hook
    kConnecting,
    kWaitingForCertificateAnswer,
    kSendingHandshake,
    kReadingHandshake,
    kWaitingForHeadersAnswer,
    kOpen,
    kClosing,  // our close frame is queued or sent; waiting for the server's
    kAnsweringClose,  // the server's close came; ours is going out
    kDone,
  };

  // A net error, with |message|, when the request cannot be sent.
  int CheckRequest(std::string* message);
  void OnHostResolved(int error, std::vector<std::string> addresses);
  void OnCookieLine(std::string line);
  void BuildHeaders(const std::string& cookie_line);
  void OnBeforeSendHeadersAnswer(int result,
                                 std::optional<RequestHeaderList> headers);
  void OnAnswerDropped();
  void Connect();
  void OnTransferDone(CURL* easy, CURLcode result) override;
  void OnConnectDone(CURLcode result);
  void OnCertificateAnswer(int net_error, bool accept);
  void OnHeadersAnswer(const std::string& raw_head,
                       int result,
                       std::optional<std::string> headers);
  void FinishHandshake(const std::string& raw_head);
  static CURLcode OnSslContext(CURL* easy, void* ssl_context, void* self);

  // Socket work.
  // Watches the socket for reading (unless paused); false once failed.
  bool WatchSocket();
  void OnReadable();
  void OnWritable();
  // Reads what the socket has; false once the connection has ended.
  bool ReadAvailable();
  // Writes what it can of |out_|; false once the connection has ended.
  bool Flush();
  void HandleBytes(std::string_view bytes);
  void HandleMessages(std::vector<WebSocketMessage> messages);
  void QueueFrame(WebSocketOpcode opcode, bool fin, std::string_view payload);
  void OnClosingTimeout();
  // The peer went away (end of stream or an error).
  void OnConnectionLost(int net_error);

  // Ends with a failure: OnFailure then OnDropChannel(false, 1006).
  void Fail(const std::string& message, int net_error, int response_code = 0);
  // A protocol violation by the server: a close frame with |close_code|
  // (best effort), then Fail.
  void FailProtocol(const std::string& message, uint16_t close_code);
  void Drop(bool was_clean, uint16_t code, std::string reason);
  // Ends curl's part: the watches, the handle and its connection.
  void TearDownCurl();
  void TearDown();
  int MapCurlError(CURLcode result) const;

  NetworkServiceContext* const context_;
  const uint64_t id_;
  WebSocketRequestRecord request_;
  std::unique_ptr<WebSocketSink> sink_;
  State state_ = State::kIdle;

  std::string host_;
  bool proxied_ = false;
  std::vector<std::string> addresses_;
  CookieRequestContext cookie_request_;
  WebSocketHandshakeRequest handshake_;
  RequestHeaderList headers_;

  std::unique_ptr<CurlMultiDriver> driver_;
  CURL* easy_ = nullptr;
  curl_slist* resolve_list_ = nullptr;
  std::shared_ptr<CertificateOutcome> certificate_outcome_;
  bool asked_about_certificate_ = false;
  curl_socket_t socket_ = CURL_SOCKET_BAD;
  std::unique_ptr<FileDescriptorWatcher::Controller> read_watch_;
  std::unique_ptr<FileDescriptorWatcher::Controller> write_watch_;

  // Bytes to send: whole frames, the first perhaps partly sent.
  struct Pending {
    std::string bytes;
    // Message bytes the caller counts as buffered (0 for control frames).
    uint64_t message_bytes = 0;
  };
  std::deque<Pending> out_;
  size_t out_offset_ = 0;
  std::string in_head_;
  std::optional<WebSocketFrameParser> parser_;
  uint64_t untaken_bytes_ = 0;
  bool reading_paused_ = false;
  uint16_t received_close_code_ = 0;
  std::string received_close_reason_;

  WeakPtrFactory<WebSocketConnection> weak_factory_{this};
};

}  // namespace engine

#endif  // ENGINE_NET_SERVICE_WEBSOCKET_CONNECTION_H_
