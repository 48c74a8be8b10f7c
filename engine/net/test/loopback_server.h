// LoopbackServer: an HTTP/1.1 server on 127.0.0.1 (plain or TLS) for tests,
// answering each request from a table of scripted routes, and logging what it
// received. It never talks to anything but the loopback interface.
//
//   test::LoopbackServer server;
//   server.AddRoute("/hello", {.headers = {{"Content-Type", "text/plain"}},
//                              .body = "hi"});
//   ASSERT_TRUE(server.Start());
//   ... request server.UrlFor("/hello") ...
//   EXPECT_EQ(server.RequestLog()[0].method, "GET");
//
// The server runs on threads of its own: one accepts, one serves each
// connection (keep-alive: several requests one after another). Slow bodies
// pause on the serving thread, so tests never sleep. Routes are set before
// Start(); the logs and counters may be read from any thread at any time.
// Stop() (also run by the destructor) closes every connection and joins the
// threads.
#ifndef ENGINE_NET_TEST_LOOPBACK_SERVER_H_
#define ENGINE_NET_TEST_LOOPBACK_SERVER_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;

namespace engine::test {

// A web-socket route: the opening handshake is answered as set here (the
// route's |headers| go into the 101 answer), then every message the client
// sends is echoed back until either side closes. Set parts make the server
// misbehave on purpose.
struct LoopbackWebSocket {
  // Sent as Sec-WebSocket-Protocol when not empty.
  std::string protocol;
  // Answers with the first subprotocol the client offered (if any).
  bool choose_first_offered_protocol = false;
  // Answers with the Sec-WebSocket-Accept of another key.
  bool bad_accept = false;
  // Never answers the handshake (the serving thread waits for Stop()).
  bool hold_handshake = false;
  // Bytes sent right after the 101 answer (frames of a broken server).
  std::string after_handshake;
  // Not 0: after |after_handshake| the server starts the closing handshake
  // with this code and reason, then waits for the client's close frame.
  uint16_t close_code = 0;
  std::string close_reason;
  // Echoed messages go out in frames of at most this many payload bytes
  // (0: one frame each).
  size_t echo_fragment_bytes = 0;
};

// An unmasked frame as a server sends it; |first_byte| holds FIN, the
// reserved bits and the opcode.
std::string LoopbackWebSocketFrame(uint8_t first_byte,
                                   std::string_view payload);

struct LoopbackRoute {
  int status = 200;
  // Empty takes the usual text for the status.
  std::string reason;
  // Sent in order, after the status line; Content-Length (or
  // Transfer-Encoding: chunked) is added unless a header names it.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The body goes out chunked, in chunks of |chunk_size| bytes (0: one chunk).
  bool chunked = false;
  size_t chunk_size = 0;
  // The body goes out in pieces of |slow_piece_bytes|, |slow_pause_ms| apart
  // (the serving thread pauses; Stop() cuts the pause short).
  size_t slow_piece_bytes = 0;
  int slow_pause_ms = 0;
  // Content-Length sent instead of the body's size (larger: a truncated
  // body); the connection closes after the body.
  int64_t declared_length = -1;
  // Chunked bodies only: the last chunk and the end are not sent and the
  // connection closes.
  bool truncate_chunked = false;
  // When set, these bytes are sent instead of any response, and the
  // connection closes (a server that does not speak HTTP).
  std::string raw_reply;
  // The connection closes after this response.
  bool close_connection = false;
  // Answers a request that has an Origin header with
  // "Access-Control-Allow-Origin: <that origin>" (a server allowing every
  // origin that asks, by name).
  bool allow_request_origin = false;
  // When set, a request without "Authorization: Basic <user:password>" gets a
  // 401 with a Basic challenge for |auth_realm| instead of this route.
  std::string basic_auth_user;
  std::string basic_auth_password;
  std::string auth_realm = "loopback";
  // When set, the route is a web-socket endpoint (the fields above other
  // than |headers| do not apply).
  std::optional<LoopbackWebSocket> websocket;
};

// A route that redirects to |location| with |status|.
LoopbackRoute RedirectRoute(std::string location, int status = 302);
// A 200 route answering `body` as `content_type`, then the `extra` headers.
LoopbackRoute BodyRoute(
    std::string content_type,
    std::string body,
    std::vector<std::pair<std::string, std::string>> extra = {});

struct LoopbackRequest {
  std::string method;
  // The request target as sent ("/a?b", or an absolute URL to a proxy).
  std::string target;
  // The path of the target without its query (the part routes match).
  std::string path;
  // The head as received: request line and header lines, CRLF ends.
  std::string raw_head;
  std::vector<std::pair<std::string, std::string>> headers;
  // Decoded when the request was chunked.
  std::string body;
  // Which accepted connection carried it (from 1).
  int connection_id = 0;
  // "HTTP/1.1", or "HTTP/2" on a connection that chose it (the raw head is
  // then rebuilt from the stream's pseudo-headers and header fields).
  std::string http_version = "HTTP/1.1";
  // The HTTP/2 stream that carried it (0 for HTTP/1.1).
  int32_t stream_id = 0;

  // The first header of |name| (ASCII case-insensitive), or empty.
  std::string GetHeader(const std::string& name) const;
};

class LoopbackServer {
 public:
  enum class Protocol { kHttp, kHttps };

  // For kHttps, |certificate_pem| and |private_key_pem| are the leaf the
  // server presents (from a TestCertificateAuthority).
  explicit LoopbackServer(Protocol protocol = Protocol::kHttp,
                          std::string certificate_pem = std::string(),
                          std::string private_key_pem = std::string());
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;
  ~LoopbackServer();

  // Before Start(). A path without a route gets 404.
  void AddRoute(std::string path, LoopbackRoute route);
  // Before Start(), plain servers only: the server also acts as a proxy
  // that answers "CONNECT <host>:<port>" with a tunnel to 127.0.0.1:<port>
  // (whatever the host), so tests can reach their other loopback servers
  // through it. Without this, CONNECT gets 404 like any unknown path.
  void AllowTunnels() { allow_tunnels_ = true; }
  // Before Start(), TLS servers only: the server offers HTTP/2 during the
  // handshake (ALPN "h2", then "http/1.1") and serves the clients that take
  // it on one connection, each request on its own stream. Routes answer as
  // over HTTP/1.1, except the parts that only mean something there
  // (chunking, raw replies, declared lengths, closing the connection, web
  // sockets): a stream gets the route's status, headers and body.
  void EnableHttp2() { http2_ = true; }

  // Listens on 127.0.0.1 on a port the system picks. False (with the reason
  // on stderr) when the socket or the TLS setup fails.
  bool Start();
  void Stop();

  uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port><path>" (https for TLS), or with |host| instead
  // of the address (a test that resolves it to 127.0.0.1 itself).
  std::string UrlFor(const std::string& path) const;
  std::string UrlFor(const std::string& host, const std::string& path) const;

  std::vector<LoopbackRequest> RequestLog() const;
  // Connections accepted so far (those that failed their TLS handshake
  // included).
  int connection_count() const { return connection_count_.load(); }
  // What web-socket clients sent, in order over all connections: "text
  // <bytes>", "binary <bytes>" (whole messages), "ping", "pong", "close
  // <code> <reason>" ("close" alone for none), "unmasked" (refused with
  // 1002), "end" (the client closed the connection without a close frame).
  std::vector<std::string> WebSocketLog() const;
  // Block the calling thread until the request log holds |count| requests,
  // or the web-socket log |count| entries; false after 30 seconds.
  bool WaitForRequests(size_t count);
  bool WaitForWebSocketLog(size_t count);
  // Bytes of request bodies received so far, over all requests.
  int64_t received_body_bytes() const { return received_body_bytes_.load(); }

 private:
  struct Connection;

  void AcceptLoop();
  void Serve(std::shared_ptr<Connection> connection);
  void ServeRequests(Connection* connection);
  bool Respond(Connection& connection, const LoopbackRequest& request);
  // The route for |request|: its own, a 404, or the 401 of a route that
  // wants credentials the request lacks.
  LoopbackRoute RouteFor(const LoopbackRequest& request) const;
  void LogRequest(const LoopbackRequest& request);
  // Serves an HTTP/2 connection until the client ends it or Stop().
  void ServeHttp2(Connection* connection);
  // Serves one web socket after its handshake request; always ends the
  // connection.
  bool ServeWebSocket(Connection& connection,
                      const LoopbackRequest& request,
                      const LoopbackRoute& route);
  void LogWebSocket(std::string entry);
  // Pipes bytes between the client and 127.0.0.1:<port of |target|> until
  // either side ends.
  void Tunnel(Connection& connection, const std::string& target);
  // Waits |ms| unless Stop() comes first; false when stopping.
  bool Pause(int ms);

  const Protocol protocol_;
  const std::string certificate_pem_;
  const std::string private_key_pem_;
  std::map<std::string, LoopbackRoute> routes_;
  bool allow_tunnels_ = false;
  bool http2_ = false;
  SSL_CTX* tls_context_ = nullptr;
  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::thread accept_thread_;

  mutable std::mutex lock_;
  std::condition_variable stop_signal_;
  std::condition_variable log_signal_;
  bool stopping_ = false;
  std::vector<std::shared_ptr<Connection>> connections_;
  std::vector<std::thread> connection_threads_;
  std::vector<LoopbackRequest> log_;
  std::vector<std::string> websocket_log_;
  std::atomic<int> connection_count_{0};
  std::atomic<int64_t> received_body_bytes_{0};
};

}  // namespace engine::test

#endif  // ENGINE_NET_TEST_LOOPBACK_SERVER_H_
