// The loopback test server: blocking sockets, a thread per connection.
#include "engine/net/test/loopback_server.h"

#include <arpa/inet.h>
#include <nghttp2/nghttp2.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace engine::test {

namespace {

// Takes "h2" when the client offers it, else "http/1.1", else no protocol.
int SelectApplicationProtocol(SSL*,
                              const unsigned char** out,
                              unsigned char* out_length,
                              const unsigned char* offered,
                              unsigned int offered_length,
                              void*) {
  // The offer is a run of names, each behind a length byte. Looping over the server's names first
  // makes "h2" win wherever the client lists it. With 8 "http/1.1" 2 "h2", the scan skips from 0
  // to 9, matches there and answers the two bytes at 10.
  for (const char* wanted : {"h2", "http/1.1"}) {
    const size_t wanted_length = std::strlen(wanted);
    for (unsigned int at = 0; at < offered_length;
         at += 1u + offered[at]) {
      const unsigned int length = offered[at];
      // A name that would reach past the end of the list stops the scan before the comparison
      // could read beyond it.
      if (at + 1u + length > offered_length)
        break;
      if (length == wanted_length &&
          std::memcmp(offered + at + 1, wanted, length) == 0) {
        *out = offered + at + 1;
        *out_length = static_cast<unsigned char>(length);
        return SSL_TLSEXT_ERR_OK;
      }
    }
  }
  // The handshake goes on without an agreed protocol, and Serve() then speaks HTTP/1.1.
  return SSL_TLSEXT_ERR_NOACK;
}

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
  // The sizes must match first, since std::equal reads as many characters of |b| as |a| has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The casts matter: std::tolower is undefined for negative values other than EOF, which
           // a plain char above 127 can be.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The phrase for a route that sets none of its own. A status not listed gets a placeholder, so 418
// is sent as "418 Status".
const char* ReasonFor(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 401:
      return "Unauthorized";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
  }
  return "Status";
}

// EVP_EncodeBlock writes four characters for every three bytes begun, plus a terminating NUL that
// its result does not count. For a 20-byte digest the buffer has 4 * 7 + 1 = 29 bytes and is cut
// to 28.
std::string Base64(const std::string& text) {
  std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
  int size =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(text.data()),
                      static_cast<int>(text.size()));
  out.resize(static_cast<size_t>(size));
  return out;
}

// Lower-case digits without a prefix, as a chunk-size line needs them: 255 gives "ff".
std::string Hex(size_t value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%zx", value);
  return text;
}

// What a web-socket server answers to |key|.
std::string WebSocketAccept(const std::string& key) {
  // The protocol's fixed GUID is appended to the key as text, still in Base64. The raw SHA-1
  // digest, not its hex form, is then encoded.
  std::string text = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
       digest);
  return Base64(std::string(reinterpret_cast<char*>(digest), sizeof(digest)));
}

// The body of a close frame: the code with its high byte first, then the reason. 1002 becomes 0x03
// 0xEA.
std::string ClosePayload(uint16_t code, const std::string& reason) {
  std::string payload;
  payload.push_back(static_cast<char>(code >> 8));
  payload.push_back(static_cast<char>(code & 0xFF));
  return payload + reason;
}

}  // namespace

// Builds one unmasked frame, as a server sends it. |first_byte| holds the FIN bit and the opcode
// and goes out as given; the caller must combine them correctly.
std::string LoopbackWebSocketFrame(uint8_t first_byte,
                                   std::string_view payload) {
  std::string frame(1, static_cast<char>(first_byte));
  uint64_t size = payload.size();
  // The shortest of three length forms is used: up to 125 in the byte itself, up to 65535 behind
  // the marker 126, more behind 127. A payload of 300 bytes gives 126, 0x01, 0x2C.
  if (size <= 125) {
    frame.push_back(static_cast<char>(size));
  } else if (size <= 0xFFFF) {
    frame.push_back(126);
    frame.push_back(static_cast<char>(size >> 8));
    frame.push_back(static_cast<char>(size & 0xFF));
  } else {
    frame.push_back(127);
    // Eight bytes, most significant first.
    for (int shift = 56; shift >= 0; shift -= 8)
      frame.push_back(static_cast<char>((size >> shift) & 0xFF));
  }
  frame.append(payload);
  return frame;
}

// Owns the socket and the TLS state of one client. The server's list and the serving thread share
// it, so both are released when the last holder lets go. SSL_set_fd leaves the descriptor to its
// caller, which is why it is closed separately, after SSL_free.
struct LoopbackServer::Connection {
  ~Connection() {
    if (ssl)
      SSL_free(ssl);
    if (fd >= 0)
      close(fd);
  }

  // Up to |size| bytes; 0 at the end of the stream or on an error.
  size_t Read(char* data, size_t size) {
    // One successful call may give fewer bytes than asked for; ReadUntil() and ReadExactly() loop
    // for that reason.
    if (ssl) {
      int got = SSL_read(ssl, data, static_cast<int>(size));
      return got > 0 ? static_cast<size_t>(got) : 0;
    }
    ssize_t got;
    do {
      got = recv(fd, data, size, 0);
    } while (got < 0 && errno == EINTR);
    return got > 0 ? static_cast<size_t>(got) : 0;
  }

  // Sends everything or answers false, after which part of the bytes may already have gone out. An
  // empty string succeeds without a call.
  bool Write(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      if (ssl) {
        int put = SSL_write(ssl, bytes.data() + sent,
                            static_cast<int>(bytes.size() - sent));
        if (put <= 0)
          return false;
        sent += static_cast<size_t>(put);
        continue;
      }
      // A send may take only part of the data, so the loop goes on from |sent|. MSG_NOSIGNAL turns
      // a vanished peer into an error here; the TLS branch has no such flag and depends on Serve()
      // blocking SIGPIPE.
      ssize_t put =
          send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (put < 0 && errno == EINTR)
        continue;
      if (put <= 0)
        return false;
      sent += static_cast<size_t>(put);
    }
    return true;
  }

  // Fills |buffer| until it holds |needle|; false at the end of the stream.
  bool ReadUntil(const std::string& needle, size_t* position) {
    // The whole buffer is searched again after each read, so a needle split over two reads is
    // found. |position| is where it starts; the needle and what follows stay in the buffer for the
    // caller to take out.
    while ((*position = buffer.find(needle)) == std::string::npos) {
      char chunk[16384];
      size_t got = Read(chunk, sizeof(chunk));
      if (got == 0)
        return false;
      buffer.append(chunk, got);
    }
    return true;
  }

  // Appends to |out| without clearing it, taking bytes left over in the buffer first. On false
  // nothing is appended, and what did arrive stays in the buffer. A count of 0 succeeds without
  // reading.
  bool ReadExactly(size_t count, std::string* out) {
    while (buffer.size() < count) {
      char chunk[16384];
      size_t got = Read(chunk, sizeof(chunk));
      if (got == 0)
        return false;
      buffer.append(chunk, got);
    }
    out->append(buffer, 0, count);
    buffer.erase(0, count);
    return true;
  }

  int fd = -1;
  SSL* ssl = nullptr;
  int id = 0;
  // Bytes received but not yet consumed. Whatever came along with an earlier request or head waits
  // here, so HTTP/1.1 and web-socket parsing must go through the buffer and not call Read()
  // directly.
  std::string buffer;
};

// The first match in order of arrival, ignoring case. An absent header and one with an empty value
// look the same to the caller.
std::string LoopbackRequest::GetHeader(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (EqualsIgnoringCase(key, name))
      return value;
  }
  return std::string();
}

// The content type comes first and the extra headers follow in their given order. A Content-Length
// among them replaces the one Respond() would work out.
LoopbackRoute BodyRoute(
    std::string content_type,
    std::string body,
    std::vector<std::pair<std::string, std::string>> extra) {
  LoopbackRoute route;
  route.headers = {{"Content-Type", std::move(content_type)}};
  for (auto& header : extra)
    route.headers.push_back(std::move(header));
  route.body = std::move(body);
  return route;
}

LoopbackRoute RedirectRoute(std::string location, int status) {
  LoopbackRoute route;
  route.status = status;
  route.headers = {{"Location", std::move(location)}};
  return route;
}

// Only stores the PEM texts. They are parsed in Start(), so a bad certificate shows up there.
LoopbackServer::LoopbackServer(Protocol protocol,
                               std::string certificate_pem,
                               std::string private_key_pem)
    : protocol_(protocol),
      certificate_pem_(std::move(certificate_pem)),
      private_key_pem_(std::move(private_key_pem)) {}

LoopbackServer::~LoopbackServer() {
  Stop();
  // A Start() that failed after the TLS setup.
  if (tls_context_)
    SSL_CTX_free(tls_context_);
}

// A second route for the same path replaces the first. The connection threads read the table
// without taking |lock_|, so routes must be added before Start(). The lookup leaves out the query,
// so a path with a question mark would not be found.
void LoopbackServer::AddRoute(std::string path, LoopbackRoute route) {
  routes_[std::move(path)] = std::move(route);
}

bool LoopbackServer::Start() {
  if (protocol_ == Protocol::kHttps) {
    tls_context_ = SSL_CTX_new(TLS_server_method());
    // The BIO only reads from the member string, and the parsed objects do not depend on it, so it
    // can be freed right after parsing.
    BIO* certificate_bio = BIO_new_mem_buf(
        certificate_pem_.data(), static_cast<int>(certificate_pem_.size()));
    X509* certificate =
        PEM_read_bio_X509(certificate_bio, nullptr, nullptr, nullptr);
    BIO_free(certificate_bio);
    BIO* key_bio = BIO_new_mem_buf(private_key_pem_.data(),
                                   static_cast<int>(private_key_pem_.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
    BIO_free(key_bio);
    // The order of the tests keeps a null context, certificate or key from reaching the SSL_CTX
    // calls.
    bool ok = tls_context_ && certificate && key &&
              SSL_CTX_use_certificate(tls_context_, certificate) == 1 &&
              SSL_CTX_use_PrivateKey(tls_context_, key) == 1;
    // The context took its own references, so these drop only the local ones. Both functions
    // accept null, which covers a failed parse.
    X509_free(certificate);
    EVP_PKEY_free(key);
    // Without this callback no protocol is agreed on, and every TLS connection is served as
    // HTTP/1.1.
    if (ok && http2_) {
      SSL_CTX_set_alpn_select_cb(tls_context_, &SelectApplicationProtocol,
                                 nullptr);
    }
    if (!ok) {
      std::fprintf(stderr, "LoopbackServer: unusable certificate or key\n");
      // OpenSSL's error queue belongs to the thread. Left in place, these errors could be taken
      // for those of a later TLS call in the test.
      ERR_clear_error();
      SSL_CTX_free(tls_context_);
      // Reset so that the destructor does not free the context a second time.
      tls_context_ = nullptr;
      return false;
    }
  }
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) {
    std::perror("LoopbackServer: socket");
    return false;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port, so servers running side by side do not collide. The
  // getsockname call below reads back the choice.
  address.sin_port = 0;
  socklen_t length = sizeof(address);
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listen_fd_, 64) != 0 ||
      getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) !=
          0) {
    std::perror("LoopbackServer: bind");
    close(listen_fd_);
    listen_fd_ = -1;
    return false;
  }
  port_ = ntohs(address.sin_port);
  // The socket is already listening, so a client may connect as soon as Start() returns, even
  // before this thread first runs. |port_| is set before the thread exists.
  accept_thread_ = std::thread(&LoopbackServer::AcceptLoop, this);
  return true;
}

// Ends the threads in a fixed order: wake everything, join the accept thread so that no new
// connection thread can appear, then join the connection threads, and only then close the
// listening socket.
void LoopbackServer::Stop() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Nothing to do for a server that did not start or was already stopped.
    if (stopping_ || listen_fd_ < 0)
      return;
    // Set under the lock that AcceptLoop() takes before it registers a connection. It has thus
    // either registered the connection already or will see the flag and drop it.
    stopping_ = true;
    // Shutting the sockets down makes blocked reads end, while the descriptors stay valid for the
    // threads still using them.
    for (const auto& connection : connections_)
      shutdown(connection->fd, SHUT_RDWR);
  }
  stop_signal_.notify_all();
  // On Linux this makes a blocked accept4 return with an error; closing the descriptor alone would
  // not wake it.
  shutdown(listen_fd_, SHUT_RDWR);
  accept_thread_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // The threads are taken out under the lock but joined without it, because they need |lock_|
    // themselves for logging and in Pause().
    threads.swap(connection_threads_);
    // Connections accepted after the sweep above.
    for (const auto& connection : connections_)
      shutdown(connection->fd, SHUT_RDWR);
  }
  for (std::thread& thread : threads)
    thread.join();
  close(listen_fd_);
  listen_fd_ = -1;
  // Connections still listed may hold SSL objects. Those keep their own references to the context,
  // so this gives up only the server's.
  if (tls_context_)
    SSL_CTX_free(tls_context_);
  tls_context_ = nullptr;
}

std::string LoopbackServer::UrlFor(const std::string& path) const {
  return UrlFor("127.0.0.1", path);
}

std::string LoopbackServer::UrlFor(const std::string& host,
                                   const std::string& path) const {
  return std::string(protocol_ == Protocol::kHttps ? "https://" : "http://") +
         host + ":" + std::to_string(port_) + path;
}

// A copy, because connection threads may append while the caller is looking at it.
std::vector<LoopbackRequest> LoopbackServer::RequestLog() const {
  std::lock_guard<std::mutex> hold(lock_);
  return log_;
}

std::vector<std::string> LoopbackServer::WebSocketLog() const {
  std::lock_guard<std::mutex> hold(lock_);
  return websocket_log_;
}

void LoopbackServer::LogWebSocket(std::string entry) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    websocket_log_.push_back(std::move(entry));
  }
  // Notified after the lock is released, so a woken waiter need not block on it again.
  log_signal_.notify_all();
}

// |count| is compared with the whole log, not with what arrives after the call. False means 30
// seconds went by. Requests are logged before they are answered, so the client may not have its
// reply yet when this returns.
bool LoopbackServer::WaitForRequests(size_t count) {
  std::unique_lock<std::mutex> hold(lock_);
  return log_signal_.wait_for(hold, std::chrono::seconds(30),
                              [&] { return log_.size() >= count; });
}

// Shares its signal with the request log. A wake-up for the other log just repeats the size test.
bool LoopbackServer::WaitForWebSocketLog(size_t count) {
  std::unique_lock<std::mutex> hold(lock_);
  return log_signal_.wait_for(hold, std::chrono::seconds(30),
                              [&] { return websocket_log_.size() >= count; });
}

// True when the full time went by, false as soon as the server is stopping, including when it
// already was. Callers use false to give up their connection.
bool LoopbackServer::Pause(int ms) {
  std::unique_lock<std::mutex> hold(lock_);
  return !stop_signal_.wait_for(hold, std::chrono::milliseconds(ms),
                                [this] { return stopping_; });
}

// Runs on its own thread until the listening socket fails. Each client gets a connection object
// and a thread.
void LoopbackServer::AcceptLoop() {
  for (;;) {
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // An interrupted call, or a client that gave up before it was accepted, must not end the
      // server.
      if (errno == EINTR || errno == ECONNABORTED)
        continue;
      return;  // the listening socket was shut down
    }
    int one = 1;
    // Turns off the gathering of small writes, so the pieces of a slow reply leave when they are
    // written.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    auto connection = std::make_shared<Connection>();
    connection->fd = fd;
    connection->id = ++connection_count_;
    // Held until the connection and its thread are both recorded, so Stop() cannot find one
    // without the other.
    std::lock_guard<std::mutex> hold(lock_);
    if (stopping_)
      return;  // |connection| closes the socket
    connections_.push_back(connection);
    connection_threads_.emplace_back(&LoopbackServer::Serve, this, connection);
  }
}

// Runs one connection from handshake to end on its own thread. The shared pointer keeps the
// connection alive while it is being served.
void LoopbackServer::Serve(std::shared_ptr<Connection> connection) {
  // TLS writes go through plain write(2): a peer that went away must give
  // EPIPE here, not a signal that ends the test process.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  // The mask applies to this thread alone; the rest of the process keeps its own handling of the
  // signal.
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  if (tls_context_) {
    connection->ssl = SSL_new(tls_context_);
    SSL_set_fd(connection->ssl, connection->fd);
    // A client that refuses the certificate ends up here. The connection closes without a log
    // entry, since no request was read.
    if (SSL_accept(connection->ssl) != 1) {
      ERR_clear_error();
      shutdown(connection->fd, SHUT_RDWR);
      return;
    }
  }
  // These stay null and zero without TLS or without an agreed protocol, and the length is tested
  // before the comparison. HTTP/2 is therefore spoken only when ALPN chose it; a plain connection
  // gets HTTP/1.1.
  const unsigned char* protocol = nullptr;
  unsigned int protocol_length = 0;
  if (connection->ssl)
    SSL_get0_alpn_selected(connection->ssl, &protocol, &protocol_length);
  if (protocol_length == 2 && std::memcmp(protocol, "h2", 2) == 0)
    ServeHttp2(connection.get());
  else
    ServeRequests(connection.get());
  // Ends the connection for the client now; the descriptor closes at Stop().
  shutdown(connection->fd, SHUT_RDWR);
}

// Serves requests one after another on a kept-alive connection. Returning at any point ends the
// connection, because Serve() then shuts the socket down.
void LoopbackServer::ServeRequests(Connection* connection) {
  for (;;) {
    size_t head_end = 0;
    if (!connection->ReadUntil("\r\n\r\n", &head_end))
      return;
    LoopbackRequest request;
    request.connection_id = connection->id;
    // Keeps the line break of the last header but not the blank line, so every line in |raw_head|
    // ends in CRLF. For "GET / HTTP/1.1" and "Host: a" the blank line is found at 23: 25 bytes are
    // kept and 27 leave the buffer.
    request.raw_head = connection->buffer.substr(0, head_end + 2);
    connection->buffer.erase(0, head_end + 4);

    size_t line_end = request.raw_head.find("\r\n");
    std::string request_line = request.raw_head.substr(0, line_end);
    // The target is whatever lies between the first and the last space. With a single space both
    // positions are equal, and the connection is dropped.
    size_t first_space = request_line.find(' ');
    size_t second_space = request_line.rfind(' ');
    if (first_space == std::string::npos || second_space <= first_space)
      return;
    request.method = request_line.substr(0, first_space);
    request.target =
        request_line.substr(first_space + 1, second_space - first_space - 1);
    std::string path = request.target;
    if (path.rfind("http://", 0) == 0 || path.rfind("https://", 0) == 0) {
      size_t slash = path.find('/', path.find("//") + 2);
      path = slash == std::string::npos ? "/" : path.substr(slash);
    }
    request.path = path.substr(0, path.find('?'));

    size_t cursor = line_end + 2;
    while (cursor < request.raw_head.size()) {
      // Found for every line, because |raw_head| ends in a line break.
      size_t end = request.raw_head.find("\r\n", cursor);
      std::string line = request.raw_head.substr(cursor, end - cursor);
      cursor = end + 2;
      size_t colon = line.find(':');
      if (colon == std::string::npos)
        continue;
      std::string value = line.substr(colon + 1);
      // Only leading blanks are removed. For a value of nothing but blanks the search gives npos,
      // and the erase empties it.
      value.erase(0, value.find_first_not_of(" \t"));
      request.headers.emplace_back(line.substr(0, colon), value);
    }

    // Chunked coding takes precedence over a Content-Length. A request with neither has no body.
    if (EqualsIgnoringCase(request.GetHeader("Transfer-Encoding"), "chunked")) {
      for (;;) {
        size_t size_end = 0;
        if (!connection->ReadUntil("\r\n", &size_end))
          return;
        // Parsing stops at the first character that is not a hex digit, so an extension is passed
        // over: "1a;x=1" gives 26.
        size_t size = std::strtoul(connection->buffer.c_str(), nullptr, 16);
        connection->buffer.erase(0, size_end + 2);
        std::string chunk;
        // The two extra bytes are the line break behind the data. For "5", "hello" the call takes
        // 7 bytes and 5 join the body; for the last chunk, of size 0, it takes the closing blank
        // line.
        if (!connection->ReadExactly(size + 2, &chunk))
          return;
        if (size == 0)
          break;
        request.body += chunk.substr(0, size);
      }
    } else if (std::string length = request.GetHeader("Content-Length");
               !length.empty()) {
      if (!connection->ReadExactly(std::strtoul(length.c_str(), nullptr, 10),
                                   &request.body)) {
        return;
      }
    }
    // Logged once the body is complete and before any reply, so a test can see requests whose
    // route stalls or breaks off.
    LogRequest(request);
    // Tunnel() works on the bare descriptor, so it is limited to connections without TLS. With
    // tunnels off, CONNECT is answered from the routes like other methods.
    if (allow_tunnels_ && !connection->ssl && request.method == "CONNECT") {
      Tunnel(*connection, request.target);
      return;
    }
    if (!Respond(*connection, request))
      return;
  }
}

void LoopbackServer::LogRequest(const LoopbackRequest& request) {
  // Counted before the entry is added, so whoever finds the request in the log finds its bytes
  // counted too.
  received_body_bytes_ += static_cast<int64_t>(request.body.size());
  {
    std::lock_guard<std::mutex> hold(lock_);
    log_.push_back(request);
  }
  log_signal_.notify_all();
}

// Picks the reply for HTTP/1.1 and HTTP/2 alike: a 404 for an unknown path, a 401 when credentials
// are missing or wrong, else a copy of the route. Web-socket and raw routes are handed out without
// asking for credentials.
LoopbackRoute LoopbackServer::RouteFor(const LoopbackRequest& request) const {
  auto found = routes_.find(request.path);
  if (found == routes_.end()) {
    LoopbackRoute missing;
    missing.status = 404;
    missing.body = "no route";
    return missing;
  }
  const LoopbackRoute& route = found->second;
  if (route.basic_auth_user.empty() || route.websocket ||
      !route.raw_reply.empty())
    return route;
  // The header must match exactly, including the case of "Basic". User "a" with password "b" is
  // expected as "Basic YTpi".
  std::string expected =
      "Basic " + Base64(route.basic_auth_user + ":" + route.basic_auth_password);
  if (request.GetHeader("Authorization") == expected)
    return route;
  LoopbackRoute challenge;
  challenge.status = 401;
  challenge.headers = {
      {"WWW-Authenticate", "Basic realm=\"" + route.auth_realm + "\""}};
  challenge.body = "who are you";
  return challenge;
}

// Answers whether the connection may carry another request; false makes ServeRequests() end it.
bool LoopbackServer::Respond(Connection& connection,
                             const LoopbackRequest& request) {
  LoopbackRoute route = RouteFor(request);
  if (route.websocket)
    return ServeWebSocket(connection, request, route);
  // The bytes go out as they are, valid HTTP or not. The client may have no way to tell where they
  // end, so the connection closes behind them.
  if (!route.raw_reply.empty()) {
    connection.Write(route.raw_reply);
    return false;
  }

  std::string head =
      "HTTP/1.1 " + std::to_string(route.status) + " " +
      (route.reason.empty() ? ReasonFor(route.status) : route.reason) + "\r\n";
  // Echoes the caller's origin instead of a fixed value; a request without one gets no such
  // header.
  if (route.allow_request_origin && !request.GetHeader("Origin").empty())
    head +=
        "Access-Control-Allow-Origin: " + request.GetHeader("Origin") + "\r\n";
  // A route may bring its own framing header, and then no computed length is added next to it.
  bool has_length = false;
  for (const auto& [name, value] : route.headers) {
    head += name + ": " + value + "\r\n";
    has_length = has_length || EqualsIgnoringCase(name, "Content-Length") ||
                 EqualsIgnoringCase(name, "Transfer-Encoding");
  }
  bool head_only = request.method == "HEAD";
  // Chunked coding wins over a declared length, which wins over the real size. The declared length
  // goes out even when it differs from the body, which lets a test stage a reply that is cut
  // short.
  if (route.chunked) {
    head += "Transfer-Encoding: chunked\r\n";
  } else if (route.declared_length >= 0) {
    head += "Content-Length: " + std::to_string(route.declared_length) + "\r\n";
  } else if (!has_length) {
    head += "Content-Length: " + std::to_string(route.body.size()) + "\r\n";
  }
  // After a wrong length or a missing last chunk the client cannot tell where the next reply would
  // begin, so the connection must not be reused.
  bool close_after = route.close_connection || route.declared_length >= 0 ||
                     route.truncate_chunked;
  if (close_after)
    head += "Connection: close\r\n";
  head += "\r\n";

  std::string body;
  // The head still describes the body that a GET would receive.
  if (head_only) {
    // No body.
  } else if (route.chunked) {
    // Without a chunk size the body is one chunk. A step of 0 arises only for an empty body, for
    // which the loop does not run. "abcdefg" in steps of 3 becomes chunks of 3, 3 and 1.
    size_t step = route.chunk_size ? route.chunk_size : route.body.size();
    for (size_t at = 0; at < route.body.size(); at += step) {
      std::string piece = route.body.substr(at, step);
      body += Hex(piece.size()) + "\r\n" + piece + "\r\n";
    }
    // Leaving out the last chunk makes the body end too early for the client.
    if (!route.truncate_chunked)
      body += "0\r\n\r\n";
  } else {
    body = route.body;
  }

  if (route.slow_piece_bytes == 0) {
    if (!connection.Write(head + body))
      return false;
  } else {
    if (!connection.Write(head))
      return false;
    // The pieces are cut from the encoded body, so they may split a chunk's size line. Ten bytes
    // in pieces of 4 are written as 4, 4 and 2 with two pauses, none before the first piece.
    for (size_t at = 0; at < body.size(); at += route.slow_piece_bytes) {
      if (at > 0 && !Pause(route.slow_pause_ms))
        return false;
      if (!connection.Write(body.substr(at, route.slow_piece_bytes)))
        return false;
    }
  }
  return !close_after;
}

namespace {

// One request stream of an HTTP/2 connection and the body it answers with.
struct Http2Stream {
  LoopbackRequest request;
  std::string authority;
  std::string response_body;
  // How much of |response_body| nghttp2 has already taken; it does not exceed the body's size.
  size_t sent = 0;
};

// HTTP/2 forbids these headers. Dropping them lets one route serve both protocols.
bool IsConnectionSpecificHeader(const std::string& name) {
  for (const char* banned : {"connection", "keep-alive", "proxy-connection",
                             "transfer-encoding", "upgrade"}) {
    if (EqualsIgnoringCase(name, banned))
      return true;
  }
  return false;
}

// HTTP/2 requires field names in lower case, while routes may spell them as HTTP/1.1 usually does.
std::string LowerCase(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// nghttp2 does no input or output of its own. The loop at the end feeds it what the socket
// delivers, the callbacks collect each stream's request and submit the reply, and the send
// callback writes the resulting frames.
void LoopbackServer::ServeHttp2(Connection* connection) {
  // Reaches the callbacks through their user pointer, since lambdas passed as C function pointers
  // cannot capture. The map keeps its elements in place while others come and go, which matters
  // because a reply's data source points at its stream.
  struct State {
    LoopbackServer* server;
    Connection* connection;
    std::map<int32_t, Http2Stream> streams;
  } state{this, connection, {}};

  nghttp2_session_callbacks* callbacks = nullptr;
  if (nghttp2_session_callbacks_new(&callbacks) != 0)
    return;
  nghttp2_session_callbacks_set_send_callback(
      callbacks, [](nghttp2_session*, const uint8_t* data, size_t length, int,
                    void* user_data) -> ssize_t {
        auto* state = static_cast<State*>(user_data);
        // Write() sends everything or fails, so a partial count is never reported.
        if (!state->connection->Write(
                std::string(reinterpret_cast<const char*>(data), length))) {
          return NGHTTP2_ERR_CALLBACK_FAILURE;
        }
        return static_cast<ssize_t>(length);
      });
  nghttp2_session_callbacks_set_on_begin_headers_callback(
      callbacks,
      [](nghttp2_session*, const nghttp2_frame* frame, void* user_data) -> int {
        auto* state = static_cast<State*>(user_data);
        // Only the headers that open a request create an entry; trailers belong to one that
        // exists.
        if (frame->hd.type != NGHTTP2_HEADERS ||
            frame->headers.cat != NGHTTP2_HCAT_REQUEST) {
          return 0;
        }
        Http2Stream& stream = state->streams[frame->hd.stream_id];
        stream.request.connection_id = state->connection->id;
        stream.request.http_version = "HTTP/2";
        stream.request.stream_id = frame->hd.stream_id;
        return 0;
      });
  nghttp2_session_callbacks_set_on_header_callback(
      callbacks,
      [](nghttp2_session*, const nghttp2_frame* frame, const uint8_t* name,
         size_t name_length, const uint8_t* value, size_t value_length,
         uint8_t, void* user_data) -> int {
        auto* state = static_cast<State*>(user_data);
        auto found = state->streams.find(frame->hd.stream_id);
        if (found == state->streams.end())
          return 0;
        LoopbackRequest& request = found->second.request;
        std::string key(reinterpret_cast<const char*>(name), name_length);
        std::string text(reinterpret_cast<const char*>(value), value_length);
        // The names with a colon are the protocol's own fields and stay out of the header list.
        // Those not handled here, such as ":scheme", are dropped.
        if (key == ":method")
          request.method = text;
        else if (key == ":path")
          request.target = text;
        else if (key == ":authority")
          found->second.authority = text;
        else if (key.empty() || key[0] != ':')
          request.headers.emplace_back(key, text);
        return 0;
      });
  nghttp2_session_callbacks_set_on_data_chunk_recv_callback(
      callbacks, [](nghttp2_session*, uint8_t, int32_t stream_id,
                    const uint8_t* data, size_t length, void* user_data) -> int {
        auto* state = static_cast<State*>(user_data);
        auto found = state->streams.find(stream_id);
        if (found != state->streams.end()) {
          found->second.request.body.append(
              reinterpret_cast<const char*>(data), length);
        }
        return 0;
      });
  nghttp2_session_callbacks_set_on_stream_close_callback(
      callbacks,
      [](nghttp2_session*, int32_t stream_id, uint32_t, void* user_data) -> int {
        // Frees the request and its reply body. Any use of the stream after this must look it up
        // again.
        static_cast<State*>(user_data)->streams.erase(stream_id);
        return 0;
      });
  nghttp2_session_callbacks_set_on_frame_recv_callback(
      callbacks,
      [](nghttp2_session* session, const nghttp2_frame* frame,
         void* user_data) -> int {
        auto* state = static_cast<State*>(user_data);
        // A request is complete with the frame that ends the stream: its HEADERS frame when there
        // is no body, else the last DATA frame.
        if ((frame->hd.type != NGHTTP2_HEADERS &&
             frame->hd.type != NGHTTP2_DATA) ||
            !(frame->hd.flags & NGHTTP2_FLAG_END_STREAM)) {
          return 0;
        }
        auto found = state->streams.find(frame->hd.stream_id);
        if (found == state->streams.end())
          return 0;
        Http2Stream& stream = found->second;
        LoopbackRequest& request = stream.request;
        request.path = request.target.substr(0, request.target.find('?'));
        // HTTP/2 has no textual head, so one is put together in the style of HTTP/1.1, with the
        // authority as the host line.
        request.raw_head =
            request.method + " " + request.target + " HTTP/2\r\n";
        if (!stream.authority.empty())
          request.raw_head += "host: " + stream.authority + "\r\n";
        for (const auto& [name, value] : request.headers)
          request.raw_head += name + ": " + value + "\r\n";
        state->server->LogRequest(request);

        // Only the status, headers and body of the route count here; settings for chunks, slow
        // pieces or raw replies have no effect.
        const LoopbackRoute route = state->server->RouteFor(request);
        const bool head_only = request.method == "HEAD";
        std::vector<std::pair<std::string, std::string>> fields;
        fields.emplace_back(":status", std::to_string(route.status));
        bool has_length = false;
        for (const auto& [name, value] : route.headers) {
          if (IsConnectionSpecificHeader(name))
            continue;
          fields.emplace_back(LowerCase(name), value);
          has_length = has_length || EqualsIgnoringCase(name, "Content-Length");
        }
        // The size of the route's body, for HEAD too, although no body is sent then.
        if (!has_length)
          fields.emplace_back("content-length", std::to_string(route.body.size()));
        std::vector<nghttp2_nv> list;
        // The entries point into the strings of |fields|, so the list is built only after the last
        // field was added; growing the vector could move them.
        for (auto& [name, value] : fields) {
          list.push_back({reinterpret_cast<uint8_t*>(name.data()),
                          reinterpret_cast<uint8_t*>(value.data()), name.size(),
                          value.size(), NGHTTP2_NV_FLAG_NONE});
        }
        // Kept in the stream because nghttp2 reads it after this callback has returned. When it is
        // empty no data source is passed, and the header frame itself ends the stream.
        stream.response_body = head_only ? std::string() : route.body;
        nghttp2_data_provider provider{};
        provider.source.ptr = &stream;
        provider.read_callback = [](nghttp2_session*, int32_t, uint8_t* buffer,
                                    size_t length, uint32_t* flags,
                                    nghttp2_data_source* source,
                                    void*) -> ssize_t {
          auto* stream = static_cast<Http2Stream*>(source->ptr);
          // Hands over as much as fits. With room for 16384 bytes, a body of 40000 goes out as
          // 16384, 16384 and 7232, and the last call sets the end flag.
          const size_t count =
              std::min(length, stream->response_body.size() - stream->sent);
          std::memcpy(buffer, stream->response_body.data() + stream->sent,
                      count);
          stream->sent += count;
          if (stream->sent == stream->response_body.size())
            *flags |= NGHTTP2_DATA_FLAG_EOF;
          return static_cast<ssize_t>(count);
        };
        // nghttp2 copies the header fields here.
        return nghttp2_submit_response(
                   session, frame->hd.stream_id, list.data(), list.size(),
                   stream.response_body.empty() ? nullptr : &provider) == 0
                   ? 0
                   : NGHTTP2_ERR_CALLBACK_FAILURE;
      });

  nghttp2_session* session = nullptr;
  const bool made = nghttp2_session_server_new(&session, callbacks, &state) == 0;
  // The session has its own copy of the callbacks, so they can go whether or not it was made.
  nghttp2_session_callbacks_del(callbacks);
  if (!made)
    return;
  nghttp2_settings_entry settings[] = {
      {NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, 100}};
  if (nghttp2_submit_settings(session, NGHTTP2_FLAG_NONE, settings, 1) == 0) {
    for (;;) {
      // Sending comes before reading: the settings must go out first, and replies submitted during
      // the last receive would otherwise wait behind a blocking read.
      if (nghttp2_session_send(session) != 0)
        break;
      // nghttp2 wants neither once the session is over, for instance after a fatal protocol error.
      if (!nghttp2_session_want_read(session) &&
          !nghttp2_session_want_write(session)) {
        break;
      }
      char chunk[16384];
      const size_t got = connection->Read(chunk, sizeof(chunk));
      if (got == 0)
        break;
      if (nghttp2_session_mem_recv(session, reinterpret_cast<uint8_t*>(chunk),
                                   got) < 0) {
        break;
      }
    }
  }
  nghttp2_session_del(session);
}

void LoopbackServer::Tunnel(Connection& connection, const std::string& target) {
  size_t colon = target.rfind(':');
  // A target without a colon or without digits behind it gives 0, which is refused with a 502
  // below.
  int port =
      colon == std::string::npos ? 0 : std::atoi(target.c_str() + colon + 1);
  int upstream = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (port <= 0 || port > 65535 || upstream < 0 ||
      connect(upstream, reinterpret_cast<sockaddr*>(&address),
              sizeof(address)) != 0) {
    if (upstream >= 0)
      close(upstream);
    connection.Write(
        "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n"
        "Connection: close\r\n\r\n");
    return;
  }
  bool ok = connection.Write("HTTP/1.1 200 Connection established\r\n\r\n");
  // Bytes the client sent after its CONNECT head.
  if (ok && !connection.buffer.empty()) {
    ok = send(upstream, connection.buffer.data(), connection.buffer.size(),
              MSG_NOSIGNAL) == static_cast<ssize_t>(connection.buffer.size());
    connection.buffer.clear();
  }
  while (ok) {
    // Waits without a time limit. Stop() ends it by shutting down the client's socket, which makes
    // that descriptor readable.
    pollfd both[2] = {{connection.fd, POLLIN, 0}, {upstream, POLLIN, 0}};
    if (poll(both, 2, -1) < 0) {
      if (errno == EINTR)
        continue;
      break;
    }
    for (int i = 0; i < 2 && ok; ++i) {
      // A hang-up or an error also goes on to recv, which reports the end of that side.
      if (!(both[i].revents & (POLLIN | POLLHUP | POLLERR)))
        continue;
      int from = i == 0 ? connection.fd : upstream;
      int to = i == 0 ? upstream : connection.fd;
      char chunk[16384];
      ssize_t got = recv(from, chunk, sizeof(chunk), 0);
      if (got <= 0) {
        // The end of either side closes the whole tunnel; only an interrupted call lets it
        // continue.
        ok = got < 0 && errno == EINTR;
        continue;
      }
      ssize_t sent = 0;
      while (ok && sent < got) {
        ssize_t put = send(to, chunk + sent, static_cast<size_t>(got - sent),
                           MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR)
          continue;
        ok = put > 0;
        // A failed send must not lower the count; |ok| ends the loop instead.
        sent += put > 0 ? put : 0;
      }
    }
  }
  close(upstream);
}

// Performs the handshake, then echoes messages until either side ends. The result is false on
// every path, since the connection cannot go back to HTTP.
bool LoopbackServer::ServeWebSocket(Connection& connection,
                                    const LoopbackRequest& request,
                                    const LoopbackRoute& route) {
  const LoopbackWebSocket& socket = *route.websocket;
  std::string key = request.GetHeader("Sec-WebSocket-Key");
  if (key.empty() ||
      !EqualsIgnoringCase(request.GetHeader("Upgrade"), "websocket")) {
    connection.Write(
        "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n"
        "Connection: close\r\n\r\n");
    return false;
  }
  // The client is left waiting for an answer until the server stops. The wait is cut into seconds,
  // and Pause() returns early on a stop.
  if (socket.hold_handshake) {
    while (Pause(1000)) {
    }
    return false;
  }
  // For |bad_accept| the value is computed from a different key, so a client that checks it must
  // refuse the connection.
  std::string head =
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
      "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
      WebSocketAccept(socket.bad_accept ? "another key" : key) + "\r\n";
  std::string protocol = socket.protocol;
  if (socket.choose_first_offered_protocol) {
    std::string offered = request.GetHeader("Sec-WebSocket-Protocol");
    // "chat, superchat" gives "chat". Without a comma the whole header is taken, and a header of
    // nothing but blanks ends up empty, so no protocol is sent.
    protocol = offered.substr(0, offered.find(','));
    protocol.erase(protocol.find_last_not_of(" \t") + 1);
  }
  if (!protocol.empty())
    head += "Sec-WebSocket-Protocol: " + protocol + "\r\n";
  for (const auto& [name, value] : route.headers)
    head += name + ": " + value + "\r\n";
  head += "\r\n";
  // Sent in the same write as the head, so the client may find these bytes directly behind the
  // handshake.
  if (!connection.Write(head + socket.after_handshake))
    return false;
  bool sent_close = false;
  // The server closes first here. The loop below still reads and logs, but no longer echoes
  // messages or answers the client's close.
  if (socket.close_code != 0) {
    sent_close = true;
    if (!connection.Write(LoopbackWebSocketFrame(
            0x88, ClosePayload(socket.close_code, socket.close_reason)))) {
      return false;
    }
  }

  // The first frame carries the opcode, later ones 0, and the last one the FIN bit. "hello" in
  // steps of 2 gives 0x01 "he", 0x00 "ll", 0x80 "o". The loop body runs at least once, so an empty
  // message is echoed as one empty frame.
  auto echo = [&](uint8_t opcode, const std::string& message) {
    size_t step = socket.echo_fragment_bytes ? socket.echo_fragment_bytes
                                             : message.size();
    std::string out;
    size_t at = 0;
    do {
      size_t size = std::min(step, message.size() - at);
      bool fin = at + size >= message.size();
      out += LoopbackWebSocketFrame(
          static_cast<uint8_t>((fin ? 0x80 : 0) | (at == 0 ? opcode : 0)),
          std::string_view(message).substr(at, size));
      at += size;
    } while (at < message.size());
    return connection.Write(out);
  };

  // Both outlive a single frame, because a message may come in fragments with pings between them.
  uint8_t message_opcode = 0;
  std::string message;
  for (;;) {
    std::string header;
    if (!connection.ReadExactly(2, &header)) {
      LogWebSocket("end");
      return false;
    }
    const auto first = static_cast<uint8_t>(header[0]);
    const auto second = static_cast<uint8_t>(header[1]);
    uint64_t length = second & 0x7F;
    std::string extended;
    // 126 and 127 announce a length in the next 2 or 8 bytes, high byte first: 0x01 0x2C gives 256
    // + 44 = 300.
    if (length == 126 || length == 127) {
      size_t bytes = length == 126 ? 2 : 8;
      if (!connection.ReadExactly(bytes, &extended))
        return false;
      length = 0;
      for (char byte : extended)
        length = (length << 8) | static_cast<uint8_t>(byte);
    }
    // Clients must mask their frames. One that does not is told so with code 1002, protocol error.
    if (!(second & 0x80)) {
      LogWebSocket("unmasked");
      connection.Write(
          LoopbackWebSocketFrame(0x88, ClosePayload(1002, "unmasked")));
      return false;
    }
    std::string mask;
    std::string payload;
    // Frames above 64 MiB end the connection before any payload is read, so the announced length
    // alone cannot make the buffer grow.
    if (length > (64u << 20) || !connection.ReadExactly(4, &mask) ||
        !connection.ReadExactly(static_cast<size_t>(length), &payload)) {
      return false;
    }
    // The four mask bytes repeat over the payload, starting anew with each frame.
    for (size_t i = 0; i < payload.size(); ++i)
      payload[i] = static_cast<char>(payload[i] ^ mask[i % 4]);
    const uint8_t opcode = first & 0x0F;
    const bool fin = first & 0x80;
    switch (opcode) {
      case 0x0:
      case 0x1:
      case 0x2:
        // A continuation frame has opcode 0 and keeps the type of the message it belongs to.
        if (opcode != 0)
          message_opcode = opcode;
        message += payload;
        if (fin) {
          // One entry per whole message, with its total size: "hello" in three fragments logs
          // "text 5". The entry is made before the echo is sent.
          LogWebSocket(std::string(message_opcode == 1 ? "text " : "binary ") +
                       std::to_string(message.size()));
          if (!sent_close && !echo(message_opcode, message))
            return false;
          message.clear();
        }
        break;
      case 0x9:
        LogWebSocket("ping");
        // The answer must carry the ping's own payload.
        if (!connection.Write(LoopbackWebSocketFrame(0x8A, payload)))
          return false;
        break;
      case 0xA:
        LogWebSocket("pong");
        break;
      case 0x8: {
        std::string entry = "close";
        // A close frame may come without a code and then logs plain "close". Code 1000 with the
        // reason "bye" logs "close 1000 bye"; without a reason the entry ends in a blank.
        if (payload.size() >= 2) {
          entry += " " +
                   std::to_string((static_cast<uint8_t>(payload[0]) << 8) |
                                  static_cast<uint8_t>(payload[1])) +
                   " " + payload.substr(2);
        }
        LogWebSocket(entry);
        // The client's own code and reason are sent back, which completes the closing handshake.
        if (!sent_close)
          connection.Write(LoopbackWebSocketFrame(0x88, payload));
        return false;
      }
      // An opcode outside the ones above ends the connection without a log entry or a close frame.
      default:
        return false;
    }
  }
}

}  // namespace engine::test
