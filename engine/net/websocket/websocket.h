// The web-socket interfaces of the network service: a caller (the browser on
// behalf of a page, or the runtime's proxy) asks a network context for a
// connection to a ws: or wss: URL and gets a WebSocket to send on; its
// WebSocketClient hears the handshake's outcome, the server's messages and the
// end. A WebSocketHandshakeClient may look at (and change) the handshake's
// request headers and response headers on the way.
//
//   std::unique_ptr<WebSocket> socket =
//       context->CreateWebSocket(std::move(request), &client, nullptr);
//   ... client.OnConnectionEstablished(...) ...
//   socket->SendMessage(WebSocketMessageType::kText, "hello");
//   socket->StartClosingHandshake(1000, "bye");
//
// Threading: CreateWebSocket may be called on any sequence with a current
// default task runner; the WebSocket belongs to that sequence, and both
// clients are called there only. Ownership: the caller owns the WebSocket and
// keeps the clients alive while it does. Destroying the WebSocket drops the
// connection at once (no closing handshake) and no client method runs after
// that.
#ifndef ENGINE_NET_WEBSOCKET_WEBSOCKET_H_
#define ENGINE_NET_WEBSOCKET_WEBSOCKET_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/callback.h"
#include "engine/base/ref_counted.h"
#include "engine/content/common/canonical_url.h"
#include "engine/net/request_header_list.h"
#include "engine/net/response_header_block.h"

namespace engine {

struct WebSocketRequestRecord {
  // ws: or wss:, with a host; anything else fails with ERR_INVALID_URL or
  // ERR_UNKNOWN_URL_SCHEME.
  CanonicalUrl url;
  // Subprotocols offered, in order of preference: HTTP tokens, no two alike.
  std::vector<std::string> requested_protocols;
  // Serialised origin sent as Origin ("https://app.example"); empty sends
  // none.
  std::string origin;
  // The site the connection is made for (same-site cookie rules); empty
  // counts as the URL itself.
  CanonicalUrl site_for_cookies;
  // Extra request headers (User-Agent, for one). They may not be the
  // headers the handshake sets itself (Host, Upgrade, Connection, Origin,
  // Sec-WebSocket-*): such a request fails with ERR_INVALID_ARGUMENT before
  // anything is sent. A Cookie header here goes out instead of the context's
  // cookies.
  RequestHeaderList headers;
  // Cookies of the context go out with the handshake and Set-Cookie headers
  // of the answer are stored, as for an HTTP request.
  bool send_cookies = true;
  // The largest message taken from the server (also the largest frame); a
  // larger one fails the connection with close code 1009.
  size_t max_message_size = 64 * 1024 * 1024;
};

struct WebSocketHandshakeResponseRecord {
  CanonicalUrl url;
  int http_status = 0;  // 101
  std::string status_text;
  std::string http_version;
  ResponseHeaderBlock headers;
  std::string remote_ip;
  int remote_port = 0;
};

enum class WebSocketMessageType { kText, kBinary };

class WebSocketClient {
 public:
  virtual ~WebSocketClient() = default;

  // The server accepted the handshake; messages may be sent from now on.
  // |selected_protocol| is one of those offered (empty when none were);
  // |extensions| is what the server agreed to (always empty: none are
  // offered).
  virtual void OnConnectionEstablished(
      const std::string& selected_protocol,
      const std::string& extensions,
      const WebSocketHandshakeResponseRecord& response) = 0;
  // One whole message from the server (its fragments joined); text is
  // valid UTF-8.
  virtual void OnMessage(WebSocketMessageType type, std::string data) = 0;
  // The server started the closing handshake; the service answers it, and
  // OnDropChannel follows.
  virtual void OnClosingHandshake() = 0;
  // The connection failed (the handshake was refused, the server broke the
  // protocol, the network went away): |message| says why in words,
  // |net_error| is a negative net error code, |response_code| the handshake
  // answer's status when there was one (else 0). OnDropChannel follows.
  virtual void OnFailure(const std::string& message,
                         int net_error,
                         int response_code) = 0;
  // The end, always the last call: |was_clean| when both close frames were
  // exchanged; |code| and |reason| are the server's close frame's (1005 when
  // it had no code), or 1006 and empty when the connection was lost.
  virtual void OnDropChannel(bool was_clean,
                             uint16_t code,
                             const std::string& reason) = 0;
  // Bytes of sent messages that reached the connection since the last call;
  // WebSocket::buffered_amount() has gone down by as much.
  virtual void OnSendDataDrained(uint64_t bytes) {}
};

// Looks at the handshake on its way (the runtime's web request hooks, which
// may ask the application's script). Each answer may be run on any thread,
// at once or later; nothing waits for it. An answer dropped unrun fails the
// connection with ERR_ABORTED.
class WebSocketHandshakeClient {
 public:
  virtual ~WebSocketHandshakeClient() = default;

  // The whole request header set about to be sent (the handshake's own
  // headers, cookies and User-Agent included). Answer 0 and the headers to
  // send (nullopt keeps them as they are) or a negative net error to fail
  // the connection with. The answer is sent exactly, once checked like
  // the request's own headers.
  using BeforeSendHeadersAnswer =
      OnceCallback<void(int result, std::optional<RequestHeaderList> headers)>;
  virtual void OnBeforeSendHeaders(const CanonicalUrl& url,
                                   const RequestHeaderList& headers,
                                   BeforeSendHeadersAnswer answer) = 0;

  // The server's answer as it came: the status line and the header lines,
  // CRLF ends, ending in an empty line. Answer 0 and a replacement block in
  // the same form (nullopt keeps the server's) or a negative net error.
  // The handshake is checked against the block answered.
  using HeadersReceivedAnswer =
      OnceCallback<void(int result, std::optional<std::string> headers)>;
  virtual void OnHeadersReceived(const CanonicalUrl& url,
                                 const std::string& raw_headers,
                                 HeadersReceivedAnswer answer) = 0;
};

class WebSocket {
 public:
  // Drops the connection if it is still open.
  virtual ~WebSocket() = default;

  // Queues one message; it goes out in frames of at most 64 KiB. False,
  // with nothing sent, before the connection is established, after closing
  // started, for text that is not UTF-8, for a message larger than the
  // service takes (64 MiB), or when the unsent data would grow past 256 MiB.
  virtual bool SendMessage(WebSocketMessageType type,
                           const std::string& data) = 0;
  // Starts the closing handshake: a close frame with |code| (0 for none)
  // and |reason| (UTF-8, at most 123 bytes; only with a code). Frames
  // queued before it go out first. OnDropChannel follows once the server
  // answers (or is lost; after 10 seconds without an answer the channel
  // drops uncleanly). False, with nothing sent, for a code other than 0,
  // 1000 and 3000-4999, a bad reason, or when closing already started. Before
  // the connection is established it abandons the handshake: OnFailure
  // (ERR_ABORTED) and OnDropChannel(false, 1006) follow.
  virtual bool StartClosingHandshake(uint16_t code,
                                     const std::string& reason) = 0;
  // Bytes of messages queued and not yet handed to the connection.
  virtual uint64_t buffered_amount() const = 0;

  // By default a message counts as taken once the client has it. After
  // this call the client says what it took with MessagesTaken instead, and
  // the connection stops reading from the server while 16 MiB are
  // untaken (a client that hands messages on at its own pace).
  virtual void TakeMessagesExplicitly() {}
  virtual void MessagesTaken(uint64_t bytes) {}
};

// Opens web sockets in one network context, for a user that may outlive
// the context: once the context is gone, a new web socket fails
// (OnFailure, then OnDropChannel). Threading: as CreateWebSocket above.
class WebSocketFactory : public RefCountedThreadSafe<WebSocketFactory> {
 public:
  virtual std::unique_ptr<WebSocket> CreateWebSocket(
      WebSocketRequestRecord request,
      WebSocketClient* client,
      WebSocketHandshakeClient* handshake_client) = 0;

 protected:
  friend class RefCountedThreadSafe<WebSocketFactory>;
  virtual ~WebSocketFactory() = default;
};

}  // namespace engine

#endif  // ENGINE_NET_WEBSOCKET_WEBSOCKET_H_
